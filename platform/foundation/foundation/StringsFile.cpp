/*
 * Finds the strings file for the preferred languages, reads it whole and turns it into a map.
 * readLocalizedStrings walks the folders from stringsFolders, loads the first file found through
 * readWholeFile and passes its bytes to parseStringsFile. That brings the text to UTF-8 without a
 * byte-order mark and hands it to a Parser, which moves one position through it and counts lines
 * for its messages. A failure travels up as a reason in `error`, and the map is emptied so that no
 * half-read table gets out.
 */
#include "foundation/StringsFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation
{
namespace
{
// 4 x 1048576 = 4194304 bytes; a file of exactly that size is accepted. The messages in
// readWholeFile spell the limit out, so change them together.
constexpr size_t kMaxFileSize = 4u << 20;

// The first byte's high bits tell the length and each later byte carries six bits: U+00E9 gives
// 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9. Surrogates are not checked here, so callers deal with
// them first.
void appendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80)
        out += char(code);
    else if (code < 0x800)
    {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
    else
    {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// UTF-16 after its byte-order mark as UTF-8; false for an odd length or a
// lone surrogate.
bool utf16ToUtf8(const std::string& bytes, bool bigEndian, std::string& out, std::string& error)
{
    // The caller has matched a two-byte mark, so the subtraction cannot wrap.
    if ((bytes.size() - 2) % 2 != 0)
    {
        error = "UTF-16 text of an odd number of bytes";
        return false;
    }
    auto unit = [&](size_t at) {
        const uint8_t a = uint8_t(bytes[at]), b = uint8_t(bytes[at + 1]);
        return bigEndian ? uint32_t(a << 8 | b) : uint32_t(b << 8 | a);
    };
    for (size_t at = 2; at < bytes.size(); at += 2)
    {
        uint32_t code = unit(at);
        if (code >= 0xD800 && code < 0xDC00 && at + 3 < bytes.size())
        {
            const uint32_t low = unit(at + 2);
            if (low >= 0xDC00 && low < 0xE000)
            {
                // Each half holds ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra step passes the low half, which would otherwise be read next
                // as a lone surrogate.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        if (code >= 0xD800 && code < 0xE000)
        {
            error = "a lone UTF-16 surrogate";
            return false;
        }
        appendUtf8(out, code);
    }
    return true;
}

// Methods advance mAt past what they accept, or leave a reason in mError and return false. The
// text is referred to, not copied, so it has to outlive the parser.
class Parser
{
public:
    explicit Parser(const std::string& text) : mText(text) {}

    // Takes one entry per turn. The end of the text is a success only between entries; elsewhere
    // peek gives '\0', which matches nothing expected and ends in an error. Entries read before an
    // error stay in `out` until parseStringsFile clears them.
    bool run(std::map<std::string, std::string>& out)
    {
        for (;;)
        {
            if (!skipBlanks())
                return false;
            if (mAt >= mText.size())
                return true;
            std::string key, value;
            if (!readString(key))
                return false;
            if (!skipBlanks())
                return false;
            if (peek() == '=')
            {
                ++mAt;
                if (!skipBlanks() || !readString(value) || !skipBlanks())
                    return false;
            }
            else
                value = key;  // "key"; alone stands for itself
            if (peek() != ';')
                return fail("';' expected after an entry");
            ++mAt;
            out[key] = value;
        }
    }

    const std::string& error() const { return mError; }

private:
    char peek() const { return mAt < mText.size() ? mText[mAt] : '\0'; }

    bool fail(const char* reason)
    {
        mError = "line " + std::to_string(mLine) + ": " + reason;
        return false;
    }

    // Blanks and comments; false for a comment that never ends.
    bool skipBlanks()
    {
        while (mAt < mText.size())
        {
            const char c = mText[mAt];
            if (c == '\n')
            {
                ++mLine;
                ++mAt;
            }
            else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v')
                ++mAt;
            else if (c == '/' && mAt + 1 < mText.size() && mText[mAt + 1] == '/')
            {
                while (mAt < mText.size() && mText[mAt] != '\n')
                    ++mAt;
            }
            else if (c == '/' && mAt + 1 < mText.size() && mText[mAt + 1] == '*')
            {
                const size_t end = mText.find("*/", mAt + 2);
                if (end == std::string::npos)
                    return fail("unterminated comment");
                for (size_t i = mAt; i < end; ++i)
                    mLine += mText[i] == '\n' ? 1 : 0;
                mAt = end + 2;
            }
            else
                break;
        }
        return true;
    }

    // '/' belongs to a word, so "Wait.../now" is one word, and a comment mark right after a word
    // is read as part of it.
    static bool isWordChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
               c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // `out` must be empty on entry: the word branch takes an empty `out` to mean that nothing was
    // read. A quoted string may be empty, a word may not.
    bool readString(std::string& out)
    {
        if (peek() != '"')
        {
            while (mAt < mText.size() && isWordChar(mText[mAt]))
                out += mText[mAt++];
            return out.empty() ? fail("a quoted string or a word expected") : true;
        }
        ++mAt;
        while (mAt < mText.size() && mText[mAt] != '"')
        {
            const char c = mText[mAt++];
            if (c == '\n')
                ++mLine;
            if (c != '\\')
            {
                out += c;
                continue;
            }
            if (mAt >= mText.size())
                break;
            // This consumes the character after the backslash, so an escaped quote does not end
            // the string.
            if (!readEscape(out))
                return false;
        }
        if (mAt >= mText.size())
            return fail("unterminated string");
        ++mAt;
        return true;
    }

    // The escape after a backslash.
    bool readEscape(std::string& out)
    {
        const char c = mText[mAt++];
        switch (c)
        {
        case 'n':
            out += '\n';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 'a':
            out += '\a';
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'v':
            out += '\v';
            return true;
        case 'U':
        case 'u':
        {
            uint32_t code = 0;
            for (int i = 0; i < 4; ++i)
            {
                const int digit = mAt < mText.size() ? hexValue(mText[mAt]) : -1;
                if (digit < 0)
                    return fail("\\U needs four hexadecimal digits");
                code = code << 4 | uint32_t(digit);
                ++mAt;
            }
            // A pair of escaped surrogates is one character.
            if (code >= 0xD800 && code < 0xDC00 && mAt + 5 < mText.size() && mText[mAt] == '\\' &&
                (mText[mAt + 1] == 'U' || mText[mAt + 1] == 'u'))
            {
                // mAt stays put until the low half proves valid; otherwise the second escape is
                // read again on its own, so \UD83D\U0041 gives U+FFFD and then A.
                uint32_t low = 0;
                bool digits = true;
                for (int i = 0; i < 4 && digits; ++i)
                {
                    const int digit = hexValue(mText[mAt + 2 + size_t(i)]);
                    digits = digit >= 0;
                    low = low << 4 | uint32_t(digits ? digit : 0);
                }
                if (digits && low >= 0xDC00 && low < 0xE000)
                {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    mAt += 6;
                }
            }
            // A lone half becomes the replacement character and parsing goes on, whereas a lone
            // surrogate in UTF-16 text makes utf16ToUtf8 refuse the file.
            appendUtf8(out, code >= 0xD800 && code < 0xE000 ? 0xFFFD : code);
            return true;
        }
        default:
            if (c >= '0' && c <= '7')
            {
                // Up to three octal digits make one byte, appended without appendUtf8: \101 goes
                // 1, 8, 65, which is 'A'. Three digits can reach 0777, hence the mask.
                uint32_t code = uint32_t(c - '0');
                for (int i = 0; i < 2 && mAt < mText.size() && mText[mAt] >= '0' && mText[mAt] <= '7'; ++i)
                    code = code << 3 | uint32_t(mText[mAt++] - '0');
                out += char(code & 0xFF);
                return true;
            }
            if (c == '\n')
                ++mLine;
            out += c;  // \" \\ \' and any other character stand for themselves
            return true;
        }
    }

    const std::string& mText;
    size_t mAt = 0;
    // Counts from one; whatever moves mAt past a newline has to raise it, even one after a
    // backslash.
    uint32_t mLine = 1;
    std::string mError;
};

// The whole regular file, opened without blocking; false with the reason.
bool readWholeFile(const std::string& path, std::string& out, std::string& error)
{
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before its type could be checked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        error = std::string("cannot be opened: ") + strerror(errno);
        return false;
    }
    // fstat asks about the open descriptor, so type and size belong to the file being read even if
    // the path is replaced meanwhile.
    struct stat info = {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!ok)
        error = "is not a regular file";
    else if (size_t(info.st_size) > kMaxFileSize)
    {
        error = "is larger than 4 MiB";
        ok = false;
    }
    while (ok)
    {
        char buffer[16384];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            error = std::string("cannot be read: ") + strerror(errno);
            ok = false;
        }
        else if (n == 0)
            break;
        else if (out.size() + size_t(n) > kMaxFileSize)
        {
            // The size checked above is a snapshot; this holds the limit when the file grows
            // during the read.
            error = "is larger than 4 MiB";
            ok = false;
        }
        else
            out.append(buffer, size_t(n));
    }
    ::close(fd);
    return ok;
}
}  // namespace

bool parseStringsFile(const std::string& bytes, std::map<std::string, std::string>& out, std::string& error)
{
    out.clear();
    error.clear();
    std::string converted;
    const std::string* text = &bytes;
    const auto starts = [&](const char* mark, size_t length) { return bytes.compare(0, length, mark, length) == 0; };
    if (bytes.size() >= 2 && (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2)))
    {
        if (!utf16ToUtf8(bytes, bytes[0] == '\xFE', converted, error))
            return false;
        text = &converted;
    }
    else if (starts("\xEF\xBB\xBF", 3))
    {
        // The mark's bytes are neither blank, quote nor word character, so the first key would
        // fail if they stayed.
        converted = bytes.substr(3);
        text = &converted;
    }
    Parser parser(*text);
    if (!parser.run(out))
    {
        error = parser.error();
        out.clear();
        return false;
    }
    return true;
}

std::vector<std::string> stringsFolders(const std::vector<std::string>& preferredLanguages)
{
    std::vector<std::string> folders;
    auto add = [&](const std::string& name) {
        // A language tag names a folder: nothing that could leave the bundle.
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
            return;
        const std::string folder = name + ".lproj";
        for (const std::string& known : folders)
            if (known == folder)
                return;
        folders.push_back(folder);
    };
    for (const std::string& language : preferredLanguages)
    {
        add(language);
        // Cuts at the first separator: cs_CZ adds cs.lproj, and zh-Hans-CN adds zh.lproj but not
        // zh-Hans.lproj. A leading dash gives an empty name, which add drops.
        const size_t dash = language.find_first_of("-_");
        if (dash != std::string::npos)
            add(language.substr(0, dash));
    }
    add("Base");
    add("en");
    return folders;
}

std::string readLocalizedStrings(const std::string& resourcePath, const std::vector<std::string>& preferredLanguages,
                                 std::map<std::string, std::string>& out, std::string& error)
{
    out.clear();
    error.clear();
    for (const std::string& folder : stringsFolders(preferredLanguages))
    {
        const std::string path = resourcePath + "/" + folder + "/Localizable.strings";
        struct stat info = {};
        // Existence decides: whatever sits at this path ends the search, even if it then cannot be
        // read or parsed.
        if (::stat(path.c_str(), &info) != 0)
            continue;
        std::string bytes;
        if (!readWholeFile(path, bytes, error))
            return path;
        // The result needs no check: a failure has set `error` and emptied `out`, and the path is
        // returned either way.
        parseStringsFile(bytes, out, error);
        return path;
    }
    return "";
}
}  // namespace foundation
