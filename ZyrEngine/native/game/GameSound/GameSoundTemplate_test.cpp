/*
 * Runs the template registry, the plist loading and the sounds made by templates against the
 * engine that the base fixture provides, and judges them by return values, counts and exact log
 * lines. Most tests feed a "sounds" fragment, sometimes with a groups fragment, to loadSounds,
 * look templates up by name and then create, play or preload through them. Registry, templates,
 * groups, mute flag and log are process-wide state, so the log is cleared before a line is counted
 * where an earlier call could have written it too. A created sound carries a reference that the
 * test must release, and a moved view or a started sound needs a frame before it is measured.
 */
#include "game/GameSound/GameSoundTemplate.h"

#include "game/GameSound/GameSoundContainerTemplate.h"
#include "game/GameSound/GameSoundTestFixture.h"
#include "game/GameSound/random/GameSoundRandom.h"
#include "math/Random.h"
#include "media/sound/SoundBuffer.h"

#include <string>
#include <tuple>
#include <vector>

namespace
{
// A template kind of the tests' own; its type name is given at creation, so
// that one can also name a type nobody registered.
class OddTemplate : public GameSoundTemplate
{
public:
    // The type name is kept as a bare pointer, so it must outlive the template; the makers below
    // pass string literals.
    OddTemplate(const char* name, const char* typeName) : GameSoundTemplate(name), mTypeName(typeName) {}
    const char* getTypeName() const override { return mTypeName; }
    GameSound* createInstance(const Vec2*) override { return nullptr; }
    bool preload(bool) override { return false; }
    // The plist value itself decides the outcome: an item with the key "odd" and the value true
    // loads.
    bool load(plist::Elem element) override { return plist::getBool(element, false); }

private:
    const char* mTypeName;
};

GameSoundTemplate* makeOdd(const char* name)
{
    return new OddTemplate(name, "odd");
}
GameSoundTemplate* makeStray(const char* name)
{
    // "stray" is reported as the type although no test registers it. Removal finds the destroyer
    // through the reported type name, not through the name used at creation, so such a template
    // has none.
    return new OddTemplate(name, "stray");
}
GameSoundTemplate* makeNothing(const char*)
{
    return nullptr;
}
void destroyOdd(GameSoundTemplate* templ)
{
    // Deleting through the base pointer is correct because GameSoundTemplate has a virtual
    // destructor.
    delete templ;
}

using Wanted = std::tuple<int32_t, std::string, std::string, int32_t>;
// A global, because WantLoadedFunction is a plain function pointer and carries no context to a
// recorder. The entries hold std::string copies, so they stay valid after the caller's pointers
// are gone.
std::vector<Wanted> gWanted;
void recordWanted(int32_t type, const char* name, const char* directory, int32_t storage)
{
    gWanted.emplace_back(type, name, directory, storage);
}

std::vector<uint32_t> gRandom;
size_t gNextRandom = 0;
uint32_t pinnedRandom()
{
    // The values are handed out in order and start over at the end. gRandom must be filled before
    // this source is installed, since an empty list would mean a modulo by zero.
    return gRandom[gNextRandom++ % gRandom.size()];
}

class GameSoundTemplateTest : public zyr_test::GameSoundTest
{
protected:
    void SetUp() override
    {
        GameSoundTest::SetUp();
        gWanted.clear();
    }

    void TearDown() override
    {
        // Both hooks are global function pointers into this file. They are taken out before the
        // base teardown so that neither the engine's stop nor the next test can call them.
        GameSoundTemplate::setWantLoadedFunction(nullptr);
        math::setRandomSource(nullptr);
        GameSoundTest::TearDown();
    }

    int errors(const std::string& line) const { return zyr_test::countAtLevel(mLog, "[!!!ERROR!!!]", line); }

