/*
 * Gathers mostly independent helpers: checksums as hex text, conversion between UTF-8 and wide
 * text, path splitting, unique names, an e-mail check and a diagnostics line. Results go into
 * strings the caller supplies or, for conversions without one, into per-thread strings that the
 * next such call overwrites. The other shared state is an atomic counter behind the unique names.
 */
#include "tools/Tools.h"

#include "tools/encoding/Md5.h"
#include "tools/encoding/Utf8.h"

#include <zlib.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace
{
std::atomic<uint32_t> gUniqueNameCounter{1};

// Results of the text conversions when the caller passes no output. Per
// thread, so that two threads never write the same string.
thread_local std::string tUtf8Result;
thread_local std::wstring tWideResult;

bool isEmailCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == '@';
}
}  // namespace

namespace tools
{
uint32_t crc32(const void* data, uint32_t length)
{
    // zlib's CRC-32 is the same (reflected IEEE 802.3 polynomial, initial
    // and final value all ones); its length is an unsigned int.
    return uint32_t(::crc32_z(0, static_cast<const Bytef*>(data), size_t(length)));
}

// Eight padded digits and the closing zero fill the 9 characters exactly.
void crc32Hex(const void* data, uint32_t length, SimpleString<9>& out)
{
    out.format("%08x", crc32(data, length));
}

void md5Hex(const void* data, uint32_t length, SimpleString<33>& out)
{
    out.clear();
    md5::Context ctx;
    md5::init(ctx);
    // The digest takes a signed length: feed a large input in pieces.
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Pieces of at most 0x40000000 bytes fit a signed 32-bit length: 0x90000000 is fed as
    // 0x40000000 twice and then 0x10000000. An empty input skips the loop and yields the digest of
    // nothing.
    while (length)
    {
        const uint32_t piece = length > 0x40000000u ? 0x40000000u : length;
        md5::update(ctx, bytes, int32_t(piece));
        bytes += piece;
        length -= piece;
    }
    uint8_t digest[16];
    md5::final(ctx, digest);
    static const char kHex[] = "0123456789abcdef";
    // The high half of each byte is written first, so 0xA5 becomes "a5"; 16 bytes give 32 digits.
    for (uint8_t b : digest)
    {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
}

const char* utf32ToUtf8(const wchar_t* codePoints, std::string* out)
{
    // With `out` given, the returned pointer belongs to the caller's string. Without it, the
    // pointer holds only until the next call of this kind on the same thread. Null input gives an
    // empty text.
    std::string& result = out ? *out : tUtf8Result;
    result.clear();
    for (const wchar_t* p = codePoints; p && *p; ++p)
        utf8::encode(uint32_t(*p), result);
    return result.c_str();
}

const wchar_t* utf8ToWide(const char* text, std::wstring* out)
{
    std::wstring& result = out ? *out : tWideResult;
    result.clear();
    if (text)
        utf8::decode(text, uint32_t(strlen(text)), result);
    return result.c_str();
}

void strncpyTerminated(char* destination, const char* source, uint32_t size)
{
    // With a size of 0, size - 1 below would wrap and write far outside the buffer.
    if (size == 0)
        return;
    strncpy(destination, source, size);
    // strncpy adds no zero when the source fills the buffer, so the last byte is set in any case;
    // a long text is cut to size - 1 characters.
    destination[size - 1] = 0;
}

const char* getFileExtension(const char* name)
{
    if (!name)
        return nullptr;
    if (!*name)
        return name;
    // Starting at the second character keeps a leading dot from counting: ".profile" is returned
    // whole, as is a name without a dot, while "a.tar.gz" gives ".gz".
    const char* dot = strrchr(name + 1, '.');
    return dot ? dot : name;
}

// "ui/menu/icon.png" splits into "ui/menu", "icon" and ".png"; with keepExtension the name is
// "icon.png". Any output may be null. The others are cleared first, so a missing part reads as
// empty.
void splitPath(const SimpleString<512>& path, SimpleString<256>* outFolder, SimpleString<128>* outName,
               SimpleString<16>* outExtension, bool keepExtension)
{
    if (outFolder)
        outFolder->clear();
    if (outName)
        outName->clear();
    if (outExtension)
        outExtension->clear();

    const char* text = path.c_str();
    const char* slash = strrchr(text, '/');
    const char* name = slash ? slash + 1 : text;
    if (slash && outFolder)
        outFolder->set(text, uint32_t(slash - text));

    // A path that ends in '/' leaves an empty name, where name + 1 would lie past the closing
    // zero.
    const char* dot = *name ? strrchr(name + 1, '.') : nullptr;
    if (dot && outExtension)
        *outExtension = dot;
    if (outName)
    {
        const uint32_t nameLen = uint32_t(strlen(name));
        outName->set(name, dot && !keepExtension ? uint32_t(dot - name) : nameLen);
    }
}

SimpleString<64> makeUniqueName(const char* prefix)
{
    // fetch_add hands each caller a different number, also across threads, starting with 1. A null
    // prefix or one longer than 54 characters falls back to "_noname_".
    const uint32_t value = gUniqueNameCounter.fetch_add(1);
    if (prefix && strlen(prefix) <= 54)
        return SimpleString<64>::fromFormat("%s%d", prefix, int32_t(value));
    return SimpleString<64>::fromFormat("_noname_%d", int32_t(value));
}

bool isEmailValid(const char* text)
{
    if (!text)
        return false;
    const size_t len = strlen(text);
    if (len <= 5)
        return false;
    int32_t atCount = 0;
    bool dotAfterAt = false;
    for (size_t i = 0; i < len; ++i)
    {
        const char c = text[i];
        if (!isEmailCharacter(c))
            return false;
        const char prev = i ? text[i - 1] : 0;
        if (c == '.')
        {
            // A dot may not come first, follow another dot or the '@', or stand among the last two
            // characters, so at least two characters follow the last dot.
            if (i == 0 || i >= len - 2 || prev == '.' || prev == '@')
                return false;
            // Dots before the '@' are allowed but do not count towards the one the domain needs.
            if (atCount)
                dotAfterAt = true;
        }
        else if (c == '@')
        {
            if (i == 0 || prev == '.' || ++atCount > 1)
                return false;
        }
    }
    return atCount == 1 && dotAfterAt;
}

const char* getPlatformName()
{
    return "ios";
}

const char* getPlatform()
{
    return getPlatformName();
}

// Appends name|value| pairs to whatever `out` already holds. A result of 0 with code 404 and no
// timing adds "result|0|network_code|404".
void formatNetworkDiagnostics(SimpleString<256>& out, int32_t result, const GSProtocol::NetworkInfo* timing,
                              int32_t networkCode)
{
    SimpleString<64> field;
    field.format("result|%d|", result);
    out += field;
    if (networkCode > 0)
    {
        field.format("network_code|%d|", networkCode);
        out += field;
    }
    if (timing && timing->valid)
    {
        const struct
        {
            const char* name;
            int32_t value;
        } entries[] = {
            {"ns_lookup", timing->nameLookup},
            {"ns_connect", timing->connect},
            {"ns_app_connect", timing->appConnect},
            {"ns_pre_transfer", timing->preTransfer},
            {"ns_start_transfer", timing->startTransfer},
            {"ns_end_transfer", timing->endTransfer},
            {"ns_total", timing->total},
            {"ns_download", timing->download},
            {"ns_upload", timing->upload},
        };
        for (const auto& e : entries)
        {
            field.format("%s|%d|", e.name, e.value);
            out += field;
        }
    }
    // Each pair ends in a bar, so the last one is surplus.
    if (!out.empty() && out.last() == '|')
        out.trimLast(1);
}

void debugBreak()
{
    raise(SIGTRAP);
    // A debugger may let the program go on after the trap; it must not.
    abort();
}
}  // namespace tools
