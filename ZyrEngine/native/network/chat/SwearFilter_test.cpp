#include "network/chat/SwearFilter.h"

#include "core/plist/PlistTestSupport.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
// Loads the filter from a property-list text with the words, and the
// delimiters and replacement when given.
void loadFilter(const std::string& words, const char* delimiters, const char* replaceWith)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>words</key><array>" + words +
        "</array>";
    if (delimiters)
        text += std::string("<key>delimeters</key><string>") + delimiters + "</string>";
    if (replaceWith)
        text += std::string("<key>replaceWith</key><string>") + replaceWith + "</string>";
    text += "</dict></plist>";
    plist::Elem root = plist_test::loadExact(text);
    ASSERT_TRUE(root);
    chat::loadSwearingList(root);
    plist::clear(root);
}

struct FilterCase
{
    const char* words;
    const char* delimiters;
    const char* replaceWith;
    const char* in;
    const char* out;
};

TEST(SwearFilter, ListedWordsBetweenDelimitersAreOverwrittenOrRemoved)
{
    const FilterCase cases[] = {
        {"<string>bad</string>", nullptr, "*", "so Bad, really", "so ***, really"},
        {"<string>bad</string>", nullptr, nullptr, "so Bad, really", "so , really"},
        {"<string>bad</string>", nullptr, "*", "badly baddy", "badly baddy"},
        {"<string>bad</string>", nullptr, "*", "xbad badx", "xbad badx"},
        {"<string>Bad</string>", nullptr, "*", "bad Bad BAD", "bad Bad BAD"},
        {"<string>bad</string>", nullptr, "*", "BAD", "***"},
        {"<string>плохо</string>", nullptr, "#", "Очень ПЛОХО.", "Очень #####."},
        {"<string>bad</string>", "-", "*", "a-bad-b a bad b", "a-***-b a bad b"},
        {"<string>bad</string><string>ugly</string>", nullptr, nullptr, "bad ugly", " "},
        {"<string>bad</string>", nullptr, nullptr, "bad bad", " "},
    };
    for (const FilterCase& c : cases)
    {
        loadFilter(c.words, c.delimiters, c.replaceWith);
        EXPECT_STREQ(chat::_checkForLengthAndSwearing(c.in), c.out) << c.in;
    }
}

TEST(SwearFilter, ALongTextIsCutTo1024CharactersWithTheLine)
{
    loadFilter("", nullptr, nullptr);
    zyr_test::LogCapture log;
    std::string text;
    for (int i = 0; i < 1100; ++i)
        text += "é";
    const std::string out = chat::_checkForLengthAndSwearing(text.c_str());
    EXPECT_EQ(out.size(), 2048u);
    EXPECT_TRUE(log.contains("Message is too long (1100), cutting to (1024)..."));
}
}  // namespace