    // An empty string stands for a sound without a source, which is how a child made from a
    // missing file shows up in the sequence test.
    static const char* bufferOf(GameSound* sound)
    {
        SoundSourceOpenAL* source = sourceOf(sound);
        return source ? source->getBuffer()->getName() : "";
    }
};

TEST_F(GameSoundTemplateTest, TheEngineTypesAreRegisteredAndRefusalsAreLogged)
{
    EXPECT_EQ(GameSoundTemplate::getNumTypes(), 3u);
    struct Case
    {
        const char* name;
        GameSoundTemplate::Creator creator;
        GameSoundTemplate::Destroyer destroyer;
        const char* line;
    };
    // The first four rows spoil one argument each of an otherwise valid call. The last two use
    // valid arguments with a name that the engine's start has already taken.
    const Case cases[] = {
        {nullptr, makeOdd, destroyOdd, "Couldn't reg Game Sound Template! Invalid params!\n"},
        {"", makeOdd, destroyOdd, "Couldn't reg Game Sound Template! Invalid params!\n"},
        {"odd", nullptr, destroyOdd, "Couldn't reg Game Sound Template! Invalid params!\n"},
        {"odd", makeOdd, nullptr, "Couldn't reg Game Sound Template! Invalid params!\n"},
        {"single", makeOdd, destroyOdd, "Couldn't reg Game Sound Template 'single'! This type already registered!\n"},
        {"random", makeOdd, destroyOdd, "Couldn't reg Game Sound Template 'random'! This type already registered!\n"},
    };
    for (const Case& c : cases)
    {
        // Four rows expect the same line, so without clearing, the count of one would fail from
        // the second row on.
        mLog.clear();
        EXPECT_FALSE(GameSoundTemplate::reg(c.name, c.creator, c.destroyer));
        EXPECT_EQ(errors(c.line), 1) << c.line;
    }
    // Thirteen more types, kind3 to kind15, join the three of the engine and reach the limit of
    // 16. That all thirteen fit also shows that the six refused calls above took no slot.
    for (int i = 3; i < 16; ++i)
        ASSERT_TRUE(GameSoundTemplate::reg(("kind" + std::to_string(i)).c_str(), makeOdd, destroyOdd));
    mLog.clear();
    EXPECT_FALSE(GameSoundTemplate::reg("kind16", makeOdd, destroyOdd));
    EXPECT_EQ(errors("Couldn't reg Game Sound Template 'kind16'! Limit reached: '16'!\n"), 1);
    EXPECT_EQ(GameSoundTemplate::getNumTypes(), 16u);
}

TEST_F(GameSoundTemplateTest, CreateRefusesBadArgumentsUnknownTypesTakenNamesAndEmptyCreators)
{
    // Two preparations for the table: a registered type whose creator returns null, and a template
    // that occupies the name "click". The name is then refused for type "random" too, so names are
    // unique across types, not per type.
    GameSoundTemplate::reg("nothing", makeNothing, destroyOdd);
    ASSERT_NE(GameSoundTemplate::create("single", "click"), nullptr);
    struct Case
    {
        const char* type;
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {nullptr, "a", "Couldn't create Game Sound Template! Invalid params!\n"},
        {"", "a", "Couldn't create Game Sound Template! Invalid params!\n"},
        {"single", nullptr, "Couldn't create Game Sound Template! Invalid params!\n"},
        {"single", "", "Couldn't create Game Sound Template! Invalid params!\n"},
        {"loud", "a", "Couldn't create Game Sound Template with type 'loud'! Type was not registered!\n"},
        {"random", "click", "Couldn't create Game Sound Template with name 'click' because it's already exists!\n"},
        {"nothing", "a", "Couldn't create Game Sound Template with name 'a'. Wrong creator for type 'nothing'!\n"},
    };
    for (const Case& c : cases)
    {
        mLog.clear();
        EXPECT_EQ(GameSoundTemplate::create(c.type, c.name), nullptr);
        EXPECT_EQ(errors(c.line), 1) << c.line;
    }
    // Only "click" remains, still of type "single": none of the refused calls left a half-made
    // entry or replaced the old one.
    EXPECT_EQ(GameSoundTemplate::getNumTemplates(), 1u);
    EXPECT_STREQ(GameSoundTemplate::get("click")->getTypeName(), "single");
    // A mere beginning of a stored name must not match, and a null name is answered with null
    // instead of being compared.
    EXPECT_EQ(GameSoundTemplate::get("clic"), nullptr);
    EXPECT_EQ(GameSoundTemplate::get(nullptr), nullptr);
}

TEST_F(GameSoundTemplateTest, TheListIsSortedHoldsAHundredAndTwentyEightAndRemovesByName)
{
    // Names are created from t127 down to t000, so each new one belongs in front of all the
    // others, against the order of creation. The three-digit padding makes the alphabetical order
    // equal the numeric one.
    for (int i = 127; i >= 0; --i)
    {
        char name[8];
        // The same small buffer is rewritten on each round, so the lookups below only work because
        // a template keeps its own copy of its name.
        snprintf(name, sizeof(name), "t%03d", i);
        ASSERT_NE(GameSoundTemplate::create("single", name), nullptr);
    }
    mLog.clear();
    EXPECT_EQ(GameSoundTemplate::create("single", "extra"), nullptr);
    // A full list is logged at the "[?]" level, unlike the other refusals of create, so the errors
    // helper would not find this line.
    EXPECT_EQ(zyr_test::countAtLevel(mLog, "[?]",
                                     "Couldn't create Game Sound Template with name 'extra'. Limit reached: '128'!\n"),
              1);
    EXPECT_EQ(GameSoundTemplate::get("extra"), nullptr);
    // Both ends and the middle of the sorted list are looked up, the places where a search that
    // relies on the order goes wrong first.
    for (int i : {0, 63, 127})
    {
        char name[8];
        snprintf(name, sizeof(name), "t%03d", i);
        ASSERT_NE(GameSoundTemplate::get(name), nullptr) << name;
    }

    // Both neighbours must still be found after the removal, which shows that the gap was closed
    // without losing an entry or breaking the order.
    GameSoundTemplate::remove("t064");
    EXPECT_EQ(GameSoundTemplate::get("t064"), nullptr);
    EXPECT_NE(GameSoundTemplate::get("t065"), nullptr);
    EXPECT_NE(GameSoundTemplate::get("t063"), nullptr);
    mLog.clear();
    GameSoundTemplate::remove("t064");
    EXPECT_EQ(errors("Couldn't remove Game Sound Template with name 't064'. Not found!\n"), 1);
    GameSoundTemplate::removeAll();
    EXPECT_EQ(GameSoundTemplate::getNumTemplates(), 0u);
}

TEST_F(GameSoundTemplateTest, ATemplateWhoseTypeIsNotRegisteredLeavesTheListUndestroyed)
{
    GameSoundTemplate::reg("stray-maker", makeStray, destroyOdd);
    // The pointers are kept because the list will drop both templates without destroying them.
    // After that, get can no longer reach them, and the test has to delete them itself.
    GameSoundTemplate* stray = GameSoundTemplate::create("stray-maker", "lost");
    GameSoundTemplate* other = GameSoundTemplate::create("stray-maker", "gone");
    ASSERT_NE(stray, nullptr);
    mLog.clear();
    GameSoundTemplate::remove("lost");
    EXPECT_EQ(errors("Couldn't remove Game Sound Template with name 'lost'. It's not registered!\n"), 1);
    EXPECT_EQ(GameSoundTemplate::get("lost"), nullptr);
    // removeAll treats a template without a known destroyer as remove does: it logs the error,
    // drops the entry and leaves the object alive.
    GameSoundTemplate::removeAll();
    EXPECT_EQ(errors("Couldn't remove Game Sound Template with name 'gone'. It's not registered!\n"), 1);
    delete stray;
    delete other;

    // A destroyer is given a template of another class, or none.
    zyr_test::AssertCapture asserts;
    // This template is made directly and never enters the list. Each wrong destroyer must assert
    // and leave it alone: it is passed on to the next call and deleted at the end, so a destroyer
    // that freed it would cause a use after free.
    GameSoundTemplate* odd = makeOdd("odd");
    GameSoundSingleTemplate::destroyer(odd);
    GameSoundRandomTemplate::destroyer(odd);
    // A dynamic_cast of null gives null, so a missing template trips the same assertion as one of
    // the wrong class.
    GameSoundSequenceTemplate::destroyer(nullptr);
    EXPECT_EQ(asserts.countExpression("dynamic_cast<GameSoundSingleTemplate*>(templ) != NULL"), 1);
    EXPECT_EQ(asserts.countExpression("dynamic_cast<GameSoundRandomTemplate*>(templ) != NULL"), 1);
    EXPECT_EQ(asserts.countExpression("dynamic_cast<GameSoundSequenceTemplate*>(templ) != NULL"), 1);
    delete odd;
}

TEST_F(GameSoundTemplateTest, AnItemBecomesTheFirstRegisteredTypeAmongItsKeysThatMakesATemplate)
{
    // The order matters: "broken" comes before "odd" and is therefore tried first for the item
    // "later". Its creator returns null, and the search goes on to "odd" instead of giving the
    // item up.
    GameSoundTemplate::reg("broken", makeNothing, destroyOdd);
    GameSoundTemplate::reg("odd", makeOdd, destroyOdd);
    // Registration order decides, not the order of keys in the item: "both" lists "random" first
    // but becomes a "single". An item without any type key, or one that is no dictionary, is
    // skipped, and the call still answers true because the dictionary itself was there.
    EXPECT_TRUE(loadSounds("<key>both</key><dict><key>random</key><array><string>tock</string></array>"
                           "<key>single</key><string>click</string></dict>"
                           "<key>later</key><dict><key>odd</key><true/><key>broken</key><true/></dict>"
                           "<key>volumeOnly</key><dict><key>volume</key><integer>50</integer></dict>"
                           "<key>notADict</key><string>click</string>"));
    EXPECT_STREQ(GameSoundTemplate::get("both")->getTypeName(), "single");
    EXPECT_STREQ(GameSoundTemplate::get("later")->getTypeName(), "odd");
    EXPECT_EQ(GameSoundTemplate::get("volumeOnly"), nullptr);
    EXPECT_EQ(GameSoundTemplate::get("notADict"), nullptr);
    // The unknown-type line keeps its doubled ending.
    EXPECT_EQ(errors("Couldn't load Game Sound Template from plist! Unknown template type: 'volumeOnly'!\n!\n"), 1);
    EXPECT_EQ(errors("Couldn't load Game Sound Template from plist! Unknown template type: 'notADict'!\n!\n"), 1);
    EXPECT_EQ(GameSoundTemplate::getNumTemplates(), 2u);
    EXPECT_FALSE(GameSoundTemplate::loadAll(plist::Elem()));
}

TEST_F(GameSoundTemplateTest, AFailingLoadRemovesTheTemplateAgain)
{
    // Four ways to fail: an empty file name, a dictionary without "name", a "random" that is no
    // array, and an array without a usable string. Each template is created first, fails in load
    // and must then be removed, or its name would stay taken.
    EXPECT_TRUE(
        loadSounds("<key>empty</key><dict><key>single</key><string></string></dict>"
                   "<key>noName</key><dict><key>single</key><dict><key>file</key><string>a</string></dict></dict>"
                   "<key>notList</key><dict><key>random</key><string>click</string></dict>"
                   "<key>blanks</key><dict><key>sequence</key><array><string></string><integer>4</integer>"
                   "</array></dict>"));
    EXPECT_EQ(GameSoundTemplate::getNumTemplates(), 0u);
    for (const char* name : {"empty", "noName", "notList", "blanks"})
    {
        EXPECT_EQ(errors("Couldn't load Game Sound Template with name '" + std::string(name) + "' from plist!\n"), 1);
        // Each item leaves two errors. The failed load is reported first, and as no other type key
        // is left to try, the item also ends as one of unknown type.
        EXPECT_EQ(errors("Couldn't load Game Sound Template from plist! Unknown template type: '" + std::string(name) +
                         "'!\n!\n"),
                  1);
    }
    // Both lines come from "blanks", one for the empty string and one for the integer 4. "notList"
    // adds none, since it has no entries to look at.
    EXPECT_EQ(errors("Invalid sound in container set detected!\n"), 2);
}

TEST_F(GameSoundTemplateTest, ASingleTemplatesSoundNameComesInThreeForms)
{
    const std::string longName(70, 'x');
    // The name may be a string, the first string of an array ("tock", while "x" is ignored) or the
    // "name" entry of a dictionary. A name that is too long is cut, not refused: of 70 characters,
    // 63 remain.
    EXPECT_TRUE(loadSounds("<key>a</key><dict><key>single</key><string>click</string></dict>"
                           "<key>b</key><dict><key>single</key><array><string>tock</string><string>x</string></array>"
                           "</dict>"
                           "<key>c</key><dict><key>single</key><dict><key>name</key><string>tone</string></dict></dict>"
                           "<key>d</key><dict><key>single</key><string>" +
                           longName + "</string></dict>"));
    const std::pair<const char*, std::string> expected[] = {
        {"a", "click"}, {"b", "tock"}, {"c", "tone"}, {"d", longName.substr(0, 63)}};
    for (const auto& [name, sound] : expected)
    {
        auto* single = dynamic_cast<GameSoundSingleTemplate*>(GameSoundTemplate::get(name));
        ASSERT_NE(single, nullptr) << name;
        EXPECT_EQ(single->getSoundName(), sound);
    }
}

TEST_F(GameSoundTemplateTest, VolumeAndSpeedPercentagesAreScaledAndClampedAndUnknownGroupsAreNone)
{
    EXPECT_TRUE(
        loadSounds("<key>plain</key><dict><key>single</key><string>tone</string></dict>"
                   "<key>loud</key><dict><key>single</key><string>tone</string><key>volume</key><integer>150</integer>"
                   "<key>speed</key><integer>10</integer></dict>"
                   "<key>soft</key><dict><key>single</key><string>tone</string><key>volume</key><integer>40</integer>"
                   "<key>speed</key><integer>300</integer><key>group</key><string>shots</string></dict>"
                   "<key>under</key><dict><key>single</key><string>tone</string><key>volume</key><integer>-20</integer>"
                   "<key>speed</key><integer>120</integer><key>group</key><string>nobody</string></dict>",
                   "<key>shots</key><dict/>"));
    struct Case
    {
        const char* name;
        float volume;
        float speed;
        bool grouped;
    };
    // The percentages are divided by 100 and then limited, volume to 0..1 and speed to 0.5..2. So
    // volume 150 gives 1.0 and -20 gives 0.0, while speed 10 gives 0.5 and 300 gives 2.0. Values
    // in range pass through, as 40 to 0.4 and 120 to 1.2, and missing keys leave 1.0.
    const Case cases[] = {
        {"plain", 1.0f, 1.0f, false},
        {"loud", 1.0f, 0.5f, false},
        {"soft", 0.4f, 2.0f, true},
        {"under", 0.0f, 1.2f, false},
    };
    for (const Case& c : cases)
    {
        const GameSoundTemplate* t = GameSoundTemplate::get(c.name);
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_FLOAT_EQ(t->getVolume(), c.volume) << c.name;
        EXPECT_FLOAT_EQ(t->getSpeed(), c.speed) << c.name;
        EXPECT_EQ(t->getGroup(), c.grouped ? GameSoundGroup::find("shots") : nullptr) << c.name;
    }

    // An instance gets its template's settings; the source plays them.
    GameSoundTemplate::setLoop(GameSoundTemplate::get("soft"), true);
    const Vec2 at(10, 0);
    // With the listener at the sound's own position, distance takes nothing off, and the gain read
    // below is the template's 0.4 alone.
    moveView(at);  // the listener: a full level
    frame();
    GameSound* sound = GameSound::create("soft", &at);
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->isLooping());
    EXPECT_TRUE(sourceOf(sound)->isLooping());
    EXPECT_EQ(sound->getGroup(), GameSoundGroup::find("shots"));
    EXPECT_EQ(sound->getPosition(), at);
    EXPECT_EQ(sound->getState(), GameSound::sInitial);
    GameSound::play(sound);
    frame();
    EXPECT_FLOAT_EQ(gain(sound), 0.4f);
    EXPECT_FLOAT_EQ(pitch(sound), 2.0f);
    sound->release();
}

