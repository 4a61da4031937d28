#pragma once
// Slash-separated paths of collections and documents: "users", "users/u1",
// "users/u1/expenses". Segments alternate collection id, document id.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallowick::cloud {

class DocumentPath {
  public:
    // Throws CloudError("invalid-argument") naming what is wrong.
    static DocumentPath parse(std::string_view text);
    // The reason text is invalid, or none when it is a valid path.
    static std::optional<std::string> problem(std::string_view text);
    // Checks one id alone (a document id chosen by a caller, a collection name).
    static std::optional<std::string> segmentProblem(std::string_view segment);

    const std::vector<std::string>& segments() const { return segments_; }
    std::size_t depth() const { return segments_.size(); }
    bool isDocument() const { return segments_.size() % 2 == 0; }
    bool isCollection() const { return !isDocument(); }
    // The last segment: the document id or the collection id.
    const std::string& id() const { return segments_.back(); }
    // The collection of a document; the document holding a collection ("" for a top-level one).
    std::string parentText() const;
    DocumentPath child(std::string_view id) const; // throws like parse
    const std::string& text() const { return text_; }
    // True when this path equals other or lies below it.
    bool isWithin(const DocumentPath& other) const;

    bool operator==(const DocumentPath& other) const { return text_ == other.text_; }

  private:
    explicit DocumentPath(std::vector<std::string> segments);
    std::vector<std::string> segments_;
    std::string text_;
};

} // namespace tallowick::cloud
