#include "lua/LuaZyrEngineExport.h"

#include "common/resource_loader/ResourceLoader.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "game/GameSound/GameSound.h"
#include "game/GameSound/GameSoundTemplate.h"
#include "lua/LuaTestSupport.h"
#include "media/sound/SoundTestSupport.h"

#include <string>
#include <vector>

namespace
{
using zyr_test::pcm16Ramp;
using zyr_test::pcmWave;

// Counts its steps and never ends; each copy counts on its own.
class CountingAffector : public GameSound::Affector
{
public:
    bool update(GameSound*, float) override
    {
        ++mSteps;
        return true;
    }
    Affector* clone() const override { return new CountingAffector; }

    int mSteps = 0;
};

// The affectors the test binding made, each with the reference it was made
// with; their script objects hold one more each.
std::vector<CountingAffector*> gMade;

// test_newAffector(): a new affector of the test's own, pushed as a GameSoundAffector.
int newAffector(lua_State* L)
{
    gMade.push_back(new CountingAffector);
    return luaZyr::toLua(L, static_cast<GameSound::Affector*>(gMade.back()));
}

// The engine with sound on OpenAL Soft's null output, two short clicks in the
// data storage, the templates "click" and "loop" (a looping click), and a Lua
// state whose scripts define Vec2.
class LuaSoundTest : public zyr_test::LuaFixture
{
protected:
    void SetUp() override
    {
        LuaFixture::SetUp();
        writeData("click.wav", pcmWave(1, 16, 44100, pcm16Ramp(1, 882)));
        writeData("tock.wav", pcmWave(1, 16, 44100, pcm16Ramp(1, 882)));
        const std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>sounds</key><dict>"
            "<key>click</key><dict><key>single</key><string>click</string></dict>"
            "<key>later</key><dict><key>single</key><string>tock</string></dict>"
            "</dict><key>groups</key><dict/></dict></plist>";
        mConfig = plist::load(xml.data(), uint32_t(xml.size()));
        ASSERT_TRUE(mConfig);
        ASSERT_TRUE(GameSound::loadAll(plist::getElem(mConfig, "sounds"), plist::getElem(mConfig, "groups")));
        createState();
        ASSERT_TRUE(luaZyr::loadScript("scripts/vec2.lua", 0));
        lua_register(luaZyr::getState(), "test_newAffector", newAffector);
        gMade.clear();
        mLog.clear();
    }

    void TearDown() override
    {
        GameSound::removeAll();
        luaZyr::destroy();
        GameSound::shutdown();
        for (CountingAffector* affector : gMade)
            affector->release();
        gMade.clear();
        plist::clear(mConfig);
        LuaFixture::TearDown();
    }

    // The engine object that global `name` holds, read as class T.
    template <class T>
    T* global(const char* name)
    {
        lua_State* L = luaZyr::getState();
        lua_getglobal(L, name);
        T* object = luaZyr::fromLua<T*>(L, -1);
        lua_settop(L, 0);
        return object;
    }

