/*
 * Encodes protobuf fields by appending to one byte string: each field method writes the tag first
 * and then its payload. The methods return the writer so that calls can be chained.
 */
#include "gameAPI/protocol/testing/WireFormat.h"

namespace qor_test
{
// Writes seven bits at a time, lowest first, with the top bit set on every byte but the last. 300
// becomes ac 02, and 0 still gives one byte.
std::string encodeVarint(uint64_t value)
{
    std::string out;
    while (value >= 0x80)
    {
        out.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
    return out;
}

WireWriter& WireWriter::tag(uint32_t field, WireType type)
{
    // Widened before the shift so that a large field number keeps its top bits.
    mBytes += encodeVarint((static_cast<uint64_t>(field) << 3) | type);
    return *this;
}

WireWriter& WireWriter::varint(uint32_t field, uint64_t value)
{
    tag(field, wtVarint);
    mBytes += encodeVarint(value);
    return *this;
}

WireWriter& WireWriter::fixed32(uint32_t field, uint32_t value)
{
    tag(field, wtFixed32);
    // Shifting gives little-endian order on any host.
    for (int i = 0; i < 4; ++i)
        mBytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    return *this;
}

WireWriter& WireWriter::fixed64(uint32_t field, uint64_t value)
{
    tag(field, wtFixed64);
    for (int i = 0; i < 8; ++i)
        mBytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    return *this;
}

WireWriter& WireWriter::bytes(uint32_t field, const std::string& data)
{
    tag(field, wtLengthDelimited);
    mBytes += encodeVarint(data.size());
    mBytes += data;
    return *this;
}

WireWriter& WireWriter::raw(const std::string& data)
{
    mBytes += data;
    return *this;
}

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned, so that bytes from 0x80 up do not give a negative index.
    for (unsigned char c : bytes)
    {
        if (!out.empty())
            out.push_back(' ');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0xf]);
    }
    return out;
}
}  // namespace qor_test
