/*
 * Checks the JSON form of cloud values and how they are ordered. Most cases go through
 * throughText, which writes a value as JSON text and parses it back, so anything that only
 * survives in memory fails. Maps must come back in written order. Malformed input must be refused
 * with invalid-argument. Server timestamps are accepted only when mapFromJson's second argument is
 * true. compareValues must order values across types, and between integers and doubles, by exact
 * value.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "protocol/error_codes.h"
#include "protocol/value.h"

using namespace tallowick::cloud;

namespace {

// Goes through dump() and Json::parse rather than comparing Json objects, so the test covers the
// text a peer would really receive, number formatting included.
Value throughText(const Value& v) {
    return Value::fromJson(Json::parse(v.toJson().dump()));
}

TEST(CloudValue, EveryTypeRoundTripsExactlyThroughText) {
    const std::int64_t minInt = std::numeric_limits<std::int64_t>::min();
    const std::int64_t maxInt = std::numeric_limits<std::int64_t>::max();
    // Each entry must come back with the same type and compare equal under Value's ==, so == must
    // treat two NaNs as equal. Because == tells 0.0 from -0.0, the -0.0 entry also needs its sign
    // kept. A decoder that read integers as doubles would turn 9007199254740993 into
    // 9007199254740992.
    const std::vector<Value> cases = {
        Value(),
        Value(true),
        Value(false),
        Value(std::int64_t{0}),
        Value(minInt),
        Value(maxInt),
        Value(9007199254740993LL), // not representable as a double
        Value(0.0),
        Value(-0.0),
        Value(0.1),
        Value(std::numeric_limits<double>::max()),
        Value(std::numeric_limits<double>::lowest()),
        Value(std::numeric_limits<double>::min()),
        Value(std::numeric_limits<double>::denorm_min()),
        Value(std::numeric_limits<double>::infinity()),
        Value(-std::numeric_limits<double>::infinity()),
        Value(std::numeric_limits<double>::quiet_NaN()),
        Value(2.0),
        Value(""),
        Value("d\xC3\xA9j\xC3\xA0 \xF0\x9F\x94\xA5 \"quoted\" \\ back"),
        Value(Timestamp{1767225600123456}),
        Value(Timestamp{-1}),
        Value(Array{Value(1), Value(1.0), Value("1"), Value()}),
    };
    for (const auto& v : cases) {
        const Value back = throughText(v);
        EXPECT_EQ(back.type(), v.type()) << v.toJson().dump();
        EXPECT_TRUE(back == v) << v.toJson().dump() << " came back as " << back.toJson().dump();
    }
    EXPECT_TRUE(std::signbit(throughText(Value(-0.0)).asDouble()));
    EXPECT_EQ(throughText(Value(minInt)).asInteger(), minInt);
}

// Integer 2 and double 2.0 stay distinct through text and are unequal under ==, although
// compareValues below puts 1 and 1.0 level.
TEST(CloudValue, IntegerStaysIntegerAndDoubleStaysDouble) {
    EXPECT_EQ(throughText(Value(std::int64_t{2})).type(), Value::Type::Integer);
    EXPECT_EQ(throughText(Value(2.0)).type(), Value::Type::Double);
    EXPECT_FALSE(Value(std::int64_t{2}) == Value(2.0));
    EXPECT_FALSE(Value(0.0) == Value(-0.0));
}

TEST(CloudValue, MapsKeepTheirWrittenOrder) {
    Map inner;
    inner.set("z", Value(1));
    inner.set("a", Value(2));
    Map m;
    m.set("zeta", Value("last letter"));
    m.set("alpha", Value(Map(inner)));
    m.set("mid", Value(Array{Value(Map(inner))}));
    // Integers and containers are written as one-key tag objects ({"int":1}, {"map":...},
    // {"array":...}) while strings stay bare JSON strings. The expected text also fixes insertion
    // order at every depth: zeta comes before alpha.
    const std::string text = mapToJson(m).dump();
    EXPECT_EQ(text, R"({"zeta":"last letter","alpha":{"map":{"z":{"int":1},"a":{"int":2}}},)"
                    R"("mid":{"array":[{"map":{"z":{"int":1},"a":{"int":2}}}]}})");
    const Map back = mapFromJson(Json::parse(text), false);
    ASSERT_EQ(back.size(), 3U);
    EXPECT_EQ(back.fields()[0].name, "zeta");
    EXPECT_EQ(back.fields()[1].name, "alpha");
    EXPECT_EQ(back.fields()[1].value.asMap().fields()[0].name, "z");
    EXPECT_TRUE(back == m);
}

TEST(CloudValue, MalformedValuesAreRefusedWithInvalidArgument) {
    // Bare numbers are refused because plain JSON cannot say whether 1 is an integer or a double.
    // A tag object must hold exactly one known key, and its payload must be of the right JSON
    // kind. The one-past-int64 and "1" cases show that payloads are not coerced.
    const std::vector<std::string> bad = {
        R"({"f": 1})",                            // bare number
        R"({"f": 1.5})",                          // bare number
        R"({"f": {"int": 1.5}})",                 // wrong kind under the tag
        R"({"f": {"int": 9223372036854775808}})", // beyond int64
        R"({"f": {"int": "1"}})",
        R"({"f": {"double": "nan"}})",
        R"({"f": {"timestamp": 1.5}})",
        R"({"f": {"array": {}}})",
        R"({"f": {"map": []}})",
        R"({"f": {"int": 1, "double": 1.0}})", // two tags
        R"({"f": {}})",
        R"({"f": {"bytes": "AA=="}})",          // unknown tag
        R"({"": true})",                        // empty field name
        R"({"f": {"server_timestamp": true}})", // not allowed outside writes
        R"([1])",                               // data is not an object
    };
    // Any exception type other than CloudError escapes the catch and fails the test, so both the
    // class and the code are checked.
    for (const auto& text : bad) {
        try {
            mapFromJson(Json::parse(text), false);
            ADD_FAILURE() << text << " was accepted";
        } catch (const CloudError& e) {
            EXPECT_EQ(e.code(), "invalid-argument") << text;
        }
    }
}

TEST(CloudValue, ServerTimestampsAreAcceptedInWritesAndResolved) {
    // With true, server_timestamp tags are allowed both at top level and inside a nested map.
    // resolveServerTimestamps replaces each one at any map depth with the given time, here 42 µs.
    // Inside an array the tag is refused even in a write.
    Map m = mapFromJson(
        Json::parse(R"({"a": {"server_timestamp": true}, "m": {"map": {"b": {"server_timestamp": true}}}})"),
        true);
    EXPECT_TRUE(hasServerTimestamp(m));
    resolveServerTimestamps(m, Timestamp{42});
    EXPECT_FALSE(hasServerTimestamp(m));
    EXPECT_EQ(m.find("a")->asTimestamp().micros, 42);
    EXPECT_EQ(m.find("m")->asMap().find("b")->asTimestamp().micros, 42);
    EXPECT_THROW(mapFromJson(Json::parse(R"({"a": {"array": [{"server_timestamp": true}]}})"), true),
                 CloudError);
}

TEST(CloudValue, NestingIsBounded) {
    // Wraps a null in 25 nested tagged arrays under field f. The text is valid JSON, so the
    // CloudError can only come from the bound on value depth.
    std::string deep = "{\"f\": ";
    for (int i = 0; i < 25; ++i) {
        deep += "{\"array\": [";
    }
    deep += "null";
    for (int i = 0; i < 25; ++i) {
        deep += "]}";
    }
    deep += "}";
    EXPECT_THROW(mapFromJson(Json::parse(deep), false), CloudError);
}

TEST(CloudValue, OrderAcrossTypesAndNumbers) {
    // Types sort as null, booleans, numbers, timestamps, strings, arrays, maps, and NaN sorts
    // below negative infinity. Integers and doubles compare by exact value: 9007199254740992.0
    // sits below integer 9007199254740993, and int64 max sits below 9223372036854775808.0. Both
    // pairs would tie if the integer were converted to a double.
    const std::vector<Value> ascending = {
        Value(),
        Value(false),
        Value(true),
        Value(std::numeric_limits<double>::quiet_NaN()),
        Value(-std::numeric_limits<double>::infinity()),
        Value(std::numeric_limits<std::int64_t>::min()),
        Value(-1.5),
        Value(std::int64_t{-1}),
        Value(0.5),
        Value(std::int64_t{1}),
        Value(9007199254740992.0),
        Value(std::int64_t{9007199254740993}),
        Value(std::numeric_limits<std::int64_t>::max()),
        Value(9223372036854775808.0),
        Value(Timestamp{0}),
        Value(""),
        Value("a"),
        Value("b"),
        Value(Array{}),
        Value(Map{}),
    };
    // Each neighbouring pair is checked in both directions, so a comparison that mixed up its
    // argument order would fail.
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        EXPECT_EQ(compareValues(ascending[i], ascending[i + 1]), std::strong_ordering::less)
            << ascending[i].toJson().dump() << " vs " << ascending[i + 1].toJson().dump();
        EXPECT_EQ(compareValues(ascending[i + 1], ascending[i]), std::strong_ordering::greater);
    }
    // Equal in order although == calls them different, so ordering and equality are separate
    // rules.
    EXPECT_EQ(compareValues(Value(std::int64_t{1}), Value(1.0)), std::strong_ordering::equal);
}

} // namespace
