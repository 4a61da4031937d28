#include "data/json_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tallowick {
namespace {

// The reader stands in for nlohmann's parser on stored lists, so both must agree:
// the same value in the same form, or both refuse.
TEST(JsonReaderTest, AgreesWithNlohmann) {
    const std::vector<std::string> texts{
        // accepted
        R"([])",
        R"( [ {} , { "a" : 1 } ] )",
        "\xEF\xBB\xBF[1]",
        R"([{"name":"Rent","amount":1200.5,"renewal_day":null,"id":"e1"}])",
        R"({"b":1,"a":2,"b":3})",
        R"([0,-0,12,-12,1.0,1.5e3,1E-2,-0.0,18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809])",
        R"([1e308,4.9e-324,1e-400,-1e-400,0.0000000001e-330])",
        R"(["a\"b\\c\/d\b\f\n\r\t","\u0041\u00e9\u20ac\ud83d\ude00","\u0000"])",
        "[\"Café ☕ 😀\"]",
        R"([true,false,null,[[[]]]])",
        "\t\n\r [1]\n",
        // refused
        "",
        "   ",
        "[",
        "[1,]",
        "[1 2]",
        "{\"a\"}",
        "{\"a\":1,}",
        "{a:1}",
        "[01]",
        "[-]",
        "[1.]",
        "[.5]",
        "[1e]",
        "[+1]",
        "[1e400]",
        "[-1e400]",
        "[tru]",
        "[nul]",
        "[\"unterminated]",
        "[\"tab\tinside\"]",
        "[\"\\x\"]",
        "[\"\\u12\"]",
        "[\"\\ud800\"]",
        "[\"\\udc00\"]",
        "[\"\\ud800\\u0041\"]",
        "[\"\xC3\"]",
        "[\"\xC0\xAF\"]",
        "[\"\xE0\x80\xAF\"]",
        "[\"\xED\xA0\x80\"]",
        "[\"\xF4\x90\x80\x80\"]",
        "[\"\xFF\"]",
        "[1] [2]",
        "[1]x",
        "[NaN]",
        "[Infinity]",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        std::string expected;
        bool nlohmannAccepts = true;
        try {
            expected = Json::parse(text).dump();
        } catch (const Json::exception&) {
            nlohmannAccepts = false;
        }
        if (nlohmannAccepts) {
            EXPECT_EQ(readJson(text).dump(), expected);
        } else {
            EXPECT_THROW(readJson(text), JsonReadError);
        }
        // Element by element: the same array, or the same refusal; other values are left to readJson.
        Json elements = Json::array();
        const auto collect = [&elements](Json&& element) { elements.push_back(std::move(element)); };
        if (!nlohmannAccepts) {
            // Refused, or (not an array at all) handed back to readJson, which refuses it.
            const bool starts = text.find_first_not_of(" \t\r\n") < text.size() &&
                                text[text.find_first_not_of(" \t\r\n")] == '[';
            if (starts) {
                EXPECT_THROW((void)readJsonArray(text, collect), JsonReadError);
            } else {
                EXPECT_FALSE(readJsonArray(text, collect));
            }
        } else if (Json::parse(text).is_array()) {
            EXPECT_TRUE(readJsonArray(text, collect));
            EXPECT_EQ(elements.dump(), expected);
        } else {
            EXPECT_FALSE(readJsonArray(text, collect));
            EXPECT_TRUE(elements.empty());
        }
    }
}

// Millions of digits move a number's size as much as its exponent does.
TEST(JsonReaderTest, CountsEveryDigitInTheRangeRule) {
    const std::vector<std::string> texts{
        "[0." + std::string(2000000, '0') + "1e20000000]", // 10^17999999: too large
        "[1" + std::string(3000000, '0') + "e-20000000]",  // 10^-17000000: zero
        "[-1" + std::string(3000000, '0') + "e-20000000]", // minus zero
        "[0." + std::string(2000000, '0') + "1e2000001]",  // 1
        "[0." + std::string(2000000, '0') + "1e2000310]",  // 10^309: too large
        "[1" + std::string(400, '0') + "e-100]",           // 10^300
        "[1" + std::string(400, '0') + "]",                // an integer beyond a double
        "[1e" + std::string(30, '9') + "]",                // an exponent of 30 digits
        "[1e-" + std::string(30, '9') + "]",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.substr(0, 40) + "… (" + std::to_string(text.size()) + " bytes)");
        std::string expected;
        bool nlohmannAccepts = true;
        try {
            expected = Json::parse(text).dump();
        } catch (const Json::exception&) {
            nlohmannAccepts = false;
        }
        if (nlohmannAccepts) {
            EXPECT_EQ(readJson(text).dump(), expected);
        } else {
            EXPECT_THROW(readJson(text), JsonReadError);
        }
    }
}

TEST(JsonReaderTest, RefusesDeepNestingInsteadOfExhaustingTheStack) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_THROW(readJson(deep), JsonReadError);
    const std::string fine = std::string(100, '[') + std::string(100, ']');
    EXPECT_EQ(readJson(fine).dump(), Json::parse(fine).dump());
}

} // namespace
} // namespace tallowick
