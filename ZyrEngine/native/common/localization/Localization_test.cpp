/*
 * Runs the localization module inside a started engine, with strings and config files written to
 * test storages. A test writes its files, sets gDeviceLanguage and calls start(); from then on it
 * changes the language through setLanguage or a replaced main config and checks texts, logs and
 * the number of change events. The files and the device language must be in place before start(),
 * because the first language is picked and its strings are read during the start. The format
 * comparison is tested on its own, without an engine.
 */
#include "common/localization/Localization.h"

#include "common/config/ConfigTestSupport.h"
#include "core/ClockSource.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/PlatformCallbacks.h"
#include "core/file/File.h"
#include "testing/LogCapture.h"
#include "testing/OtherThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// 18 means the device reports no known language, so the module falls back to English once a config
// is applied.
int32_t gDeviceLanguage = 18;
int gLanguageEvents = 0;

int32_t deviceLanguage()
{
    return gDeviceLanguage;
}
void countLanguageEvent(unsigned char, void*)
{
    ++gLanguageEvents;
}

// The dictionary's keys are the names that the module looks up as "languages.russian" and so on; a
// language left out of it reads as off.
std::string languagesConfig(const std::string& entries)
{
    return zyr_test::plistXml("<key>languages</key><dict>" + entries + "</dict>");
}

const char* const kEnglishAndRussian = "<key>english</key><true/><key>russian</key><true/>";

class LocalizationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mParams = zyr_test::engineTestParams();
        mRoots.apply(mParams);
        gDeviceLanguage = 18;
        gLanguageEvents = 0;
    }

    void TearDown() override
    {
        // Skips the shutdown when a test ended before it started the engine.
        if (app::getInitCount() != 0)
            app::shutdown();
    }

    void start()
    {
        // Has to precede app::init, which already asks for the device's language when it applies
        // the config.
        platform::setGetLanguage(deviceLanguage);
        app::init(mParams);
        // Registered after the start, so the first pick of a language is not counted and
        // gLanguageEvents begins at 0 for the test's own changes.
        event::regCallback(EVENT_LANGUAGE_CHANGED, countLanguageEvent);
    }

    // Config 0 as the table would take in a newer version of it.
    void replaceMainConfig(const std::string& bytes)
    {
        mRoots.write("cache", "config.plist", bytes);
        config::loadFromCache(1);
        // The tests check the language right after this, so they rely on the new config being
        // applied when the call returns.
        config::processDownloaded(1);
    }

    // Declared before mScopedClock, which refers to it: members are built in this order and
    // destroyed in reverse.
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    zyr_test::StorageRoots mRoots;
    app::InitParams mParams;
};

TEST_F(LocalizationTest, WithoutALanguageLookupsAnswerTheIdAndNamesMapBothWays)
{
    // No config is written, so no language gets picked and the loaded state stays at 18; the
    // lookup then gives the id even though the file has a text for it.
    mRoots.write("data", "strings/strings_eng.txt", "hello;Hello\n");
    start();
    EXPECT_EQ(localization::getLanguage(), 18);
    EXPECT_STREQ(localization::getString("hello", "default"), "hello");
    EXPECT_STREQ(localization::getLanguageSuffix(), "");

    struct NameCase
    {
        int32_t language;
        const char* name;
        const char* suffix;
    };
    const NameCase cases[] = {
        {0, "english", "_eng"}, {9, "chinese_simplified", "_chs"},
        {13, "iran", "_ira"},   {17, "turkish", "_tur"},
        {18, "", ""},           {-1, "", ""},
        {40, "", ""},
    };
    for (const NameCase& c : cases)
    {
        EXPECT_STREQ(localization::getLanguageName(c.language), c.name) << c.language;
        EXPECT_STREQ(localization::getLanguageSuffixByIndex(c.language), c.suffix) << c.language;
        // The empty name of an invalid index cannot be mapped back, so only real names are checked
        // in both directions.
        if (c.name[0])
        {
            EXPECT_EQ(localization::getLanguageByName(c.name), c.language);
        }
    }
    // Names are compared exactly, so "English" with a capital letter is unknown.
    for (const char* unknown : {"", "English", "klingon"})
        EXPECT_EQ(localization::getLanguageByName(unknown), 18) << unknown;
    EXPECT_EQ(localization::getLanguageByName(nullptr), 18);
    EXPECT_FALSE(localization::isLanguageSupported(18));
}

