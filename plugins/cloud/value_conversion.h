#pragma once
// Field values between the application's form and the protocol's form. Both keep
// the kinds apart exactly (integer, double, null, timestamp, member order).

#include "platform/cloud_value.h"
#include "protocol/value.h"

namespace tallowick::plugins::cloudclient {

cloud::Value toProtocol(const platform::CloudValue& value);
cloud::Map toProtocol(const platform::CloudMap& fields);
// A server timestamp not yet filled in reads as null.
platform::CloudValue fromProtocol(const cloud::Value& value);
platform::CloudMap fromProtocol(const cloud::Map& fields);

} // namespace tallowick::plugins::cloudclient
