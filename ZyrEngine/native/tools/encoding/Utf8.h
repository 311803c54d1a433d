#pragma once

#include <cstdint>
#include <string>

namespace utf8
{
// Decodes `length` bytes of UTF-8 and appends the code points to `out`.
// A lead byte 110xxxxx takes one continuation byte, 1110xxxx two, 11110xxx
// three; only the low six bits of a continuation byte are used, unchecked.
// Any other byte (a stray continuation byte, or 0xF8 and above) stands for the
// character of its own value. A sequence cut off by the end of the text, or
// by a zero byte, decodes to its lead byte's value, and decoding goes on at
// the byte after the lead: nothing past the text is read.
void decode(const char* text, uint32_t length, std::wstring& out);

// Appends the UTF-8 form of one code point, without validation.
void encode(uint32_t codePoint, std::string& out);
}  // namespace utf8