TEST_F(GameSoundTemplateTest, ARandomTemplateMakesASoundOfAFileOrOfATemplateWithItsOwnSettingsOnTop)
{
    EXPECT_TRUE(loadSounds("<key>b</key><dict><key>single</key><string>tock</string><key>volume</key>"
                           "<integer>50</integer><key>speed</key><integer>150</integer></dict>"
                           "<key>r</key><dict><key>random</key><array><string>click</string><string>b</string>"
                           "<string>tone</string></array><key>volume</key><integer>80</integer>"
                           "<key>group</key><string>g</string></dict>",
                           "<key>g</key><dict/>"));
    // Each creation draws one number, used as an index into the list: 0 is the file "click", 1 the
    // template "b", which plays "tock", and 2 the file "tone".
    gRandom = {0, 1, 2};
    math::setRandomSource(pinnedRandom);
    const char* expected[] = {"click", "tock", "tone"};
    for (const char* file : expected)
    {
        GameSound* sound = GameSound::create("r", nullptr);
        ASSERT_NE(sound, nullptr);
        // The caller gets the chosen sound itself, not a container around it.
        ASSERT_NE(dynamic_cast<GameSoundSingle*>(sound), nullptr);
        EXPECT_STREQ(bufferOf(sound), file);
        // The volume of "r" replaces that of the child: "b" has 0.5, yet the result is 0.8 and not
        // the product 0.4.
        EXPECT_FLOAT_EQ(sound->getVolume(), 0.8f);
        // "r" names no speed, and its default of 1.0 does not wipe out the 1.5 that "b" gave to
        // the sound.
        EXPECT_FLOAT_EQ(sound->getSpeed(), std::string(file) == "tock" ? 1.5f : 1.0f);
        EXPECT_EQ(sound->getGroup(), GameSoundGroup::find("g"));
        sound->release();
    }
    EXPECT_EQ(GameSoundGroup::find("g")->getNumSounds(), 0u);

    // A position reaches the child of either kind.
    const Vec2 at(5, 6);
    // Starting again at 0 makes the two rounds pick "click" and then "b", one child made from a
    // file and one made by a template.
    gNextRandom = 0;
    for (int i = 0; i < 2; ++i)
    {
        GameSound* sound = GameSound::create("r", &at);
        EXPECT_TRUE(sound->test(GameSound::fPositioned));
        EXPECT_EQ(sound->getPosition(), at);
        sound->release();
    }
}

