/*
 * Checks the shared helpers in `tools` through their public functions. Nearly every test walks a
 * table of inputs and expected results, and the tables sit on the edges of each rule. The helpers
 * that keep state between calls, the per-thread text result and the process-wide name counter, are
 * checked relative to an earlier call, since other code may have used them first. The markup test
 * goes further and runs escaping, decoding and tag parsing one after another.
 */
#include "tools/Tools.h"

#include "common/RefCount.h"
#include "graphics/text/details/TextAttr.h"
#include "testing/LogCapture.h"
#include "tools/encoding/Utf8.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// 0xCBF43926 is the standard check value of this CRC for the digits 1 to 9, so a wrong polynomial,
// bit order or final inversion shows up here without zlib. Empty input gives 0 because the initial
// all-ones value is inverted again at the end.
TEST(ToolsCrc32, MatchesZlibAndTheKnownValues)
{
    SimpleString<9> hex;
    tools::crc32Hex("abc", 3, hex);
    EXPECT_STREQ(hex.c_str(), "352441c2");
    EXPECT_EQ(tools::crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(tools::crc32("", 0), 0u);
    tools::crc32Hex("", 0, hex);
    EXPECT_STREQ(hex.c_str(), "00000000");  // leading zeros kept

    // 13 is odd, so i * 13 + 5 modulo 256 runs through all 256 byte values before it repeats. The
    // data therefore also holds bytes of 0x80 and above, which are negative where char is signed.
    std::string data;
    for (int i = 0; i < 1000; ++i)
        data.push_back(char(i * 13 + 5));
    for (size_t len : {1, 2, 7, 255, 256, 1000})
        EXPECT_EQ(tools::crc32(data.data(), uint32_t(len)),
                  uint32_t(::crc32(0L, reinterpret_cast<const Bytef*>(data.data()), uInt(len))))
            << len;
}

// The cases stand on both sides of each change in encoded length: 0x7F and 0x80, 0x7FF and 0x800,
// then 0xFFFF and a code point beyond it. As an example, 0x20AC splits into the bit groups 0010,
// 000010 and 101100, which become E2, 82 and AC. The four-byte case needs a wchar_t wider than 16
// bits.
TEST(ToolsText, Utf32ToUtf8EncodesOneToFourBytes)
{
    const struct
    {
        std::wstring codePoints;
        std::string utf8;
    } cases[] = {
        {L"A", "A"},
        {std::wstring(1, wchar_t(0x7F)), "\x7F"},
        {std::wstring(1, wchar_t(0x80)), "\xC2\x80"},
        {std::wstring(1, wchar_t(0x7FF)), "\xDF\xBF"},
        {std::wstring(1, wchar_t(0x800)), "\xE0\xA0\x80"},
        {std::wstring(1, wchar_t(0x20AC)), "\xE2\x82\xAC"},
        {std::wstring(1, wchar_t(0xFFFF)), "\xEF\xBF\xBF"},
        {std::wstring(1, wchar_t(0x1F600)), "\xF0\x9F\x98\x80"},
        {L"\x41F\x440\x438", "\xD0\x9F\xD1\x80\xD0\xB8"},
    };
    for (const auto& c : cases)
    {
        std::string own;
        // With `own` given, the returned text and the string must agree. The way back on the last
        // line passes no string and so goes through the per-thread result.
        EXPECT_EQ(std::string(tools::utf32ToUtf8(c.codePoints.c_str(), &own)), c.utf8);
        EXPECT_EQ(own, c.utf8);
        EXPECT_EQ(tools::utf8ToWide(c.utf8.c_str()), c.codePoints);
    }
}

// A byte that cannot start a sequence, or whose sequence is cut off by the end of the text,
// becomes the code point of the same value. E2 announces three bytes, so in "x E2 82" it finds
// only one follower, and E2 and 82 come out singly.
TEST(ToolsText, Utf8DecodingTakesStrayAndCutBytesAsTheirOwnValues)
{
    const struct
    {
        std::string utf8;
        std::wstring codePoints;
    } cases[] = {
        {"a\x80z", {L'a', wchar_t(0x80), L'z'}},              // a stray continuation byte
        {"\xF8\xFF", {wchar_t(0xF8), wchar_t(0xFF)}},         // no valid lead byte
        {"x\xE2\x82", {L'x', wchar_t(0xE2), wchar_t(0x82)}},  // cut off by the end
        {"\xC3\xA9", {wchar_t(0xE9)}},
        {"\xF4\x8F\xBF\xBF", {wchar_t(0x10FFFF)}},  // the largest code point
        {"\xE2\x81\xA0", {wchar_t(0x2060)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tools::utf8ToWide(c.utf8.c_str()), c.codePoints) << c.utf8;
}

// When enough bytes are present but the form is not allowed, only the lead byte turns into U+FFFD
// and decoding goes on at the very next byte. C0 BC carries the bits of 0x3C, "<", yet must give
// U+FFFD and 0xBC. Resuming one byte later also keeps ordinary characters: in C3 29 the ")"
// survives instead of being swallowed as a continuation.
TEST(ToolsText, Utf8DecodingRefusesOverlongSurrogateTooLargeAndBrokenFormsOneByteAtATime)
{
    const wchar_t bad = wchar_t(0xFFFD);
    const struct
    {
        std::string utf8;
        std::wstring codePoints;
    } cases[] = {
        {"\xC0\xBC", {bad, wchar_t(0xBC)}},                     // overlong "<"
        {"\xC1\xBF", {bad, wchar_t(0xBF)}},                     // overlong DEL
        {"\xE0\x80\xBC", {bad, wchar_t(0x80), wchar_t(0xBC)}},  // overlong "<" in three bytes
        {"\xF0\x80\x80\xBC", {bad, wchar_t(0x80), wchar_t(0x80), wchar_t(0xBC)}},
        {"\xE0\x9F\xBF", {bad, wchar_t(0x9F), wchar_t(0xBF)}},                     // U+07FF in three bytes
        {"\xED\xA0\x80", {bad, wchar_t(0xA0), wchar_t(0x80)}},                     // U+D800
        {"\xED\xBF\xBF", {bad, wchar_t(0xBF), wchar_t(0xBF)}},                     // U+DFFF
        {"\xF4\x90\x80\x80", {bad, wchar_t(0x90), wchar_t(0x80), wchar_t(0x80)}},  // U+110000
        {"\xF7\xBF\xBF\xBF", {bad, wchar_t(0xBF), wchar_t(0xBF), wchar_t(0xBF)}},
        {"\xC3\x29", {bad, L')'}},  // a continuation byte that is none
        {"\xE2\x3C\x81", {bad, L'<', wchar_t(0x81)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tools::utf8ToWide(c.utf8.c_str()), c.codePoints) << c.utf8;
}

// Escaping works on bytes and the parser on decoded code points, so both must agree on what a "<"
// is. If the decoder turned an overlong form into "<", a tag could appear after escaping had
// already run.
TEST(ToolsText, EscapedMarkupHoldsNoTagWhateverTheBytes)
{
    const char* const texts[] = {
        "<clr:#FF0000>red</clr>",
        "\xC0\xBC"
        "clr:#FF0000>red\xC0\xBC/clr>",
        "\xE0\x80\xBC"
        "sz:90>big",
        "\xF0\x80\x80\xBC"
        "fnt:default>f",
        "<\xC1\xA3lr:#00FF00>g",  // an overlong "c"
        "\xC0\xBC"
        "rct:(9,9,9)>",
        "<<clr:#FF0000>>x</</clr>",
    };
    for (const char* text : texts)
    {
        const std::string escaped = zyr_freetype::escapeMarkup(text);
        std::wstring wide;
        utf8::decode(escaped.data(), uint32_t(escaped.size()), wide);
        std::vector<uint64_t> chars(wide.begin(), wide.end());
        // Parsing must find no attribute and also leave the characters as they were; this copy
        // shows whether any were taken out.
        const std::vector<uint64_t> before = chars;
        std::vector<TextAttr> attrs;
        TextAttr::parse(chars, attrs);
        EXPECT_TRUE(attrs.empty()) << text;
        EXPECT_EQ(chars, before) << text;
    }
}

// `first` keeps pointing into the shared string, so it reads "two" after the second call. Both
// words have three letters, so the new text fits the storage already there; a longer one could
// move it and leave `first` dangling. A call with its own string must leave the shared one alone.
TEST(ToolsText, TheSharedResultIsOverwrittenByTheNextCall)
{
    const wchar_t* first = tools::utf8ToWide("one");
    EXPECT_EQ(std::wstring(first), L"one");
    tools::utf8ToWide("two");
    EXPECT_EQ(std::wstring(first), L"two");
    std::wstring own;
    tools::utf8ToWide("three", &own);
    EXPECT_EQ(std::wstring(first), L"two");
    EXPECT_EQ(own, L"three");
}

// Size 5 leaves room for four characters and the zero, and the "#" at index 5 proves that nothing
// is written past the size. The size 0 call starts one byte into the buffer, so that a write just
// before the destination would be noticed too.
TEST(ToolsText, StrncpyTerminatedAlwaysEndsWithAZeroAndSizeZeroWritesNothing)
{
    char buf[8];
    memset(buf, '#', sizeof(buf));
    tools::strncpyTerminated(buf, "abcdefghij", 5);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(buf[5], '#');

    tools::strncpyTerminated(buf, "ab", 8);
    EXPECT_STREQ(buf, "ab");

    memset(buf, '#', sizeof(buf));
    tools::strncpyTerminated(buf + 1, "ab", 0);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(buf[1], '#');
}

// Slashes have no meaning here: "dir.v2/file" gives ".v2/file". A leading dot does not count, so
// ".hidden" comes back whole, just like a name without a dot.
TEST(ToolsNames, FileExtensionIsTheLastDotAfterTheFirstCharacter)
{
    const struct
    {
        const char* name;
        const char* extension;
    } cases[] = {
        {"sound.wav", ".wav"},       {"a.b.c", ".c"}, {"noext", "noext"}, {".hidden", ".hidden"},
        {"dir.v2/file", ".v2/file"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(tools::getFileExtension(c.name), c.extension) << c.name;
    EXPECT_EQ(tools::getFileExtension(nullptr), nullptr);
}

// Unlike getFileExtension, the split looks for the dot in the name part only, so "dir.v2/file" has
// an empty extension, and so has ".hidden". With `keep` the extension stays in the name and is
// still reported separately.
TEST(ToolsNames, SplitPathGivesFolderNameAndExtension)
{
    const struct
    {
        const char* path;
        bool keep;
        const char* folder;
        const char* name;
        const char* extension;
    } cases[] = {
        {"ui/atlas.png", false, "ui", "atlas", ".png"},
        {"ui/atlas.png", true, "ui", "atlas.png", ".png"},
        {".hidden", false, "", ".hidden", ""},
        {"a/b/c.tar.gz", false, "a/b", "c.tar", ".gz"},
        {"plain", false, "", "plain", ""},
        {"dir.v2/file", false, "dir.v2", "file", ""},
        {"folder/", false, "folder", "", ""},
    };
    for (const auto& c : cases)
    {
        // Starting from "old" shows that an output with nothing to hold is emptied, not left as it
        // was.
        SimpleString<256> folder("old");
        SimpleString<128> name("old");
        SimpleString<16> extension("old");
        tools::splitPath(c.path, &folder, &name, &extension, c.keep);
        EXPECT_STREQ(folder.c_str(), c.folder) << c.path;
        EXPECT_STREQ(name.c_str(), c.name) << c.path;
        EXPECT_STREQ(extension.c_str(), c.extension) << c.path;
    }
    SimpleString<128> name;
    tools::splitPath("x/y.z", nullptr, &name, nullptr, false);
    EXPECT_STREQ(name.c_str(), "y");
}

// The counter's starting point depends on what ran before, so the first name supplies `n` and the
// later calls are checked against it. Their order matters, as each call takes the next number,
// including the two that fall back to "_noname_". A prefix of 54 characters is the longest one
// kept.
TEST(ToolsNames, UniqueNamesCountUpAcrossPrefixesAndLongPrefixesGetNoname)
{
    const SimpleString<64> first = tools::makeUniqueName("_tex_");
    // Must hold before the number is read, because the digits are expected right after the five
    // characters of the prefix.
    ASSERT_EQ(strncmp(first.c_str(), "_tex_", 5), 0);
    const int n = atoi(first.c_str() + 5);
    EXPECT_GE(n, 1);

    EXPECT_STREQ(tools::makeUniqueName("_mat_").c_str(), ("_mat_" + std::to_string(n + 1)).c_str());
    const std::string prefix54(54, 'p');
    EXPECT_EQ(std::string(tools::makeUniqueName(prefix54.c_str()).c_str()), prefix54 + std::to_string(n + 2));
    const std::string prefix55(55, 'p');
    EXPECT_EQ(std::string(tools::makeUniqueName(prefix55.c_str()).c_str()), "_noname_" + std::to_string(n + 3));
    EXPECT_EQ(std::string(tools::makeUniqueName(nullptr).c_str()), "_noname_" + std::to_string(n + 4));
}

TEST(ToolsEmail, AcceptsAndRefusesAddresses)
{
    const struct
    {
        const char* text;
        bool valid;
    } cases[] = {
        {"a@b.cc", true},
        {"first.last@mail.example.org", true},
        {"user_1-x@host-2.io", true},
        {"a@b.c", false},        // one letter after the "." (and too short)
        {"ab@cd.e", false},      // a "." in the last two positions
        {"a..b@c.de", false},    // two "." in a row
        {"@ab.cde", false},      // starts with the at sign
        {"ab@.cde", false},      // a "." right after the at sign
        {"ab.@cde.fg", false},   // the at sign right after a "."
        {".ab@cd.ef", false},    // starts with a "."
        {"ab@cd@ef.gh", false},  // two at signs
        {"abcdef.gh", false},    // no at sign
        {"abc@defgh", false},    // no "." after the at sign
        {"ab.c@defgh", false},   // a "." only before it
        {"ab c@de.fg", false},   // a space
        {"ab+c@de.fg", false},   // a character outside the set
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tools::isEmailValid(c.text), c.valid) << (c.text ? c.text : "(null)");
}

TEST(ToolsPlatform, NamesTheServerKnownPlatform)
{
    EXPECT_STREQ(tools::getPlatformName(), "ios");
    EXPECT_STREQ(tools::getPlatform(), "ios");
}

// Each timing has its own value, so two swapped fields would change the line. The network code
// appears only when it is positive: 7 is listed, while 0 and -7 are left out.
TEST(ToolsNetwork, DiagnosticsLineListsResultCodeAndTimings)
{
    GSProtocol::NetworkInfo timing;
    timing.valid = true;
    timing.nameLookup = 1;
    timing.connect = 2;
    timing.appConnect = 3;
    timing.preTransfer = 4;
    timing.startTransfer = 5;
    timing.endTransfer = 6;
    timing.total = 7;
    timing.download = 8;
    timing.upload = -9;
    // Carries the same numbers as `timing`, so the cleared flag alone must keep them out of the
    // line.
    GSProtocol::NetworkInfo invalid = timing;
    invalid.valid = false;

    const struct
    {
        int32_t result;
        const GSProtocol::NetworkInfo* timing;
        int32_t networkCode;
        const char* line;
    } cases[] = {
        {0, nullptr, 0, "result|0"},
        {-101, &invalid, 0, "result|-101"},
        {3, nullptr, 7, "result|3|network_code|7"},
        {3, nullptr, -7, "result|3"},
        {0, &timing, 28,
         "result|0|network_code|28|ns_lookup|1|ns_connect|2|ns_app_connect|3|ns_pre_transfer|4|"
         "ns_start_transfer|5|ns_end_transfer|6|ns_total|7|ns_download|8|ns_upload|-9"},
    };
    for (const auto& c : cases)
    {
        SimpleString<256> out;
        tools::formatNetworkDiagnostics(out, c.result, c.timing, c.networkCode);
        EXPECT_STREQ(out.c_str(), c.line);
    }
    // The line is added behind text that is already there.
    SimpleString<256> appended("head:");
    tools::formatNetworkDiagnostics(appended, 1, nullptr, 0);
    EXPECT_STREQ(appended.c_str(), "head:result|1");
}

// Reports its own destruction through an int that must outlive it. As destroy() deletes the
// object, it has to be created with new.
struct Counted : RefCount
{
    explicit Counted(int* destroyed) : mDestroyed(destroyed) {}
    void destroy() override
    {
        ++*mDestroyed;
        delete this;
    }
    int* mDestroyed;
};

// The object starts with one reference and addRef makes two, which `ref` and `other` then stand
// for. The first release leaves a count of 1 and the object alive; the second one destroys it.
TEST(ToolsRefs, ReleaseRefReleasesOnceAndClearsTheVariable)
{
    int destroyed = 0;
    Counted* ref = new Counted(&destroyed);
    ref->addRef();
    Counted* other = ref;
    tools::releaseRef(ref);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(other->getRefCount(), 1);
    tools::releaseRef(ref);  // null: nothing
    tools::releaseRef(other);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(other, nullptr);
}

// The trap ends the process, so the call runs in a child process. An ordinary exit or a different
// signal fails the test.
TEST(ToolsDeathTest, DebugBreakStopsWithABreakpointTrap)
{
    EXPECT_EXIT(tools::debugBreak(), testing::KilledBySignal(SIGTRAP), "");
}
}  // namespace