    plist::Elem mConfig;
};

TEST_F(LuaSoundTest, ClassesAndFunctionsArePublished)
{
    EXPECT_EQ(std::string(luaZyrEngineExport::getGameSoundAffectorMetatableName()), "luaL_GameSoundAffector");
    EXPECT_EQ(std::string(luaZyrEngineExport::getGameSoundMetatableName()), "luaL_GameSound");
    EXPECT_EQ(eval("return GameSound == debug.getregistry().luaL_GameSound and GameSoundAffector == "
                   "debug.getregistry().luaL_GameSoundAffector and GameSound.__index == GameSound"),
              "true");
    EXPECT_EQ(eval("local missing = {} for m in string.gmatch('play stop isPlaying isLoop setLoop getPosition "
                   "setPosition setSpeed setVolume addAffector', '%S+') do if type(rawget(GameSound, m)) ~= "
                   "'function' then missing[#missing + 1] = m end end "
                   "if type(rawget(GameSoundAffector, 'clone')) ~= 'function' then missing[#missing + 1] = 'clone' "
                   "end "
                   "for f in string.gmatch('GameSound_play GameSound_create GameSound_remove GameSound_removeAll "
                   "GameSoundTemplate_preloadByName', '%S+') do if type(_G[f]) ~= 'function' then "
                   "missing[#missing + 1] = f end end return table.concat(missing, ' ')"),
              "");
    EXPECT_EQ(luaZyr::LuaType<GameSound>::luaClass().getNumMethods(), 10u);
    EXPECT_EQ(luaZyr::LuaType<GameSound::Affector>::luaClass().getNumMethods(), 1u);

    const std::string error = eval("return GameSound.play(5)");
    EXPECT_NE(error.find("bad argument #1 to 'play' (luaL_GameSound expected, got number)"), std::string::npos)
        << error;
}

TEST_F(LuaSoundTest, UnknownTemplatesGiveNilAndFalseWithoutAMessage)
{
    EXPECT_EQ(eval("return GameSound_create('none')"), "nil");
    EXPECT_EQ(eval("return GameSound_play('none')"), "false");
    EXPECT_EQ(eval("return GameSoundTemplate_preloadByName('none', false)"), "false");
    EXPECT_TRUE(mLog.records().empty());
    EXPECT_EQ(GameSound::getNumActive(), 0u);
}

TEST_F(LuaSoundTest, ASoundPlaysStopsAndAnswersWhetherEachSetterChangedIt)
{
    ASSERT_EQ(eval("snd = GameSound_create('click') return getmetatable(snd) == GameSound"), "true");
    GameSound* sound = global<GameSound>("snd");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->getRefCount(), 1);
    EXPECT_EQ(eval("return snd:isPlaying()"), "false");

    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"snd:play()", "true"},
        {"snd:isPlaying()", "true"},
        {"snd:play()", "false"},
        {"snd:stop()", "true"},
        {"snd:isPlaying()", "false"},
        {"snd:stop()", "false"},
        {"snd:isLoop()", "false"},
        {"snd:setLoop(true)", "true"},
        {"snd:setLoop(true)", "false"},
        {"snd:isLoop()", "true"},
        {"snd:setVolume(1)", "false"},
        {"snd:setVolume(0.5)", "true"},
        {"snd:setVolume(0.5)", "false"},
        {"snd:setSpeed(1)", "false"},
        {"snd:setSpeed(2)", "true"},
        {"snd:setPosition(Vec2(3, 4))", "true"},
        {"snd:setPosition(Vec2(3, 4))", "false"},
        {"string.format('%g %g', snd:getPosition().x, snd:getPosition().y)", "3 4"},
        {"getmetatable(snd:getPosition()) == getmetatable(Vec2(0, 0))", "true"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("return ") + c.expression), c.expected) << c.expression;
    EXPECT_FLOAT_EQ(sound->getVolume(), 0.5f);
    EXPECT_FLOAT_EQ(sound->getSpeed(), 2.0f);
    EXPECT_TRUE(sound->isLooping());
    EXPECT_TRUE(mLog.records().empty());
    // The caller's reference goes with the sound.
    eval("GameSound_remove(snd)");
}