TEST_F(GameSoundTemplateTest, ASequenceTemplateKeepsItsFirstFourChildrenAndGivesThemItsSettings)
{
    EXPECT_TRUE(loadSounds("<key>s</key><dict><key>sequence</key><array><string>click</string><string>tock</string>"
                           "<string>missing.wav</string><string>click</string><string>tock</string>"
                           "<string>tone</string></array><key>volume</key><integer>40</integer></dict>"
                           "<key>m</key><dict><key>sequence</key><array><string>t1</string><string>t2</string></array>"
                           "</dict>"
                           "<key>t1</key><dict><key>single</key><string>tone</string><key>speed</key>"
                           "<integer>200</integer></dict>"
                           "<key>t2</key><dict><key>single</key><string>tone</string><key>group</key>"
                           "<string>close</string></dict>",
                           "<key>close</key><dict><key>max_dist</key><integer>1</integer></dict>"));
    auto* sequence = dynamic_cast<GameSoundSequence*>(GameSound::create("s", nullptr));
    ASSERT_NE(sequence, nullptr);
    // Six names are listed, but only the first four become children. The missing file counts as
    // one of them and is not replaced by the fifth name.
    ASSERT_EQ(sequence->getNumChildren(), 4u);
    const char* files[] = {"click", "tock", "", "click"};  // a missing file still makes a (silent) child
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(bufferOf(sequence->getChild(i)), files[i]);
        EXPECT_FLOAT_EQ(sequence->getChild(i)->getVolume(), 0.4f);
        EXPECT_EQ(sequence->getChild(i)->getRefCount(), 1) << i;
    }
    // The 0.4 was passed down to the children; the sequence itself stays at 1.0.
    EXPECT_FLOAT_EQ(sequence->getVolume(), 1.0f);
    sequence->release();

    // Children that a template does not make (here: out of its group's reach) are left out.
    moveView(Vec2());
    frame();
    // The group "close" reaches 1 unit and the sound would be 50 units from the listener, so "t2"
    // makes nothing. "t1" has no group and becomes the only child.
    const Vec2 away(50, 0);
    auto* made = dynamic_cast<GameSoundSequence*>(GameSound::create("m", &away));
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->getNumChildren(), 1u);
    EXPECT_FLOAT_EQ(made->getChild(0)->getSpeed(), 2.0f);
    made->release();
}

