#pragma once

#include "common/SimpleString.h"
#include "network/NetworkInfo.h"

#include <cstdint>
#include <string>

// Small helpers that many modules share; several are also what scripts call.
namespace tools
{
// CRC-32 of zip and Ethernet (reflected, initial value all ones, final
// inversion).
uint32_t crc32(const void* data, uint32_t length);
// "%08x" of the CRC-32.
void crc32Hex(const void* data, uint32_t length, SimpleString<9>& out);
// The MD5 digest as 32 lower-case hexadecimal digits.
void md5Hex(const void* data, uint32_t length, SimpleString<33>& out);

// Zero-terminated code points to UTF-8. Without `out` the result lives in a
// per-thread string that the next call on the same thread overwrites.
const char* utf32ToUtf8(const wchar_t* codePoints, std::string* out = nullptr);
// UTF-8 to code points, with the same rule for a missing `out`.
const wchar_t* utf8ToWide(const char* text, std::wstring* out = nullptr);

// Copies at most `size` bytes and always ends the destination with a zero at
// size - 1. A size of 0 writes nothing.
void strncpyTerminated(char* destination, const char* source, uint32_t size);

// The last "." after the first character, or the name itself when there is
// none; null for null.
const char* getFileExtension(const char* name);
// Splits a path into the folder (before the last "/"), the name (after it)
// and the extension (from the name's last "." that is not its first
// character). Without keepExtension the extension is cut off the name. Every
// output is optional and emptied first.
void splitPath(const SimpleString<512>& path, SimpleString<256>* outFolder, SimpleString<128>* outName,
               SimpleString<16>* outExtension, bool keepExtension);
// The prefix and a process-wide counter ("_tex_12"); "_noname_" in place of a
// missing prefix or one longer than 54 characters. Any thread.
SimpleString<64> makeUniqueName(const char* prefix);

bool isEmailValid(const char* text);
// The platform's name as the server and the configs know it.
const char* getPlatformName();
const char* getPlatform();

// Appends the diagnostic line of a finished request ("result|0|network_code|7|
// ns_lookup|..."), without a trailing "|". `timing` may be null.
void formatNetworkDiagnostics(SimpleString<256>& out, int32_t result, const GSProtocol::NetworkInfo* timing,
                              int32_t networkCode);

// Stops the program at once with a breakpoint trap.
[[noreturn]] void debugBreak();

// Releases a reference-counted object held in `ref` and sets it to null.
template <typename T>
void releaseRef(T*& ref)
{
    if (ref)
    {
        ref->release();
        ref = nullptr;
    }
}
}  // namespace tools
