/*
 * Runs short Lua scripts against the localization functions and compares the text that each script
 * returns with an expected one. The fixture stores two small string tables, makes English current
 * and counts language change events in a global, which lets a test tell a real switch from a
 * request that changed nothing. Warnings are checked through the fixture's log and failed engine
 * checks through the assert capture. Some tests reach the engine directly as well, to set a
 * language before the script runs.
 */
#include "lua/LuaZyrEngineExport.h"

#include "common/localization/Localization.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "lua/LuaTestSupport.h"

#include <string>

namespace
{
// The event callback captures nothing, so its counter has to be reachable without the fixture.
// SetUp puts it back to 0 for each test.
int gLanguageEvents = 0;

// The engine with English current and its string table in the data storage.
class LuaLocalizationTest : public zyr_test::LuaFixture
{
protected:
    void SetUp() override
    {
        // The tables are stored before a language is chosen, and the callback is registered after
        // that, so the first choice of English is not counted. Asserts captured while the state is
        // created are dropped last, which leaves a test with its own.
        LuaFixture::SetUp();
        writeData("strings/strings_eng.txt", "greeting;Hello there\nfarewell;Good bye\n");
        writeData("strings/strings_rus.txt", "greeting;Privet\n");
        localization::setLanguage(localization::lEnglish, true);
        gLanguageEvents = 0;
        event::regCallback(EVENT_LANGUAGE_CHANGED, [](unsigned char, void*) { ++gLanguageEvents; });
        createState();
        mAsserts.clear();
    }

    zyr_test::AssertCapture mAsserts;
};

TEST_F(LuaLocalizationTest, LanguageConstantsAreGlobals)
{
    // The last named constant here is 14 but numLanguages is 18, because 15 to 17 are languages
    // without a constant. Scripts reach those by number or by name lookup, as with 17 for turkish
    // in the next test.
    EXPECT_EQ(eval("return table.concat({lEnglish, lRussian, lGerman, lFrench, lItalian, lSpanish, lPortuguese, "
                   "lJapanese, lKorean, lChineseSimplified, lMalaysian, lIndonesian, lCzech, lIran, lPolish, "
                   "numLanguages}, ' ')"),
              "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 18");
    // The last three languages have no names of their own.
    EXPECT_EQ(eval("return tostring(lThailand) .. tostring(lDutch) .. tostring(lTurkish)"), "nilnilnil");
}

TEST_F(LuaLocalizationTest, LanguageNamesAndIndices)
{
    // 18 is numLanguages and doubles as the answer for "no such language": the short form 'en', an
    // empty text and nil all give it. In the other direction 18 and -1 lie outside 0 to 17 and
    // give an empty name.
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"localization_getLanguageByName('turkish')", "17"},
        {"localization_getLanguageByName('english')", "0"},
        {"localization_getLanguageByName('chinese_simplified')", "9"},
        {"localization_getLanguageByName('en')", "18"},
        {"localization_getLanguageByName('')", "18"},
        {"localization_getLanguageByName(nil)", "18"},
        {"localization_getLanguageName(lGerman)", "german"},
        {"localization_getLanguageName(17)", "turkish"},
        {"localization_getLanguageName(18)", ""},
        {"localization_getLanguageName(-1)", ""},
        {"localization_isLanguageSupported(lEnglish)", "true"},
        {"localization_isLanguageSupported(lRussian)", "false"},
        {"localization_isLanguageSupported(numLanguages)", "false"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("return ") + c.expression), c.expected) << c.expression;
    // A language that is not a number is logged and read as English.
    EXPECT_EQ(eval("return localization_isLanguageSupported('russian')"), "true");
    // The true above is the answer for language 0, not for Russian, which the table shows as
    // unsupported. The log line is what tells a script's author that a name was passed where a
    // number belongs.
    EXPECT_EQ(mLog.count("function must return a number, actual return type is [string]\n"), 1);
}