TEST_F(GameSoundTemplateTest, AContainerTakesSixteenNames)
{
    std::string names;
    for (int i = 0; i < 17; ++i)
        names += "<string>n" + std::to_string(i) + "</string>";
    EXPECT_TRUE(loadSounds("<key>r</key><dict><key>random</key><array>" + names + "</array></dict>"));
    auto* container = dynamic_cast<GameSoundContainerTemplate*>(GameSoundTemplate::get("r"));
    ASSERT_NE(container, nullptr);
    // The names n0 to n15 are kept and n16 is dropped with a warning, while the template still
    // loads. This limit is on stored names and is larger than the four children that a sequence
    // makes.
    ASSERT_EQ(container->getNumNames(), 16u);
    EXPECT_STREQ(container->getChildName(15), "n15");
    EXPECT_EQ(
        zyr_test::countAtLevel(mLog, "[?]", "Game Sound Template 'r' holds at most 16 sounds, 'n16' is dropped!\n"), 1);
}

TEST_F(GameSoundTemplateTest, AChildThatHoldsItsContainerOrNestsTooDeepIsLeftOut)
{
    // The sequence "top" holds the child under test, then the sound file
    // "click", which it keeps playing.
    struct Case
    {
        const char* label;
        const char* templates;  // beside "top" and its first child "c"
        bool refused;
    };
    // The limit of four containers includes "top". With c, d and e below it there are exactly
    // four, which is allowed; adding f makes five, and "c" is refused. In the cycle of two, "top"
    // is not part of the loop, so looking for "top" alone would not end the descent.
    const Case cases[] = {
        {"itself", "<key>c</key><dict><key>sequence</key><array><string>top</string></array></dict>", true},
        {"a cycle of two",
         "<key>c</key><dict><key>random</key><array><string>d</string></array></dict>"
         "<key>d</key><dict><key>sequence</key><array><string>c</string></array></dict>",
         true},
        {"four containers below",
         "<key>c</key><dict><key>sequence</key><array><string>d</string></array></dict>"
         "<key>d</key><dict><key>sequence</key><array><string>e</string></array></dict>"
         "<key>e</key><dict><key>sequence</key><array><string>f</string></array></dict>"
         "<key>f</key><dict><key>sequence</key><array><string>click</string></array></dict>",
         true},
        {"three containers below",
         "<key>c</key><dict><key>sequence</key><array><string>d</string></array></dict>"
         "<key>d</key><dict><key>random</key><array><string>e</string></array></dict>"
         "<key>e</key><dict><key>sequence</key><array><string>click</string></array></dict>",
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The cases reuse the names "top" and "c", which would be refused as taken if the
        // templates of the previous case were still listed.
        GameSoundTemplate::removeAll();
        mLog.clear();
        ASSERT_TRUE(loadSounds(std::string("<key>top</key><dict><key>sequence</key><array><string>c</string>"
                                           "<string>click</string></array></dict>") +
                               c.templates));
        auto* made = dynamic_cast<GameSoundSequence*>(GameSound::create("top", nullptr));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->getNumChildren(), c.refused ? 1u : 2u);
        made->release();
        // Preloading applies the same check as creating: a child that is left out makes the whole
        // preload fail.
        EXPECT_EQ(GameSoundTemplate::preloadByName("top", false), !c.refused);
        const std::string warning =
            "Game Sound Template 'top': 'c' contains it or nests deeper than 4 containers; it is left out\n";
        // The log covers both the creation and the preload of this case, and still the warning may
        // appear only once.
        EXPECT_EQ(zyr_test::countAtLevel(mLog, "[?]", warning), c.refused ? 1 : 0);
    }
}

