/*
 * Checks DocumentPath against a table of texts. problem() must accept or reject each one, and
 * parse must agree: valid texts keep their exact text and report document or collection, and
 * invalid ones throw invalid-argument with "invalid path" in the message. A second test covers
 * parents, ids, containment by whole segments and children.
 */
#include <gtest/gtest.h>

#include "protocol/document_path.h"
#include "protocol/error_codes.h"

using namespace tallowick::cloud;

namespace {

struct PathCase {
    std::string text;
    bool valid;
    bool document;
};

TEST(CloudPath, Table) {
    // A 1500-character segment is accepted and one of 1501 is not.
    const std::string longId(1500, 'x');
    const std::string tooLong(1501, 'x');
    // In the valid rows an even number of segments is a document and an odd number is a
    // collection. "." and ".." are rejected while "..." is an ordinary id.
    const std::vector<PathCase> cases = {
        {"users", true, false},
        {"users/u1", true, true},
        {"users/u1/expenses", true, false},
        {"users/u1/expenses/e1", true, true},
        {"users/" + longId, true, true},
        {"users/" + tooLong, false, false},
        {"a/b/c/d/e/f/g/h/i/j", true, true}, // depth 10
        {"a/b/c/d/e/f/g/h/i/j/k", false, false},
        {"", false, false},
        {"/users", false, false},
        {"users/", false, false},
        {"users//x", false, false},
        {"users/.", false, false},
        {"users/..", false, false},
        {"users/...", true, true},
        {"users/a\tb", false, false},
        {std::string("users/a\0b", 9), false, false},
        {"users/a\x7F", false, false},
        {"users/\xC2\x85", false, false},     // U+0085, a C1 control
        {"users/\xC3\x28", false, false},     // malformed UTF-8
        {"users/\xED\xA0\x80", false, false}, // a surrogate
        {"users/\xC0\xAF", false, false},     // overlong "/"
        {"users/caf\xC3\xA9 \xF0\x9F\x94\xA5", true, true},
    };
    for (const auto& c : cases) {
        const auto problem = DocumentPath::problem(c.text);
        // value_or("") prints the reason whenever a path was rejected.
        EXPECT_EQ(!problem.has_value(), c.valid) << c.text.substr(0, 40) << ": " << problem.value_or("");
        if (c.valid) {
            const auto path = DocumentPath::parse(c.text);
            EXPECT_EQ(path.isDocument(), c.document) << c.text.substr(0, 40);
            EXPECT_EQ(path.text(), c.text);
        } else {
            try {
                DocumentPath::parse(c.text);
                ADD_FAILURE() << c.text.substr(0, 40);
            } catch (const CloudError& e) {
                EXPECT_EQ(e.code(), "invalid-argument");
                EXPECT_NE(std::string(e.what()).find("invalid path"), std::string::npos);
            }
        }
    }
}

TEST(CloudPath, ParentsChildrenAndContainment) {
    const auto doc = DocumentPath::parse("users/u1/expenses/e1");
    EXPECT_EQ(doc.parentText(), "users/u1/expenses");
    EXPECT_EQ(doc.id(), "e1");
    // A single-segment path has an empty parent.
    EXPECT_EQ(DocumentPath::parse("users").parentText(), "");
    EXPECT_TRUE(doc.isWithin(DocumentPath::parse("users/u1")));
    // Containment goes by whole segments, so "users/u10" does not contain a path under "users/u1".
    EXPECT_FALSE(doc.isWithin(DocumentPath::parse("users/u10")));
    EXPECT_FALSE(DocumentPath::parse("users/u1").isWithin(doc));
    EXPECT_EQ(DocumentPath::parse("users/u1/expenses").child("x").text(), "users/u1/expenses/x");
    // A child id containing "/" is refused rather than taken as two segments.
    EXPECT_THROW(DocumentPath::parse("users/u1/expenses").child("a/b"), CloudError);
}

} // namespace