TEST_F(LuaSoundTest, TheActiveListAndTheCallersReference)
{
    // Playing adds the list's reference to the caller's.
    ASSERT_EQ(eval("snd = GameSound_create('click') return snd:play()"), "true");
    GameSound* sound = global<GameSound>("snd");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->getRefCount(), 2);
    EXPECT_EQ(GameSound::getNumActive(), 1u);
    // Collecting the script object releases nothing.
    eval("snd2 = snd snd = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(sound->getRefCount(), 2);

    // removeAll drops the list's reference and keeps the caller's.
    eval("GameSound_removeAll()");
    EXPECT_EQ(GameSound::getNumActive(), 0u);
    EXPECT_EQ(sound->getRefCount(), 1);
    EXPECT_EQ(sound->getState(), int32_t(GameSound::sStopped));

    // Played by name: the list holds the only reference.
    EXPECT_EQ(eval("return GameSound_play('click')"), "true");
    ASSERT_EQ(GameSound::getNumActive(), 1u);
    EXPECT_EQ(GameSound::getActive(0)->getRefCount(), 1);

    // remove destroys at once (AddressSanitizer sees any later use); nil is ignored.
    ASSERT_EQ(eval("snd2:play() GameSound_remove(nil) return 1"), "1");
    EXPECT_EQ(GameSound::getNumActive(), 2u);
    EXPECT_EQ(eval("GameSound_remove(snd2) return 1"), "1");
    EXPECT_EQ(GameSound::getNumActive(), 1u);
    EXPECT_TRUE(mLog.records().empty());
}

TEST_F(LuaSoundTest, AffectorsAreAttachedClonedAndCounted)
{
    ASSERT_EQ(eval("snd = GameSound_create('click') a = test_newAffector() return getmetatable(a) == "
                   "GameSoundAffector"),
              "true");
    // The sound takes its own reference, beside the test's and the script object's.
    EXPECT_EQ(eval("return snd:addAffector(a)"), "true");
    ASSERT_EQ(gMade.size(), 1u);
    EXPECT_EQ(gMade[0]->getRefCount(), 3);

    // The clone is a new affector, pushed with the affector class; its
    // script object holds its only reference until the sound takes one.
    ASSERT_EQ(eval("c = a:clone() return getmetatable(c) == GameSoundAffector and rawequal(c, a) == false"), "true");
    GameSound::Affector* clone = global<GameSound::Affector>("c");
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, static_cast<GameSound::Affector*>(gMade[0]));
    EXPECT_NE(dynamic_cast<CountingAffector*>(clone), nullptr);
    EXPECT_EQ(eval("return snd:addAffector(c)"), "true");
    EXPECT_EQ(clone->getRefCount(), 2);

    // nil is refused; four is the most a sound holds.
    EXPECT_EQ(eval("return snd:addAffector(nil)"), "false");
    EXPECT_EQ(eval("return snd:addAffector(test_newAffector())"), "true");
    EXPECT_EQ(eval("return snd:addAffector(test_newAffector())"), "true");
    EXPECT_EQ(eval("return snd:addAffector(test_newAffector())"), "false");
    EXPECT_EQ(global<GameSound>("snd")->getNumAffectors(), 4u);
    EXPECT_EQ(gMade.back()->getRefCount(), 2);
    EXPECT_TRUE(mLog.records().empty());

    // They run with the sound's frame step.
    ASSERT_EQ(eval("return snd:play()"), "true");
    app::update(0.02f);
    EXPECT_GT(gMade[0]->mSteps, 0);

    // Removing the sound releases its references; the clone's script
    // object drops the last one when it is collected.
    eval("GameSound_remove(snd)");
    EXPECT_EQ(gMade[0]->getRefCount(), 2);
    EXPECT_EQ(clone->getRefCount(), 1);
    eval("a = nil c = nil collectgarbage('collect')");
    EXPECT_EQ(gMade[0]->getRefCount(), 1);
}