TEST_F(GameSoundTemplateTest, WhileMutedNoTemplateMakesAnInstance)
{
    EXPECT_TRUE(loadSounds("<key>a</key><dict><key>single</key><string>click</string></dict>"
                           "<key>r</key><dict><key>random</key><array><string>click</string></array></dict>"
                           "<key>s</key><dict><key>sequence</key><array><string>click</string></array></dict>"));
    GameSound::mute();
    EXPECT_TRUE(GameSound::isMute());
    for (const char* name : {"a", "r", "s"})
        EXPECT_EQ(GameSound::create(name, nullptr), nullptr) << name;
    EXPECT_FALSE(GameSound::playByName("a", nullptr));
    EXPECT_EQ(GameSound::getNumActive(), 0u);

    GameSound::unmute();
    EXPECT_TRUE(GameSound::playByName("a", nullptr));
    ASSERT_EQ(GameSound::getNumActive(), 1u);
    EXPECT_EQ(GameSound::getActive(0)->getRefCount(), 1);  // the list's alone
    EXPECT_FALSE(GameSound::playByName("nope", nullptr));
    EXPECT_EQ(GameSound::create("nope", nullptr), nullptr);
    // A sound started by name has no owner but the active list. It has to leave the list by itself
    // when it ends, and exactly one announcement follows.
    ASSERT_TRUE(framesUntil([] { return GameSound::getNumActive() == 0; }));
    EXPECT_EQ(gAnnounced.size(), 1u);
}