TEST_F(LocalizationTest, StringFilesAreParsedLayeredAndLookedUpByBisection)
{
    // One character over the limit of 128, so it is the shortest id that is refused.
    const std::string longId(129, 'x');
    mRoots.write("data", "configs/config.plist", languagesConfig(kEnglishAndRussian));
    // Each piece covers one parsing rule: a '\r' before the line break, an escaped break, blank
    // lines, a semicolon inside a text, an id that is too long, an id spread over two lines, a
    // duplicate id and a last line without a break.
    mRoots.write("data", "strings/strings_eng.txt",
                 "greet;Hello\r\nmulti;two\\nlines\r\n\r\n\nsemi;a;b\n" + longId +
                     ";too long\nafter;kept\nsplit\nid;joined\ngreet;Second\nonly_eng;E\npatched;P0\nlast;no line end");
    // "patched" appears in all four files, which shows their order: P0, P1, P2 and P3 replace one
    // another in Russian, while English skips the two Russian files and stops at P2.
    mRoots.write("data", "strings/strings_rus.txt", "greet;Privet\nonly_rus;R\npatched;P1\n");
    mRoots.write("data", "strings/strings_patch_eng.txt", "patched;P2\nmulti;fixed\n");
    mRoots.write("data", "strings/strings_patch_rus.txt", "patched;P3\n");
    zyr_test::LogCapture log;
    zyr_test::AssertCapture asserts;
    gDeviceLanguage = 0;
    start();
    ASSERT_EQ(localization::getLanguage(), 0);
    // Exactly one, because with English current the "_lng" files are not read; a second pass over
    // the same file would not count as a duplicate but replace "Hello" with "Second".
    EXPECT_EQ(log.count("String with ids 'greet' already exists!\n"), 1);
    EXPECT_EQ(log.count("String ids length is too long (129)!\n"), 1);
    // A bad line in a strings file is bad data, not a program error: one
    // warning names the file.
    EXPECT_EQ(asserts.countExpression("!\"ids length > 128\""), 0);
    EXPECT_EQ(log.count("Strings file 'strings/strings_eng.txt' in storage 'Data': 1 lines skipped, their ids are "
                        "longer than 128 bytes\n"),
              1);

    struct LookupCase
    {
        const char* id;
        const char* english;
        const char* russian;
    };
    const LookupCase cases[] = {
        {"greet", "Hello", "Privet"},  // the first English text wins; the language file replaces it
        {"multi", "fixed", "fixed"},   // the English patch replaces the base text
        {"semi", "a;b", "a;b"},
        {"after", "kept", "kept"},          // the line after a refused id is read
        {"split\nid", "joined", "joined"},  // an id runs to the next ";"
        {"only_eng", "E", "E"},
        {"only_rus", "(none)", "R"},
        {"patched", "P2", "P3"},
        {"last", "no line end", "no line end"},
    };
    for (const LookupCase& c : cases)
        EXPECT_STREQ(localization::getString(c.id, "(none)"), c.english) << c.id;

    // Reloads the table, so the same ids are now answered with the Russian layers on top.
    ASSERT_TRUE(localization::setLanguage(1));
    for (const LookupCase& c : cases)
        EXPECT_STREQ(localization::getString(c.id, "(none)"), c.russian) << c.id;

    // Drops the messages of the start and the reload, so the count below covers only the lookups
    // that follow.
    log.clear();
    EXPECT_STREQ(localization::getString("missing", "dflt"), "dflt");
    // A null id gives the default and is logged with an empty name, so it does not add to the
    // count for 'missing'.
    EXPECT_STREQ(localization::getString(nullptr, "dflt"), "dflt");
    EXPECT_EQ(log.count("Couldn't get localization string 'missing'!!!\n"), 1);
    EXPECT_TRUE(localization::hasString("only_rus"));
    EXPECT_FALSE(localization::hasString(longId.c_str()));
}