// A call into scripts pushes its affector arguments with the same pusher as
// the bindings: the script object takes a reference of its own, so the
// affector outlives the caller's release while a script keeps it.
TEST_F(LuaSoundTest, AnAffectorPassedToAScriptFunctionHoldsItsOwnReference)
{
    eval("function keep(a) kept = a end");
    auto* affector = new CountingAffector;
    luaZyr::callLuaProc(nullptr, "keep", static_cast<GameSound::Affector*>(affector));
    EXPECT_EQ(affector->getRefCount(), 2);
    EXPECT_EQ(eval("return getmetatable(kept) == GameSoundAffector"), "true");

    EXPECT_EQ(affector->release(), 1);
    EXPECT_EQ(global<GameSound::Affector>("kept"), static_cast<GameSound::Affector*>(affector));
    EXPECT_EQ(eval("local a = kept:clone() return getmetatable(a) == GameSoundAffector"), "true");

    // The collection drops the script object's reference, the last one.
    gMade.push_back(affector);
    affector->addRef();
    eval("kept = nil collectgarbage('collect')");
    EXPECT_EQ(affector->getRefCount(), 1);
    EXPECT_TRUE(mLog.records().empty());
}

TEST_F(LuaSoundTest, ObjectArgumentsAreClassChecked)
{
    ASSERT_EQ(eval("snd = GameSound_create('click') other = GameSound_create('click') return 1"), "1");
    const struct
    {
        const char* call;
        const char* line;
    } cases[] = {
        // A sound where an affector belongs, and the reverse: reported, read as null.
        {"return snd:addAffector(other)", "function must return a userdata of class [GameSoundAffector], "
                                          "actual class is [GameSound], index: 2\n"},
        {"return snd:addAffector(5)", "function must return a userdata [number], index: 2\n"},
        {"GameSound_remove(test_newAffector()) return false",
         "function must return a userdata of class [GameSound], actual class is [GameSoundAffector], index: "
         "1\n"},
        {"GameSound_remove('snd') return false", "function must return a userdata [string], index: 1\n"},
    };
    for (const auto& c : cases)
    {
        mLog.clear();
        EXPECT_EQ(eval(c.call), "false") << c.call;
        EXPECT_EQ(mLog.count(c.line), 1) << c.call;
    }
    EXPECT_EQ(global<GameSound>("snd")->getNumAffectors(), 0u);
    EXPECT_NE(global<GameSound>("other"), nullptr);
    eval("GameSound_remove(other) GameSound_remove(snd)");
}

TEST_F(LuaSoundTest, MethodsCalledOnTheClassTableRefuse)
{
    const struct
    {
        const char* call;
        const char* expected;
    } cases[] = {
        {"GameSound:play()", "false"},
        {"GameSound:stop()", "false"},
        {"GameSound:isPlaying()", "false"},
        {"GameSound:isLoop()", "false"},
        {"GameSound:setLoop(true)", "false"},
        {"GameSound:getPosition()", "nil"},
        {"GameSound:setPosition(Vec2(1, 1))", "false"},
        {"GameSound:setSpeed(2)", "false"},
        {"GameSound:setVolume(0)", "false"},
        {"GameSound:addAffector(test_newAffector())", "false"},
        {"GameSoundAffector:clone()", "nil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("return ") + c.call), c.expected) << c.call;
    // The refused affector's script object went with the collection.
    eval("collectgarbage('collect')");
    EXPECT_EQ(gMade[0]->getRefCount(), 1);
    EXPECT_EQ(GameSound::getNumActive(), 0u);
}

TEST_F(LuaSoundTest, PreloadingNowOrThroughTheResourceLoader)
{
    GameSoundTemplate::setWantLoadedFunction(resource_loader::wantLoaded);
    EXPECT_EQ(eval("return resource_loader_getResourceState(resource_loader.rtSound, 'tock', '', 0) == "
                   "resource_loader.rsNumStates"),
              "true");
    EXPECT_EQ(eval("return GameSoundTemplate_preloadByName('later', true)"), "true");
    EXPECT_EQ(eval("return resource_loader_getResourceState(resource_loader.rtSound, 'tock', '', 0) == "
                   "resource_loader.rsNumStates"),
              "false");
    EXPECT_EQ(eval("return GameSoundTemplate_preloadByName('click', false)"), "true");
    GameSoundTemplate::setWantLoadedFunction(resource_loader::wantLoaded);
}
}  // namespace