TEST_F(GameSoundTemplateTest, AGroupsDelayAndLimitMakeItsTemplatesRefuseNewInstances)
{
    EXPECT_TRUE(loadSounds("<key>shot</key><dict><key>single</key><string>tone</string><key>group</key>"
                           "<string>g</string></dict>"
                           "<key>near</key><dict><key>single</key><string>tone</string><key>group</key>"
                           "<string>far</string></dict>",
                           "<key>g</key><dict><key>delayMs</key><integer>250</integer><key>max_sounds</key>"
                           "<integer>2</integer></dict>"
                           "<key>far</key><dict><key>max_dist</key><integer>100</integer></dict>"));
    GameSound* first = GameSound::create("shot", nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GameSound::create("shot", nullptr), nullptr);
    // Twelve frames of 0.02 s make 0.24 s, just short of the 250 ms delay; the thirteenth makes
    // 0.26 s. The refused attempts in between do not restart the delay, or the creation after it
    // would fail.
    for (int i = 0; i < 12; ++i)
        frame(0.02f);
    EXPECT_EQ(GameSound::create("shot", nullptr), nullptr);  // 0.24 s
    frame(0.02f);
    GameSound* second = GameSound::create("shot", nullptr);
    ASSERT_NE(second, nullptr);
    // Another 0.26 s rules the delay out, so only the limit of two sounds can refuse the next one.
    // Releasing "first" frees its place at once, without a frame in between.
    for (int i = 0; i < 13; ++i)
        frame(0.02f);
    EXPECT_EQ(GameSound::create("shot", nullptr), nullptr);  // two in the group
    first->release();
    GameSound* third = GameSound::create("shot", nullptr);
    EXPECT_NE(third, nullptr);
    second->release();
    third->release();

    // Out of reach of the listener.
    moveView(Vec2());
    frame();
    // The first point is exactly 100 away (60 and 80 give 100), so the maximum distance is still
    // within reach. The second is about 100.8 away and is refused.
    const Vec2 close(60, 80), away(60, 81);
    GameSound* heard = GameSound::create("near", &close);
    EXPECT_NE(heard, nullptr);
    EXPECT_EQ(GameSound::create("near", &away), nullptr);
    heard->release();
}