TEST_F(LuaLocalizationTest, SwitchingLanguagesOnAndOff)
{
    // The event counts below start from English, so the test stops here if another language is
    // current.
    ASSERT_EQ(eval("return localization_getLanguage()"), "0");
    // English cannot be switched off.
    EXPECT_EQ(eval("localization_setLanguageSupported(lEnglish, false) "
                   "return localization_isLanguageSupported(lEnglish)"),
              "true");
    EXPECT_EQ(mLog.count("Trying to turn off default localization language!!!\n"), 1);

    // The current language again: true, and no event.
    EXPECT_EQ(eval("return localization_setLanguage(lEnglish, true)"), "true");
    EXPECT_EQ(gLanguageEvents, 0);

    // Russian has a string table in the storage, yet the switch is refused until the language is
    // switched on.
    EXPECT_EQ(eval("return localization_setLanguage(lRussian, true)"), "false");
    EXPECT_EQ(mLog.count("Language 'russian' is not supported!\n"), 1);
    EXPECT_EQ(eval("localization_setLanguageSupported(lRussian, true) "
                   "return tostring(localization_setLanguage(lRussian, true)) .. ' ' .. localization_getLanguage()"),
              "true 1");
    EXPECT_EQ(gLanguageEvents, 1);
    // No reload is asked for here: the switch alone is enough to change the texts.
    EXPECT_EQ(eval("return localization_getString('greeting', 'x')"), "Privet");
    // 99 is no language and the call with it passes without a script error. numLanguages can be
    // made current: it raises an event like a real language and reads back as 18.
    EXPECT_EQ(eval("localization_setLanguageSupported(99, true) return localization_setLanguage(numLanguages, false)"),
              "true");
    EXPECT_EQ(gLanguageEvents, 2);
    EXPECT_EQ(eval("return localization_getLanguage()"), "18");
}

TEST_F(LuaLocalizationTest, StringsAreLookedUpByIdOrAnswerTheDefault)
{
    // The log is cleared after the reload, so the record counts below belong to the lookups alone.
    ASSERT_EQ(eval("return localization_reloadStrings()"), "true");
    mLog.clear();
    EXPECT_EQ(eval("return localization_getString('greeting', 'fallback')"), "Hello there");
    EXPECT_EQ(mLog.records().size(), 0u);
    EXPECT_EQ(eval("return localization_getString('missing', 'fallback')"), "fallback");
    EXPECT_EQ(mLog.count("Couldn't get localization string 'missing'!!!\n"), 1);
    EXPECT_EQ(mLog.records().size(), 1u);
    // The default comes back as it was given, so nil stays nil and does not become an empty text.
    EXPECT_EQ(eval("return localization_getString('missing', nil)"), "nil");

    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"localization_hasString('farewell')", "true"},
        {"localization_hasString('missing')", "false"},
        {"localization_hasString('')", "false"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("return ") + c.expression), c.expected) << c.expression;

    // With no language a text is its id.
    EXPECT_EQ(eval("localization_setLanguage(numLanguages, false) return localization_getString('greeting', 'x')"),
              "greeting");
}

TEST_F(LuaLocalizationTest, ResolveNameReplacesEveryPlaceholder)
{
    // 56 letters and the 8 of "_lng.png" make one character more than the 63 that fit. The final g
    // is lost, but the placeholder before it is whole and still gets replaced.
    const std::string tooLong = std::string(56, 'a') + "_lng.png";  // 64 characters
    const struct
    {
        int language;
        std::string name;
        std::string expected;
    } cases[] = {
        {1, "ui/banner_lng.png", "ui/banner_rus.png"},
        {1, "_lng/title_lng.png", "_rus/title_rus.png"},
        {1, "_lng_lng", "_rus_rus"},
        {1, "plain.png", "plain.png"},
        {0, "ui/banner_lng.png", "ui/banner_eng.png"},
        {17, "x_lng", "x_tur"},
        {18, "ui/banner_lng.png", "ui/banner_lng.png"},
        // Cut to 63 characters, then resolved.
        {1, tooLong, std::string(56, 'a') + "_rus.pn"},
    };
    for (const auto& c : cases)
    {
        // A row's language is switched on before it is made current, and the capture is emptied so
        // that the count below belongs to this row.
        localization::setLanguageSupported(c.language, true);
        localization::setLanguage(c.language, false);
        mAsserts.clear();
        EXPECT_EQ(eval("return localization_resolveName('" + c.name + "')"), c.expected) << c.name;
        EXPECT_EQ(mAsserts.count(), c.name.size() > 63 ? 1u : 0u) << c.name;
    }
    // The too long name is the last row, so its assert is still in the capture. A row added after
    // it would empty the capture and break this check.
    EXPECT_EQ(mAsserts.countExpression("!*p"), 1);

    // nil is reported and gives an empty text.
    mLog.clear();
    EXPECT_EQ(eval("return localization_resolveName(nil)"), "");
    EXPECT_EQ(mAsserts.countExpression("v"), 1);
    EXPECT_EQ(mLog.count("function must return a const char*, actual return type is [nil]\n"), 1);
}
}  // namespace
