/*
 * Checks CloudValue and CloudMap. Values of different kinds never compare equal, even when they
 * look alike. Maps keep insertion order and compare by it. JSON conversion keeps integer versus
 * real, null and key order. Timestamps become UTC text with microseconds, and an unconfirmed
 * server timestamp becomes JSON null.
 */
#include "platform/cloud_value.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace tallowick::platform {
namespace {

TEST(CloudFieldValue, KindsStayApart) {
    // Integer 1 and real 1.0 differ, so a field's type changing counts as a change.
    EXPECT_NE(CloudValue(1), CloudValue(1.0));
    EXPECT_NE(CloudValue(), CloudValue(false));
    EXPECT_NE(CloudValue(""), CloudValue());
    EXPECT_NE(CloudValue(CloudTimestamp{5}), CloudValue(5));
    EXPECT_EQ(CloudValue(std::int64_t{7}).kind(), CloudValue::Kind::integer);
    EXPECT_EQ(CloudValue(7.0).kind(), CloudValue::Kind::real);
    EXPECT_EQ(CloudValue::serverTimestamp().kind(), CloudValue::Kind::serverTimestamp);
    // number() widens an integer to a double but gives nothing for text, even numeric text.
    EXPECT_EQ(CloudValue(3).number(), 3.0);
    EXPECT_EQ(CloudValue("3").number(), std::nullopt);
    // asReal throws on an integer rather than converting it.
    EXPECT_THROW((void)CloudValue(3).asReal(), std::logic_error);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(CloudValue(nan), CloudValue(nan)); // not a change on every snapshot
}

TEST(CloudFieldValue, MapsKeepOrderAndReplaceInPlace) {
    CloudMap m{{"b", 1}, {"a", 2}};
    m.set("c", 3);
    // Setting an existing key replaces its value in place, so b stays first.
    m.set("b", "x");
    std::vector<std::string> names;
    for (const auto& [name, value] : m)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(*m.find("b"), CloudValue("x"));
    EXPECT_TRUE(m.erase("a"));
    EXPECT_FALSE(m.erase("a"));
    // The same pairs in another order are not equal, because order is part of a map's value.
    EXPECT_NE((CloudMap{{"a", 1}, {"b", 2}}), (CloudMap{{"b", 2}, {"a", 1}}));
}

TEST(CloudFieldValue, JsonRoundTripKeepsTypesAndOrder) {
    const Json record = Json::parse(R"({"name":"Rent","amount":950.0,"count":3,"renewal_day":null,
        "tags":["a",1],"nested":{"z":true,"a":false},"big":18446744073709551615})");
    const CloudMap fields = fieldsFromJson(record);
    EXPECT_EQ(fields.find("amount")->kind(), CloudValue::Kind::real);
    EXPECT_EQ(fields.find("count")->kind(), CloudValue::Kind::integer);
    EXPECT_TRUE(fields.find("renewal_day")->isNull());
    // 18446744073709551615 is 2^64 - 1, which is too large for int64, so it becomes a real and
    // cannot come back as that integer.
    EXPECT_EQ(fields.find("big")->kind(), CloudValue::Kind::real); // beyond 64-bit signed
    Json back = toJson(fields);
    EXPECT_TRUE(back["big"].is_number_float());
    back.erase("big");
    Json expected = record;
    expected.erase("big");
    EXPECT_EQ(back.dump(), expected.dump());
    EXPECT_TRUE(back["count"].is_number_integer());
    EXPECT_EQ(back["nested"].begin().key(), "z");
    // Only a JSON object gives fields; an array throws invalid_argument.
    EXPECT_THROW((void)fieldsFromJson(Json::array()), std::invalid_argument);
}

TEST(CloudFieldValue, TimestampsBecomeUtcText) {
    EXPECT_EQ(toJson(CloudValue(CloudTimestamp{1'772'373'909'123'456})), "2026-03-01T14:05:09.123456Z");
    // A negative count goes back from the epoch, so -1 gives the last microsecond of 1969.
    EXPECT_EQ(toJson(CloudValue(CloudTimestamp{-1})), "1969-12-31T23:59:59.999999Z");
    EXPECT_TRUE(toJson(CloudValue::serverTimestamp()).is_null());
}

} // namespace
} // namespace tallowick::platform
