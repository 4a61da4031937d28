/*
 * Checks the frame codec. decodeRequest turns each malformed text into a FrameError carrying a
 * known code and, where it could be read, the request id. A request survives encoding and decoding
 * with its arguments, and QuerySpec rejects bad fields while round-tripping a good one. Result,
 * error and event messages decode to their kinds, and a Document comes back whole from JSON text.
 */
#include <gtest/gtest.h>

#include "protocol/error_codes.h"
#include "protocol/frames.h"
#include "protocol/limits.h"

using namespace tallowick::cloud;

namespace {

// The frame text, the expected code, and the expected id, which is nullopt when no id could be
// read.
struct BadFrame {
    std::string text;
    std::string code;
    std::optional<RequestId> id;
};

TEST(CloudFrames, MalformedFramesAreAnsweredWithTheirCode) {
    // An id is expected only when the frame parses as an object with a usable integer id; the bad
    // UTF-8 frame gets none even though it names id 6. Deep nesting is invalid-argument, while a
    // frame longer than limits::maxFrameBytes is resource-exhausted.
    const std::vector<BadFrame> cases = {
        {"not json", "invalid-argument", std::nullopt},
        {"{\"id\": 1, \"op\": \"get\"", "invalid-argument", std::nullopt}, // cut short
        {"[1, 2]", "invalid-argument", std::nullopt},
        {"{\"op\": \"get\"}", "invalid-argument", std::nullopt}, // missing id
        {"{\"id\": -1, \"op\": \"get\"}", "invalid-argument", std::nullopt},
        {"{\"id\": \"7\", \"op\": \"get\"}", "invalid-argument", std::nullopt},
        {"{\"id\": 1.5, \"op\": \"get\"}", "invalid-argument", std::nullopt},
        {"{\"id\": 3}", "invalid-argument", 3},
        {"{\"id\": 3, \"op\": 5}", "invalid-argument", 3},
        {"{\"id\": 4, \"op\": \"explode\"}", "invalid-argument", 4}, // unknown message
        {"{\"id\": 5, \"op\": \"get\", \"op\": \"delete\"}", "invalid-argument", 5},
        {"{\"id\": 6, \"op\": \"get\", \"path\": \"\xC3\x28\"}", "invalid-argument",
         std::nullopt}, // bad UTF-8
        {std::string(200, '[') + std::string(200, ']'), "invalid-argument", std::nullopt},
        {"{\"id\": 1, \"op\": \"set\", \"pad\": \"" + std::string(limits::maxFrameBytes, 'x') + "\"}",
         "resource-exhausted", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto decoded = decodeRequest(c.text);
        // Messages are cut to 60 characters so the oversized case does not flood the output.
        ASSERT_TRUE(std::holds_alternative<FrameError>(decoded)) << c.text.substr(0, 60);
        const auto& error = std::get<FrameError>(decoded);
        EXPECT_EQ(error.code, c.code) << c.text.substr(0, 60);
        EXPECT_EQ(error.id, c.id) << c.text.substr(0, 60);
        EXPECT_FALSE(error.message.empty());
        // Every code produced must be one the protocol lists.
        EXPECT_TRUE(isKnownCode(error.code));
    }
}

TEST(CloudFrames, ARequestRoundTripsWithItsArguments) {
    Json args = Json::object();
    args["path"] = "users/u1";
    args["data"] = mapToJson([] {
        Map m;
        m.set("n", Value(std::int64_t{1}));
        return m;
    }());
    // 9007199254740991 is 2^53 − 1, the largest integer a double holds exactly, and it must come
    // back unchanged.
    const std::string text = encodeRequest(9007199254740991, ops::set, args);
    const auto decoded = decodeRequest(text);
    ASSERT_TRUE(std::holds_alternative<Request>(decoded));
    const auto& r = std::get<Request>(decoded);
    EXPECT_EQ(r.id, 9007199254740991);
    EXPECT_EQ(r.op, "set");
    // "users/u1" is a document path, so reading it as a collection path throws.
    EXPECT_EQ(requireDocumentPath(r.body).text(), "users/u1");
    EXPECT_THROW(requireCollectionPath(r.body), CloudError);
    EXPECT_THROW(requireString(r.body, "missing"), CloudError);
}

TEST(CloudFrames, QuerySpecsAreCheckedAndRoundTrip) {
    // A collection path with an order on "date" and a limit of 400 must survive writeTo and
    // fromJson unchanged.
    QuerySpec spec{DocumentPath::parse("users/u1/burnHistory"), OrderBy{"date", true}, 400};
    Json body = Json::object();
    spec.writeTo(body);
    EXPECT_TRUE(QuerySpec::fromJson(body) == spec);

    // Each text breaks one rule: a document path where a collection is needed, limits of 0, 10001
    // and 2.5, an empty field, an unknown direction, and an order_by that is not an object.
    const std::vector<std::string> bad = {
        R"({"path": "users/u1"})",
        R"({"path": "users", "limit": 0})",
        R"({"path": "users", "limit": 10001})",
        R"({"path": "users", "limit": 2.5})",
        R"({"path": "users", "order_by": {"field": ""}})",
        R"({"path": "users", "order_by": {"field": "a", "direction": "up"}})",
        R"({"path": "users", "order_by": "a"})",
    };
    for (const auto& text : bad) {
        EXPECT_THROW(QuerySpec::fromJson(Json::parse(text)), CloudError) << text;
    }
}

TEST(CloudFrames, ServerMessagesDecode) {
    const auto result = decodeServerMessage(encodeResult(4, Json{{"version", 12}}));
    EXPECT_EQ(result.kind, ServerMessage::Kind::Result);
    EXPECT_EQ(result.id, 4);
    EXPECT_EQ(result.result["version"], 12);

    // A null id encodes an error without an id, and it decodes that way.
    const auto error = decodeServerMessage(encodeError(std::nullopt, codes::invalidArgument, "bad"));
    EXPECT_EQ(error.kind, ServerMessage::Kind::Error);
    EXPECT_FALSE(error.id.has_value());
    EXPECT_EQ(error.code, "invalid-argument");

    const auto event = decodeServerMessage(encodeEvent(events::snapshot, Json{{"listener", 2}}));
    EXPECT_EQ(event.kind, ServerMessage::Kind::Event);
    EXPECT_EQ(event.event, "snapshot");
    EXPECT_EQ(event.body["listener"], 2);

    // A result with no id and text that is not JSON both throw rather than decode.
    EXPECT_THROW(decodeServerMessage("{\"result\": {}}"), CloudError);
    EXPECT_THROW(decodeServerMessage("oops"), CloudError);
}

TEST(CloudFrames, DocumentsRoundTrip) {
    Map data;
    data.set("when", Value(Timestamp{5}));
    const Document d{DocumentPath::parse("deletion_requests/u1"), data, Timestamp{1}, Timestamp{2}};
    // The document goes through dumped text, so the timestamps and the typed value must survive
    // serialisation.
    const Document back = Document::fromJson(Json::parse(d.toJson().dump()));
    EXPECT_EQ(back.path.text(), "deletion_requests/u1");
    EXPECT_TRUE(back.data == data);
    EXPECT_EQ(back.createTime.micros, 1);
    EXPECT_EQ(back.updateTime.micros, 2);
}

} // namespace
