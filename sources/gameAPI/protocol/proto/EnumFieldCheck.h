#pragma once

#include <google/protobuf/message_lite.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gameAPI/protocol/testing/WireFormat.h"

namespace qor_test
{
// One singular enum field of a message: how to make the message and read the
// field back, its number, its valid range and what it reads while unset.
struct EnumFieldCase
{
    const char* label;
    std::function<google::protobuf::MessageLite*()> make;
    std::function<bool(const google::protobuf::MessageLite&)> has;
    std::function<int(const google::protobuf::MessageLite&)> get;
    uint32_t field;
    int lowest;
    int highest;
    int unsetValue;
};

template <class T>
std::function<google::protobuf::MessageLite*()> makeMessage()
{
    return [] { return new T(); };
}

template <class T>
std::function<bool(const google::protobuf::MessageLite&)> hasOf(bool (T::*has)() const)
{
    return [has](const google::protobuf::MessageLite& m) { return (static_cast<const T&>(m).*has)(); };
}

template <class T, class E>
std::function<int(const google::protobuf::MessageLite&)> getOf(E (T::*get)() const)
{
    return
        [get](const google::protobuf::MessageLite& m) { return static_cast<int>((static_cast<const T&>(m).*get)()); };
}

// Reads the varint at `pos` of `bytes`, advancing `pos`; false when it runs
// past the end.
inline bool readVarint(const std::string& bytes, size_t& pos, uint64_t& value)
{
    value = 0;
    for (int shift = 0; pos < bytes.size() && shift < 64; shift += 7)
    {
        const uint8_t byte = static_cast<uint8_t>(bytes[pos++]);
        value |= uint64_t(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

// Sends each value from one below the range to one above it, plus -1 and a
// large one, as the field's only content. A valid value is stored and written
// back; any other leaves the field unset (reading `unsetValue`) and comes back
// as an unknown varint of the same field: non-negative ones byte for byte,
// negative ones with the same low 32 bits, whatever their length.
inline void expectEnumFieldRange(const EnumFieldCase& c)
{
    const int64_t values[] = {-1, c.lowest - 1, c.lowest, c.lowest + 1, c.highest - 1, c.highest, c.highest + 1, 1000};
    for (const int64_t value : values)
    {
        std::unique_ptr<google::protobuf::MessageLite> message(c.make());
        const std::string input = WireWriter().varint(c.field, static_cast<uint64_t>(value)).str();
        ASSERT_TRUE(message->ParsePartialFromString(input)) << c.label << " = " << value;
        const bool valid = value >= c.lowest && value <= c.highest;
        EXPECT_EQ(c.has(*message), valid) << c.label << " = " << value;
        EXPECT_EQ(c.get(*message), valid ? value : c.unsetValue) << c.label << " = " << value;
        const std::string out = message->SerializePartialAsString();
        if (value >= 0)
        {
            EXPECT_EQ(hex(out), hex(input)) << c.label << " = " << value;
            continue;
        }
        size_t pos = 0;
        uint64_t tag = 0;
        uint64_t kept = 0;
        ASSERT_TRUE(readVarint(out, pos, tag)) << c.label;
        EXPECT_EQ(tag, uint64_t(c.field) << 3 | wtVarint) << c.label;
        ASSERT_TRUE(readVarint(out, pos, kept)) << c.label;
        EXPECT_EQ(static_cast<uint32_t>(kept), static_cast<uint32_t>(value)) << c.label;
        EXPECT_EQ(pos, out.size()) << c.label << ": " << hex(out);
    }
}
}  // namespace qor_test