TEST_F(LocalizationTest, AStringsFileWithoutAnEntryIsNamedInOneWarning)
{
    mRoots.write("data", "configs/config.plist", languagesConfig(kEnglishAndRussian));
    mRoots.write("data", "strings/strings_eng.txt", "t;English\n");
    // The length is passed because the data contains zero bytes, at which a plain C string would
    // end after 8 bytes. No semicolon occurs in it, so the parser finds no entry.
    mRoots.write("data", "strings/strings_rus.txt", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    zyr_test::LogCapture log;
    gDeviceLanguage = 1;
    start();
    ASSERT_EQ(localization::getLanguage(), 1);
    EXPECT_EQ(log.count("Strings file 'strings/strings_rus.txt' in storage 'Data' holds no entry (no 'id;text' "
                        "line)\n"),
              1);
    // Counts the message for any file: the English one has an entry, and the absent patch files
    // are never parsed.
    EXPECT_EQ(log.count("holds no entry"), 1);
    // A language file without entries replaces nothing, so the English text shows through.
    EXPECT_STREQ(localization::getString("t", ""), "English");
}

TEST_F(LocalizationTest, AnEscapedLineBreakIsOneCharacter)
{
    mRoots.write("data", "configs/config.plist", languagesConfig("<key>english</key><true/>"));
    // In the file the text reads a\nb\\nc\n with real backslashes. In the double backslash the
    // first is copied, as no n follows it, and the second forms a line break with the n. The '\r'
    // of the line end is cut off, the escaped break before it stays.
    mRoots.write("data", "strings/strings_eng.txt", "t;a\\nb\\\\nc\\n\r\n");
    start();
    EXPECT_STREQ(localization::getString("t", ""), "a\nb\\\nc\n");
}

TEST_F(LocalizationTest, TheDeviceLanguageIsFollowedUntilThePlayerChooses)
{
    mRoots.write("data", "configs/config.plist", languagesConfig(kEnglishAndRussian));
    mRoots.write("data", "strings/strings_eng.txt", "t;English\n");
    mRoots.write("data", "strings/strings_rus.txt", "t;Russian\n");
    gDeviceLanguage = 1;
    start();
    EXPECT_EQ(localization::getLanguage(), 1);
    EXPECT_STREQ(localization::getString("t", ""), "Russian");
    file::Path path;
    // The file layer puts the current suffix into the path, so the generic name leads to the
    // Russian file.
    ASSERT_TRUE(file::getFullPath(file::stData, "strings/strings_lng.txt", path));
    EXPECT_NE(std::string(path.c_str()).find("strings/strings_rus.txt"), std::string::npos);

    // Russian is dropped: back to English, which the device does not speak... the default.
    replaceMainConfig(languagesConfig("<key>english</key><true/>"));
    // The device still reports 1, but that is no longer supported, so English is chosen and its
    // table loaded.
    EXPECT_EQ(localization::getLanguage(), 0);
    EXPECT_STREQ(localization::getString("t", ""), "English");
    EXPECT_EQ(gLanguageEvents, 1);

    // Russian returns: the device language is followed again.
    replaceMainConfig(languagesConfig(kEnglishAndRussian));
    // Works because no setLanguage call has been made yet, so the device is still followed.
    EXPECT_EQ(localization::getLanguage(), 1);
    EXPECT_EQ(gLanguageEvents, 2);

    // The player picks English; a later config keeps it.
    ASSERT_TRUE(localization::setLanguage(0));
    EXPECT_EQ(gLanguageEvents, 3);
    replaceMainConfig(languagesConfig(kEnglishAndRussian + std::string("<key>german</key><true/>")));
    EXPECT_EQ(localization::getLanguage(), 0);
    // The new config switches German on, as checked below, but the chosen language is still
    // supported, so no change is made or announced.
    EXPECT_EQ(gLanguageEvents, 3);
    EXPECT_TRUE(localization::isLanguageSupported(2));

    // A mask without config 0 changes nothing.
    uint64_t other = 2;
    replaceMainConfig(languagesConfig("<key>english</key><true/>"));
    // The value 2 has bit 0 clear, so onEvent returns before it reads the config.
    event::fireEvent(EVENT_CONFIGS_APPLIED, &other);
    EXPECT_FALSE(localization::isLanguageSupported(2));
}

// Handlers of a change read strings and configs, and other threads may too
// meanwhile: neither the strings' lock nor the configs' is held while a
// change is announced, whether the player or a new config made it.
TEST_F(LocalizationTest, ALanguageChangeIsAnnouncedWithoutTheStringsOrConfigLock)
{
    // Static, because a lambda used as a plain callback cannot capture anything; they outlive the
    // test, so what it compares is cleared first.
    static std::vector<std::unique_ptr<zyr_test::OtherThread>> asking;
    static std::vector<bool> answered;
    static std::vector<std::string> seen;
    answered.clear();
    seen.clear();
    auto onChange = [](unsigned char, void*) {
        // Asks from another thread, since the strings' lock lets its own thread in again and a
        // lock still held would go unnoticed here.
        asking.push_back(std::make_unique<zyr_test::OtherThread>([] {
            seen.push_back(localization::getString("t", "none"));
            (void)config::getConfig(0);
        }));
        // False when the thread is still waiting after three seconds, which is what a held lock
        // would cause.
        answered.push_back(asking.back()->doneWithin(std::chrono::seconds(3)));
    };
    mRoots.write("data", "configs/config.plist", languagesConfig(kEnglishAndRussian));
    mRoots.write("data", "strings/strings_eng.txt", "t;English\n");
    mRoots.write("data", "strings/strings_rus.txt", "t;Russian\n");
    start();
    event::regCallback(EVENT_LANGUAGE_CHANGED, onChange);
    const bool chosen = localization::setLanguage(1);
    // The chosen language is no longer supported, and the device reports 18, so the config itself
    // causes the second change.
    replaceMainConfig(languagesConfig("<key>english</key><true/>"));  // Russian goes: back to English
    event::unregCallback(EVENT_LANGUAGE_CHANGED, onChange);
    asking.clear();  // joins: the locks are free by now
    EXPECT_TRUE(chosen);
    EXPECT_EQ(answered, (std::vector<bool>{true, true}));
    // The new texts are already loaded when the change is announced, so each handler reads those
    // of the new language.
    EXPECT_EQ(seen, (std::vector<std::string>{"Russian", "English"}));
}

TEST_F(LocalizationTest, LanguageChangesAreCheckedAndEnglishStaysOn)
{
    // A config without English still leaves English supported.
    mRoots.write("data", "configs/config.plist", languagesConfig("<key>russian</key><true/>"));
    mRoots.write("data", "strings/strings_eng.txt", "t;English\n");
    zyr_test::LogCapture log;
    start();
    // Comes from applying the config, where the missing English entry reads as false.
    EXPECT_EQ(log.count("Trying to turn off default localization language!!!\n"), 1);
    EXPECT_EQ(localization::getLanguage(), 0);

    log.clear();
    localization::setLanguageSupported(0, false);
    EXPECT_TRUE(log.contains("Trying to turn off default localization language!!!\n"));
    EXPECT_TRUE(localization::isLanguageSupported(0));
    // 18 means no language and has no flag of its own, so the call is ignored.
    localization::setLanguageSupported(18, true);
    EXPECT_FALSE(localization::isLanguageSupported(18));

    gLanguageEvents = 0;
    EXPECT_FALSE(localization::setLanguage(2));
    EXPECT_TRUE(log.contains("Language 'german' is not supported!\n"));
    EXPECT_EQ(localization::getLanguage(), 0);
    EXPECT_TRUE(localization::setLanguage(0));  // already current: no event
    EXPECT_EQ(gLanguageEvents, 0);
    // 18 is accepted without a support check and counts as a change, hence the one event.
    EXPECT_TRUE(localization::setLanguage(18));
    EXPECT_EQ(gLanguageEvents, 1);
    // With no language the id is returned, not the default "x".
    EXPECT_STREQ(localization::getString("t", "x"), "t");
}

TEST_F(LocalizationTest, AMissingEnglishTableLeavesEveryLookupOnItsDefault)
{
    mRoots.write("data", "configs/config.plist", languagesConfig("<key>english</key><true/>"));
    zyr_test::LogCapture log;
    start();
    // Only the base file is reported when it cannot be read; the absent patch files are passed
    // over silently.
    EXPECT_EQ(log.count("Couldn't load strings table!\n"), 1);
    // A failed load does not undo the choice: the language is set, only its table is empty.
    EXPECT_EQ(localization::getLanguage(), 0);
    EXPECT_STREQ(localization::getString("t", "x"), "x");
}

TEST(LocalizationFormatTest, ATranslationIsAFormatOnlyWhenItConsumesTheSameArguments)
{
    struct Case
    {
        const char* format;
        const char* reference;
        bool match;
    };
    // Two texts match when their lists of argument kinds are equal. "%*d" takes a width and a
    // number, "i,i,", like "%d %d"; "%%" takes nothing; "%lld" gives "ll," against "l," for "%ld".
    // Texts with "%n", a position, an unknown or an unfinished conversion match nothing, while two
    // texts without conversions both give an empty list and match.
    const Case cases[] = {
        {"Free %d MB of %s", "Need %d MB on %s", true},
        {"%5.2f%%", "%f", true},
        {"%-8s|%x", "%s %d", true},
        {"%*d", "%d %d", true},
        {"%lld", "%ld", false},
        {"%s %d", "%d %s", false},
        {"%s", "%d", false},
        {"%d %n", "%d", false},
        {"%1$s", "%s", false},
        {"100%", "100", false},
        {"%q", "", false},
        {"plain", "text", true},
        {"%zu", "%zu", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localization::formatsMatch(c.format, c.reference), c.match) << c.format << " / " << c.reference;
}

// Adds nothing to the fixture; it gives the formatting tests that need an engine a suite name of
// their own.
class LocalizationFormatEngineTest : public LocalizationTest
{
};

TEST_F(LocalizationFormatEngineTest, FormattingFallsBackToTheDefaultForAMismatchedTranslation)
{
    mRoots.write("data", "configs/config.plist", languagesConfig("<key>english</key><true/>"));
    mRoots.write("data", "strings/strings_eng.txt", "space;Need %d MB on %s\nbad;Need %s MB\n");
    start();
    char out[64];
    // Both formats consume "i,s,", so the loaded text is used although its wording differs from
    // the default.
    EXPECT_GT(localization::formatString(out, sizeof(out), "space", "%d MB / %s", 12, "disk"), 0);
    EXPECT_STREQ(out, "Need 12 MB on disk");
    zyr_test::LogCapture log;
    // The loaded text wants a string where the call passes an int, "s," against "i,", so the
    // default format is used instead.
    localization::formatString(out, sizeof(out), "bad", "%d MB", 12);
    EXPECT_STREQ(out, "12 MB");
    EXPECT_EQ(log.count("[?]"), 1);
    localization::formatString(out, sizeof(out), "missing", "%d MB", 3);
    EXPECT_STREQ(out, "3 MB");
    // A size of 0 is refused before anything is written, so `out` keeps its earlier text.
    EXPECT_EQ(localization::formatString(out, 0, "space", "%d", 1), -1);
}
}  // namespace
