#pragma once

#include <cstdint>
#include <string>

namespace qor_test
{
// Wire types of the protobuf encoding.
enum WireType : uint32_t
{
    wtVarint = 0,
    wtFixed64 = 1,
    wtLengthDelimited = 2,
    wtStartGroup = 3,
    wtEndGroup = 4,
    wtFixed32 = 5,
};

// The base-128 varint of `value`.
std::string encodeVarint(uint64_t value);

// Writes protobuf wire bytes by hand, field by field, so that parser tests
// state their input independently of the generated serialiser.
class WireWriter
{
public:
    WireWriter& tag(uint32_t field, WireType type);
    // A varint field. Pass a negative int32 as int64_t (sign-extended, ten
    // bytes), as the encoder of int32 fields does.
    WireWriter& varint(uint32_t field, uint64_t value);
    WireWriter& fixed32(uint32_t field, uint32_t value);
    WireWriter& fixed64(uint32_t field, uint64_t value);
    WireWriter& bytes(uint32_t field, const std::string& data);
    WireWriter& message(uint32_t field, const WireWriter& nested) { return bytes(field, nested.str()); }
    WireWriter& raw(const std::string& data);

    const std::string& str() const { return mBytes; }
    int size() const { return static_cast<int>(mBytes.size()); }

private:
    std::string mBytes;
};

// "08 ff 01": bytes as lower-case hex pairs, for readable test failures.
std::string hex(const std::string& bytes);
}  // namespace qor_test
