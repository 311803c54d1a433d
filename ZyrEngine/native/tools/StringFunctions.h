#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

// The one place for the C library's string functions.
namespace simple_string
{
uint32_t length(const char* text);
uint32_t wideLength(const wchar_t* text);
// Byte comparison: negative, 0 or positive.
int32_t compare(const char* a, const char* b);
// First occurrence of `pattern`, or null.
const char* find(const char* text, const char* pattern);
const wchar_t* findWide(const wchar_t* text, const wchar_t* pattern);
const char* findChar(const char* text, char c);
const char* findLastChar(const char* text, char c);
const wchar_t* findWideChar(const wchar_t* text, wchar_t c);
int32_t toInt(const char* text);
float toFloat(const char* text);
double toDouble(const char* text);
int64_t toInt64(const char* text);

// vsnprintf into the buffer. A text that does not fit is cut and reported;
// the answer is then bufLen - 1, the length actually stored.
int32_t formatV(char* buffer, uint32_t bufLen, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
int32_t format(char* buffer, uint32_t bufLen, const char* format, ...) __attribute__((format(printf, 3, 4)));
}  // namespace simple_string

namespace tools
{
// The text with A-Z lowered (or a-z raised); other bytes unchanged. The
// answer lives in a per-thread string of each function and stays valid until
// that function's next call on the same thread.
const char* stringToLower(const char* text);
const char* stringToUpper(const char* text);

// Replaces every occurrence of `pattern` from left to right, resuming after
// each inserted replacement. An empty pattern is refused (false).
bool replaceAll(std::string& str, const char* pattern, const char* replacement);

// The first occurrence of `pattern` starting at positions 0 to
// window - length - 1 of `text`, or null. `text` must hold `window` readable
// bytes; a window no longer than the pattern finds nothing.
const char* findInWindow(const char* text, const char* pattern, uint32_t window);
}  // namespace tools
