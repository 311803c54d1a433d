#pragma once

#include <cstdint>
#include <string>

namespace utf8
{
constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kMaxCodePoint = 0x10FFFF;

// Decodes `length` bytes of UTF-8 and appends the code points to `out`.
// A lead byte 110xxxxx takes one continuation byte (10xxxxxx), 1110xxxx two,
// 11110xxx three. A sequence whose continuation bytes are not 10xxxxxx, an
// overlong form (C0 BC for "<"), a surrogate (U+D800 to U+DFFF) or a value
// above U+10FFFF gives U+FFFD, and decoding goes on at the byte after the
// lead: so an ASCII character in the result always stands for that byte.
// Any other byte (a stray continuation byte, or 0xF8 and above) stands for the
// character of its own value. A sequence cut off by the end of the text, or
// by a zero byte, decodes to its lead byte's value, and decoding goes on at
// the byte after the lead: nothing past the text is read.
void decode(const char* text, uint32_t length, std::wstring& out);

// Appends the UTF-8 form of one code point, without validation.
void encode(uint32_t codePoint, std::string& out);
}  // namespace utf8