TEST_F(GameSoundTemplateTest, PreloadingFillsTheBufferNowOrOnlyRegistersTheSoundForLater)
{
    EXPECT_TRUE(loadSounds("<key>c</key><dict><key>single</key><string>click</string></dict>"
                           "<key>t</key><dict><key>single</key><string>tock</string></dict>"
                           "<key>lost</key><dict><key>single</key><string>missing</string></dict>"
                           "<key>r</key><dict><key>random</key><array><string>t</string><string>hum</string></array>"
                           "</dict>"
                           "<key>bad</key><dict><key>random</key><array><string>c</string><string>missing</string>"
                           "<string>tone</string></array></dict>"));
    EXPECT_TRUE(GameSoundTemplate::preloadByName("c", false));
    SoundBuffer* buffer = SoundManager::get()->findBuffer("click");
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(buffer->test(SoundBuffer::fPreloaded));
    EXPECT_FALSE(GameSoundTemplate::preloadByName("lost", false));
    EXPECT_FALSE(GameSoundTemplate::preloadByName("nope", false));
    // Every child is tried; one failure fails the whole.
    EXPECT_FALSE(GameSoundTemplate::preloadByName("bad", false));
    // "tone" stands after the missing file in the list, so its buffer exists only if the loop went
    // on past the failure.
    EXPECT_NE(SoundManager::get()->findBuffer("tone"), nullptr);

    // Deferred: nothing is loaded, the resource loader is told; without one
    // the preload is refused.
    GameSoundTemplate::setWantLoadedFunction(nullptr);
    mLog.clear();
    EXPECT_FALSE(GameSoundTemplate::preloadByName("t", true));
    EXPECT_EQ(zyr_test::countAtLevel(mLog, "[?]", "Couldn't register sound 'tock' for loading: no resource loader!\n"),
              1);
    GameSoundTemplate::setWantLoadedFunction(recordWanted);
    EXPECT_TRUE(GameSoundTemplate::preloadByName("t", true));
    EXPECT_TRUE(GameSoundTemplate::preloadByName("r", true));
    EXPECT_TRUE(GameSoundTemplate::preloadByName("lost", true));
    // "t" and "r" both ask for "tock", and both requests are passed on without removing the
    // duplicate. "lost" succeeds here although its file is missing, because a deferred preload
    // only registers the name and does not open the file.
    EXPECT_EQ(gWanted,
              (std::vector<Wanted>{{2, "tock", "", 0}, {2, "tock", "", 0}, {2, "hum", "", 0}, {2, "missing", "", 0}}));
    EXPECT_EQ(SoundManager::get()->findBuffer("tock"), nullptr);
    EXPECT_EQ(SoundManager::get()->findBuffer("hum"), nullptr);
}

TEST_F(GameSoundTemplateTest, TheModuleStopEmptiesEverythingAndANewRunStartsClean)
{
    EXPECT_TRUE(loadSounds("<key>a</key><dict><key>single</key><string>tone</string><key>group</key>"
                           "<string>g</string></dict>",
                           "<key>g</key><dict/>"));
    GameSoundTemplate::reg("odd", makeOdd, destroyOdd);
    // This reference is the test's own, so the sound outlives the module stop and can be inspected
    // afterwards. The mute and the scale of 3 are set only to be found reset after the restart.
    GameSound* held = GameSound::create("a", nullptr);
    GameSound::play(held);
    GameSound::mute();
    GameSoundGroup::setScale(3.0f);

    GameSound::shutdown();
    EXPECT_EQ(GameSound::getNumActive(), 0u);
    // The stop must detach the sound from its group, since a sound that is still held would
    // otherwise point to a group that no longer exists.
    EXPECT_EQ(held->getGroup(), nullptr);
    EXPECT_EQ(held->getState(), GameSound::sStopped);
    EXPECT_EQ(held->getRefCount(), 1);
    EXPECT_EQ(GameSoundTemplate::getNumTemplates(), 0u);
    EXPECT_EQ(GameSoundTemplate::getNumTypes(), 0u);
    frame();
    // A sound stopped by the shutdown is not announced, not even in a later frame.
    EXPECT_TRUE(gAnnounced.empty());
    held->release();  // before the sound manager takes its source down
    app::shutdown();

    app::InitParams params = zyr_test::engineTestParams();
    zyr_test::useStorageRoots(params, mRoot);
    mLog.clear();
    app::init(params);
    // A clean start logs nothing about game sounds. Types left over from the first run would show
    // up here as refused double registrations.
    EXPECT_EQ(mLog.count("Game Sound"), 0);
    EXPECT_EQ(GameSoundTemplate::getNumTypes(), 3u);
    EXPECT_EQ(GameSoundTemplate::getNumTemplates(), 0u);
    EXPECT_EQ(GameSoundGroup::getNumGroups(), 0u);
    EXPECT_FALSE(GameSound::isMute());
    EXPECT_FLOAT_EQ(GameSoundGroup::getScale(), 1.0f);
}
}  // namespace
