#pragma once
// The constant table of English and French texts, and the translation function.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallowick {

// Parameters in the caller's order: name (without braces) and its text.
using Params = std::vector<std::pair<std::string, std::string>>;

struct TranslationEntry {
    std::string_view key;
    std::string_view text;
};

// "en" and "fr" hold the same keys in the same order; any other code has no texts.
const std::vector<TranslationEntry>& translations(std::string_view lang);

// `t` bound to one language: the language's text, else English, else the key;
// then each {name} replaced by its parameter, in the order given.
class Translator {
  public:
    explicit Translator(std::string lang = "en");
    std::string operator()(std::string_view key, const Params& params = {}) const;
    const std::string& lang() const { return lang_; }

  private:
    std::string lang_;
};

} // namespace tallowick
