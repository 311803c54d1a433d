#include "lua/LuaZyrEngineExport.h"

#include "core/Vary.h"
#include "game/shaker/Shaker.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/GameSprite.h"
#include "graphics/2d/GameSpriteTemplate.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/MT/TextureMT.h"
#include "graphics/render/Render.h"
#include "graphics/render/View.h"
#include "lua/LuaTestSupport.h"
#include "math/Random.h"
#include "metal/Png.h"
#include "metal/FrameState.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> gJournal;

// An affector that writes its calls to the journal and finishes at its
// `lives`-th update (the first, with dt 0, when a game sprite takes it).
class TestAffector : public GameSprite::Affector
{
public:
    TestAffector(std::string name, int lives) : mName(std::move(name)), mLives(lives) { sLive.insert(this); }
    ~TestAffector() override { sLive.erase(this); }

    void release() override
    {
        gJournal.push_back("release " + mName);
        delete this;
    }
    bool update(GameSprite*, float dt) override
    {
        gJournal.push_back(mName + (dt == 0.0f ? " 0" : ""));
        return ++mCalls < mLives;
    }
    Affector* clone() override { return new TestAffector(mName + "'", mLives); }

    // Affectors no game sprite or template took.
    static void releaseLeftOver()
    {
        while (!sLive.empty())
            delete *sLive.begin();
    }
    static size_t live() { return sLive.size(); }

private:
    static inline std::set<TestAffector*> sLive;
    std::string mName;
    int mLives;
    int mCalls = 0;
};

// A game-sprite listener as a game class would bind it.
class TestSpriteListener : public GameSprite::Listener
{
public:
    void onFinished(GameSprite* gameSprite) override
    {
        gJournal.push_back("finished " + std::to_string(gameSprite->getUID()));
    }
};
TestSpriteListener gSpriteListener;
}  // namespace

ZYR_LUA_TYPE(TestSpriteListener)
ZYR_LUA_SUBCLASS(TestSpriteListener, "TestSpriteListener", GameSprite::Listener)

namespace
{
// test_affector(name, lives): a new test affector as a GameSpriteAffector.
int test_affector(lua_State* L)
{
    const char* name = luaZyr::fromLua<const char*>(L, 1);
    const int lives = luaZyr::fromLua<int>(L, 2);
    return luaZyr::toLua(L, static_cast<GameSprite::Affector*>(new TestAffector(name ? name : "", lives)));
}

int test_spriteListener(lua_State* L)
{
    return luaZyr::toLua(L, &gSpriteListener);
}

const luaL_Reg kTestFunctions[] = {
    {"test_affector", test_affector},
    {"test_spriteListener", test_spriteListener},
};
const luaZyr::LuaBindings gTestBindings([] {
    luaZyr::addLuaClass<TestSpriteListener>();
    luaZyr::addLuaFunctions(kTestFunctions);
});

// The raw values the shaker's random numbers are taken from, in turn.
std::vector<uint32_t> gRandom;
size_t gNextRandom = 0;
uint32_t pinnedRandom()
{
    return gRandom[gNextRandom++ % gRandom.size()];
}

// The engine on the software GPU, the game sprites in their own queue, and
// a Lua state whose scripts have the 16 x 16 materials "red" and "blue" and
// the 10 x 20 sprite `spr` of "red" on layer 2.
class LuaGameSpriteTest : public zyr_test::LuaFixture
{
protected:
    static constexpr uint32_t kQueue = 3;

    void SetUp() override
    {
        mView = mtl::FrameState::create(64, 48);
        LuaFixture::SetUp();
        mView->setResizeHandler([](uint32_t w, uint32_t h) { Render::get()->resize(int32_t(w), int32_t(h)); });
        vary::QueueParams params;
        params.capacity = 16;
        params.minStep = 0.0f;
        params.maxStep = 100.0f;
        params.name = "game sprites";
        ASSERT_TRUE(vary::createQueue(kQueue, params));
        GameSprite::init(int32_t(kQueue));
        createState();
        ASSERT_TRUE(luaZyr::loadScript("scripts/vec2.lua", 0));
        ASSERT_EQ(eval("sprites = require 'sprites' "
                       "Material_createWithColor('red', 0xFF0000FF) Material_createWithColor('blue', 0xFFFF0000) "
                       "spr = Sprite.create(Material:get('red'), 2) spr:setSize(Vec2(10, 20)) return 1"),
                  "1");
        gJournal.clear();
        mAsserts.clear();
        mLog.clear();
    }

    void TearDown() override
    {
        shaker::stop();
        math::setRandomSource(nullptr);
        // The game sprites and templates go while the renderer still runs.
        vary::destroyQueue(kQueue);
        GameSprite::shutdown();
        TestAffector::releaseLeftOver();
        while (Sprite* sprite = Sprite::_root())
            Sprite::remove(sprite);
        LuaFixture::TearDown();
        mView.reset();
    }

    template <class T>
    T* global(const char* name)
    {
        lua_State* L = luaZyr::getState();
        lua_getglobal(L, name);
        T* object = luaZyr::fromLua<T*>(L, -1);
        lua_settop(L, 0);
        return object;
    }

    // One frame of 20 ms: the queues' update, then the draw; answers the main target.
    mtl::Image frame()
    {
        mClock.advanceMs(20);
        app::update(0.02f);
        mView->startFrame();
        app::draw();
        mView->finishFrame();
        return mtl::captureTexture(*static_cast<TextureMT*>(Render::get()->getMainRT())->getMTLTexture());
    }

    static uint32_t pixel(const mtl::Image& image, uint32_t x, uint32_t y)
    {
        const uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
        return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }

    static bool isQueued(const GameSprite* gameSprite)
    {
        int32_t count = 0;
        Vary** objects = vary::getQueueObjects(kQueue, count);
        return objects && std::find(objects, objects + count, gameSprite) != objects + count;
    }

    std::shared_ptr<mtl::FrameState> mView;
    zyr_test::AssertCapture mAsserts;
};

// ---- Publication -----------------------------------------------------------------

TEST_F(LuaGameSpriteTest, FunctionsAndClassesArePublished)
{
    EXPECT_EQ(eval("local missing = {} for f in string.gmatch('shaker_init shaker_start shaker_stop "
                   "GameSprite_createFromSprite GameSprite_remove GameSpriteTemplate_create "
                   "GameSpriteTemplate_remove "
                   "GameSpriteTemplate_removeAll', '%S+') do if type(_G[f]) ~= 'function' then "
                   "missing[#missing + 1] = f end end return table.concat(missing, ' ')"),
              "");
    const struct
    {
        const char* name;
        const char* methods;
        const char* metatable;
        uint32_t count;
        uint32_t actual;
    } classes[] = {
        {"GameSpriteAffector", "update clone", luaZyrEngineExport::getGameSpriteAffectorMetatableName(), 2,
         luaZyr::LuaType<GameSprite::Affector>::luaClass().getNumMethods()},
        {"GameSprite",
         "getSprite getElapsedTime getUID setFlag pause isPaused play getPosition setPosition addAffector "
         "clearAffectors setListener",
         luaZyrEngineExport::getGameSpriteMetatableName(), 12, luaZyr::LuaType<GameSprite>::luaClass().getNumMethods()},
        {"GameSpriteTemplate",
         "get obtain getName addMaterial addAnimFrame setAnimFrameRate setSpriteFlags setQueue addAffector",
         luaZyrEngineExport::getGameSpriteTemplateMetatableName(), 9,
         luaZyr::LuaType<GameSpriteTemplate>::luaClass().getNumMethods()},
    };
    for (const auto& c : classes)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(c.metatable), std::string("luaL_") + c.name);
        EXPECT_EQ(eval(std::string("return ") + c.name + " == debug.getregistry()." + c.metatable + " and " + c.name +
                       ".__index == " + c.name),
                  "true");
        EXPECT_EQ(eval(std::string("local missing = {} for m in string.gmatch('") + c.methods +
                       "', '%S+') do if type(rawget(" + c.name +
                       ", m)) ~= 'function' then missing[#missing + 1] = m end end "
                       "return table.concat(missing, ' ')"),
                  "");
        EXPECT_EQ(c.actual, c.count);
    }
    // The listeners' base class is for other units' classes, not for scripts.
    EXPECT_EQ(eval("return rawget(_G, 'GameSpriteListener')"), "nil");
    const std::string error = eval("return GameSprite.getUID(5)");
    EXPECT_NE(error.find("bad argument #1 to 'getUID' (luaL_GameSprite expected, got number)"), std::string::npos)
        << error;
}

// ---- Game sprites ------------------------------------------------------------------

TEST_F(LuaGameSpriteTest, AGameSpriteIsMadeFromASpriteAndOwnsIt)
{
    EXPECT_EQ(eval("return GameSprite_createFromSprite(nil)"), "nil");
    // Only a sprite is taken: anything else is reported and makes nothing.
    mLog.clear();
    EXPECT_EQ(eval("return GameSprite_createFromSprite(Material:get('red'))"), "nil");
    EXPECT_EQ(mLog.count("function must return a userdata of class [Sprite], actual class is [Material], index: 1\n"),
              1);

    EXPECT_EQ(eval("gs = GameSprite_createFromSprite(spr) return getmetatable(gs) == GameSprite and "
                   "getmetatable(gs:getSprite()) == Sprite"),
              "true");
    GameSprite* gs = global<GameSprite>("gs");
    ASSERT_NE(gs, nullptr);
    EXPECT_TRUE(isQueued(gs));
    EXPECT_EQ(gs->getSprite(), global<Sprite>("spr"));
    EXPECT_EQ(gs->getFlags(), GAME_SPRITE_FLAG_DESTROY_SPRITE);
    EXPECT_EQ(eval("return gs:getUID() > 0 and GameSprite_createFromSprite(Sprite.create(Material:get('blue'), 1))"
                   ":getUID() == gs:getUID() + 1"),
              "true");

    const struct
    {
        const char* code;
        const char* expected;
    } cases[] = {
        {"gs:setFlag(264, true) return gs:isPaused()", "true"},
        {"gs:setFlag(8, false) return gs:isPaused()", "false"},
        {"gs:pause() return gs:isPaused()", "true"},
        {"gs:play() return gs:isPaused()", "false"},
        {"return sprites.show(gs:getPosition())", "(5, 10)"},
        {"gs:setPosition(Vec2(25, 30)) return sprites.show(gs:getPosition()) .. ' ' .. "
         "sprites.show(spr:getPosition())",
         "(25, 30) (20, 20)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.code), c.expected) << c.code;
    // Flag 264 is 8 cut to a byte: nothing but the pause was set.
    EXPECT_EQ(gs->getFlags(), GAME_SPRITE_FLAG_DESTROY_SPRITE);

    // Time runs only while the game sprite plays; it stays while it has an affector.
    eval("gs:addAffector(test_affector('a', 100))");
    frame();
    EXPECT_EQ(eval("return gs:getElapsedTime()"), "0.019999999552965");
    eval("gs:pause()");
    frame();
    EXPECT_EQ(eval("return gs:getElapsedTime()"), "0.019999999552965");
    EXPECT_EQ(mAsserts.count(), 0u);
}

// A script's destroy of a sprite that a game sprite draws through is refused
// while the game sprite holds it, owning it or not; once the game sprite lets
// go, an owned sprite goes with it and a borrowed one may be destroyed.
TEST_F(LuaGameSpriteTest, ASpriteAGameSpriteHoldsIsNotDestroyedUnderIt)
{
    const char* const kRefused = "Sprite:destroy refused: a game sprite holds the sprite";
    mLog.clear();
    EXPECT_EQ(eval("gs = GameSprite_createFromSprite(spr) spr:destroy() return spr:getLayer()"), "2");
    EXPECT_EQ(mLog.count(kRefused), 1);
    GameSprite* owner = global<GameSprite>("gs");
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->getSprite(), global<Sprite>("spr"));
    const std::string kDestroyed = "used after it was destroyed";
    eval("GameSprite_remove(gs)");
    frame();
    EXPECT_NE(eval("return spr:getLayer()").find(kDestroyed), std::string::npos);

    EXPECT_EQ(eval("borrowed = Sprite.create(Material:get('blue'), 4) return 1"), "1");
    Sprite* borrowed = global<Sprite>("borrowed");
    ASSERT_NE(borrowed, nullptr);
    GameSprite* holder = GameSprite::createFromSprite(borrowed, 0, nullptr, -1);
    ASSERT_NE(holder, nullptr);
    mLog.clear();
    EXPECT_EQ(eval("borrowed:destroy() return borrowed:getLayer()"), "4");
    EXPECT_EQ(mLog.count(kRefused), 1);
    holder->remove();
    frame();
    EXPECT_EQ(eval("borrowed:destroy() return 1"), "1");
    EXPECT_EQ(mLog.count(kRefused), 1);
    EXPECT_NE(eval("return borrowed:getLayer()").find(kDestroyed), std::string::npos);
    EXPECT_EQ(mAsserts.count(), 0u);
}

// Each way a script destroys a sprite is refused while a game sprite holds
// it, a plain one or an animated one: the method, and the class tables'
// remove called with or without the class. Once the game sprites go, the
// sprites they own go with them.
TEST_F(LuaGameSpriteTest, EveryScriptDestroyOfAHeldSpriteIsRefused)
{
    Material* red = Material::get("red");
    const int32_t slot = AnimSprite::addFramesStorage(&red, 1);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(eval("anim = AnimSprite.create(" + std::to_string(slot) +
                   ", 3) ga = GameSprite_createFromSprite(anim) gs = GameSprite_createFromSprite(spr) "
                   "return tostring(ga ~= nil and gs ~= nil)"),
              "true");
    const struct
    {
        const char* code;
        const char* refusal;
    } cases[] = {
        {"spr:destroy()", "Sprite:destroy refused: a game sprite holds the sprite"},
        {"Sprite.remove(spr)", "Sprite.remove refused: a game sprite holds the sprite"},
        {"Sprite:remove(spr)", "Sprite.remove refused: a game sprite holds the sprite"},
        {"anim:destroy()", "Sprite:destroy refused: a game sprite holds the sprite"},
        {"AnimSprite.remove(anim)", "AnimSprite.remove refused: a game sprite holds the sprite"},
        {"AnimSprite:remove(anim)", "AnimSprite.remove refused: a game sprite holds the sprite"},
    };
    for (const auto& c : cases)
    {
        mLog.clear();
        EXPECT_EQ(eval(std::string(c.code) + " return spr:getLayer() .. ' ' .. anim:getLayer()"), "2 3") << c.code;
        EXPECT_EQ(mLog.count(c.refusal), 1) << c.code;
    }
    eval("GameSprite_remove(gs) GameSprite_remove(ga)");
    frame();
    const std::string kDestroyed = "used after it was destroyed";
    EXPECT_NE(eval("return spr:getLayer()").find(kDestroyed), std::string::npos);
    EXPECT_NE(eval("return anim:getLayer()").find(kDestroyed), std::string::npos);
    EXPECT_EQ(mAsserts.count(), 0u);
    AnimSprite::removeFramesStorage(slot);
}

// A second game sprite of a sprite that one already holds is refused: each
// owns its sprite and destroys it when it goes, so the first to go would
// free the sprite under the other.
TEST_F(LuaGameSpriteTest, ASpriteAGameSpriteHoldsMakesNoSecondGameSprite)
{
    const char* const kRefused = "GameSprite_createFromSprite refused: a game sprite already holds the sprite";
    mLog.clear();
    EXPECT_EQ(eval("gs = GameSprite_createFromSprite(spr) return tostring(GameSprite_createFromSprite(spr))"), "nil");
    EXPECT_EQ(mLog.count(kRefused), 1);
    eval("GameSprite_remove(gs)");
    frame();
    EXPECT_NE(eval("return spr:getLayer()").find("used after it was destroyed"), std::string::npos);
    EXPECT_EQ(mAsserts.count(), 0u);
}

// A sprite that an owner outside the scripts keeps and destroys itself (a UI
// image's, or one the engine made and marked) is reached through the
// owner's getter or the walk of the sprite list, but is the script's neither
// to destroy nor to give to a game sprite: the owner would go on using it
// and destroy it again. Each call is refused with one warning naming it, and
// the owners' own destroys are the only ones.
TEST_F(LuaGameSpriteTest, ASpriteAnotherOwnerKeepsIsNeitherDestroyedNorGivenToAGameSprite)
{
    Material* red = Material::get("red");
    const int32_t slot = AnimSprite::addFramesStorage(&red, 1);
    ASSERT_GE(slot, 0);
    Sprite* kept = Sprite::create(red, 7);
    kept->keepForOwner();
    AnimSprite* keptAnim = AnimSprite::create(slot, 8);
    ASSERT_NE(keptAnim, nullptr);
    keptAnim->keepForOwner();
    // As an owner's getter gives it, with its own class.
    lua_State* L = luaZyr::getState();
    luaZyr::toLua(L, keptAnim);
    lua_setglobal(L, "anim");
    ASSERT_EQ(eval("owner = UIElement_create('owner', true) owner:image():setMaterial('blue', false) "
                   "img = owner:image():getImageSprite() "
                   "local function walk(layer) local s = Sprite._root() "
                   "while s and s:getLayer() ~= layer do s = s:_next() end return s end "
                   "walked, walkedAnim = walk(7), walk(8) "
                   "return tostring(img ~= nil and walked ~= nil and walkedAnim ~= nil)"),
              "true");
    ASSERT_EQ(global<Sprite>("walked"), kept);
    const int32_t sprites = Sprite::getNumObtained();
    const char* const kOwners = "refused: the sprite belongs to its owner";
    const struct
    {
        const char* code;
        const char* call;
    } cases[] = {
        {"return GameSprite_createFromSprite(img)", "GameSprite_createFromSprite"},
        {"return GameSprite_createFromSprite(walked)", "GameSprite_createFromSprite"},
        {"return GameSprite_createFromSprite(walkedAnim)", "GameSprite_createFromSprite"},
        {"img:destroy()", "Sprite:destroy"},
        {"walked:destroy()", "Sprite:destroy"},
        {"walkedAnim:destroy()", "Sprite:destroy"},
        {"Sprite.remove(img)", "Sprite.remove"},
        {"Sprite:remove(walked)", "Sprite.remove"},
        {"anim:destroy()", "Sprite:destroy"},
        {"AnimSprite.remove(anim)", "AnimSprite.remove"},
        {"AnimSprite:remove(anim)", "AnimSprite.remove"},
    };
    for (const auto& c : cases)
    {
        mLog.clear();
        EXPECT_EQ(eval(c.code), "nil") << c.code;
        EXPECT_EQ(mLog.count(std::string(c.call) + " " + kOwners), 1) << c.code;
        EXPECT_EQ(Sprite::getNumObtained(), sprites) << c.code;
        EXPECT_EQ(eval("return img:getLayer() .. ' ' .. walked:getLayer() .. ' ' .. anim:getLayer()"), "0 7 8")
            << c.code;
    }
    // The owners destroy theirs, once.
    eval("UIElement:remove(owner)");
    Sprite::remove(kept);
    AnimSprite::remove(keptAnim);
    frame();
    EXPECT_EQ(Sprite::getNumObtained(), sprites - 3);
    // A sprite of the script's own is still given to a game sprite.
    EXPECT_EQ(eval("return getmetatable(GameSprite_createFromSprite(spr)) == GameSprite"), "true");
    EXPECT_EQ(mAsserts.count(), 0u);
    AnimSprite::removeFramesStorage(slot);
}

// The sprite that draws a static batch is the batcher's, which destroys it
// at the next rebuild: a script that finds it walking the list may neither
// destroy it nor give it to a game sprite.
TEST_F(LuaGameSpriteTest, AStaticBatchsSpriteIsTheBatchersNotTheScripts)
{
    ASSERT_EQ(eval("own = {} for i = 1, 3 do local s = Sprite.create(Material:get('red'), 5) "
                   "s:setPosition(Vec2(12 * i, 0)) s:setSBatchingEnabled(true) own[i] = s end return 1"),
              "1");
    frame();
    const int32_t sprites = Sprite::getNumObtained();
    // The batch's sprite is on its members' layer and spans them: 40 wide,
    // where each member is 16.
    const std::string found = eval("local others, given, alive = 0, 0, 0 local s = Sprite._root() "
                                   "while s do local n = s:_next() "
                                   "if s:getLayer() == 5 and s:getSize().x == 40 then others = others + 1 "
                                   "if GameSprite_createFromSprite(s) then given = given + 1 end s:destroy() "
                                   "if pcall(s.getLayer, s) then alive = alive + 1 end end s = n end "
                                   "return others .. ' ' .. given .. ' ' .. alive");
    EXPECT_EQ(found, "1 0 1");
    EXPECT_EQ(mLog.count("GameSprite_createFromSprite refused: the sprite belongs to its owner"), 1);
    EXPECT_EQ(mLog.count("Sprite:destroy refused: the sprite belongs to its owner"), 1);
    EXPECT_EQ(Sprite::getNumObtained(), sprites);
    // The batcher's rebuild destroys its sprite, held by no game sprite.
    eval("own[1]:setSBatchingEnabled(false)");
    frame();
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(LuaGameSpriteTest, ARemovedGameSpriteReportsTheMethodsThatNeedItValid)
{
    eval("gs = GameSprite_createFromSprite(spr) gs:setPosition(Vec2(1, 2)) GameSprite_remove(nil) "
         "GameSprite_remove(gs)");
    GameSprite* gs = global<GameSprite>("gs");
    ASSERT_NE(gs, nullptr);
    EXPECT_FALSE(gs->isValid());
    EXPECT_EQ(mAsserts.count(), 0u);

    const struct
    {
        const char* code;
        const char* expected;
        int reports;
    } cases[] = {
        {"return gs:getSprite()", "nil", 1},
        {"return gs:getElapsedTime()", "0", 1},
        {"return sprites.show(gs:getPosition())", "(1, 2)", 1},
        {"gs:pause() return 1", "1", 1},
        {"return gs:isPaused()", "false", 1},
        {"gs:play() return 1", "1", 1},
        {"gs:setListener(test_spriteListener()) return 1", "1", 1},
        {"return gs:getUID() > 0", "true", 0},
        {"gs:setFlag(8, true) gs:setPosition(Vec2(3, 3)) gs:clearAffectors() return 1", "1", 0},
        {"GameSprite_remove(gs) return 1", "1", 1},
    };
    for (const auto& c : cases)
    {
        mAsserts.clear();
        EXPECT_EQ(eval(c.code), c.expected) << c.code;
        EXPECT_EQ(mAsserts.countExpression("mGameSpriteIsValid"), c.reports) << c.code;
        EXPECT_EQ(int(mAsserts.count()), c.reports) << c.code;
    }
    // The queue lets go of it at its next step.
    frame();
    EXPECT_FALSE(isQueued(gs));
}

TEST_F(LuaGameSpriteTest, AffectorsRunOnTheGameSpriteThatTakesThem)
{
    eval("gs = GameSprite_createFromSprite(spr) gs:setListener(test_spriteListener())");
    GameSprite* gs = global<GameSprite>("gs");
    const std::string uid = std::to_string(gs->getUID());

    EXPECT_EQ(eval("return gs:addAffector(nil)"), "false");
    EXPECT_EQ(mAsserts.count(), 0u);
    // Any other object is reported and not taken.
    mLog.clear();
    EXPECT_EQ(eval("return gs:addAffector(spr)"), "false");
    EXPECT_EQ(mLog.count("function must return a userdata of class [GameSpriteAffector], actual class is [Sprite], "
                         "index: 2\n"),
              1);

    // Run once with time 0 on adding: kept while it goes on, released once done.
    EXPECT_EQ(eval("return gs:addAffector(test_affector('once', 1))"), "true");
    EXPECT_EQ(eval("return gs:addAffector(test_affector('long', 3))"), "true");
    EXPECT_EQ(gJournal, (std::vector<std::string>{"once 0", "release once", "long 0"}));
    EXPECT_EQ(gs->getNumAffectors(), 1u);

    // Twelve at most: the thirteenth is reported and released.
    eval("for i = 2, 12 do gs:addAffector(test_affector('more' .. i, 100)) end");
    ASSERT_EQ(gs->getNumAffectors(), 12u);
    gJournal.clear();
    EXPECT_EQ(eval("return gs:addAffector(test_affector('13th', 100))"), "false");
    EXPECT_EQ(mAsserts.countExpression("mAffectors.canAdd()"), 1);
    EXPECT_EQ(gJournal, (std::vector<std::string>{"release 13th"}));
    eval("gs:clearAffectors()");
    EXPECT_EQ(gs->getNumAffectors(), 0u);

    // An affector's own methods: a step on a game sprite, and a copy.
    gJournal.clear();
    EXPECT_EQ(eval("a = test_affector('own', 2) return tostring(a:update(gs, 0.5)) .. ' ' .. "
                   "tostring(a:update(nil, 0.5)) .. ' ' .. tostring(GameSpriteAffector:update(gs, 0.5)) .. ' ' .. "
                   "tostring(a:update(gs, 0.5))"),
              "true false false false");
    EXPECT_EQ(gJournal, (std::vector<std::string>{"own", "own"}));
    EXPECT_EQ(eval("b = a:clone() return getmetatable(b) == GameSpriteAffector and gs:addAffector(b)"), "true");
    EXPECT_EQ(gJournal.back(), "own' 0");
    EXPECT_EQ(eval("return GameSpriteAffector:clone()"), "nil");

    // The game sprite finishes when its last affector does, and tells its listener.
    gJournal.clear();
    frame();
    EXPECT_EQ(gJournal, (std::vector<std::string>{"own'", "release own'", "finished " + uid}));
    EXPECT_FALSE(isQueued(gs));
    eval("a = nil b = nil");
    EXPECT_EQ(TestAffector::live(), 1u);  // `a` was never handed over
}

TEST_F(LuaGameSpriteTest, TheListenerIsTakenOnlyFromListenerClasses)
{
    eval("gs = GameSprite_createFromSprite(spr) gs:addAffector(test_affector('a', 2)) "
         "gs:setListener(test_spriteListener())");
    mLog.clear();
    // A UI listener or an element is no game-sprite listener: reported, and the listener cleared.
    eval("el = UIElement_create('el', true) gs:setListener(el) UIElement:remove(el)");
    EXPECT_EQ(mLog.count("function must return a userdata of class [GameSpriteListener], actual class is "
                         "[UIElement], index: 2\n"),
              1);
    frame();
    EXPECT_TRUE(gJournal.end() == std::find_if(gJournal.begin(), gJournal.end(),
                                               [](const std::string& line) { return line.rfind("finished", 0) == 0; }));

    eval("gs = GameSprite_createFromSprite(Sprite.create(Material:get('blue'), 1)) "
         "gs:addAffector(test_affector('b', 2)) gs:setListener(test_spriteListener()) gs:setListener(nil) "
         "gs2 = GameSprite_createFromSprite(Sprite.create(Material:get('blue'), 1)) "
         "gs2:addAffector(test_affector('c', 2)) gs2:setListener(test_spriteListener())");
    const std::string uid2 = std::to_string(global<GameSprite>("gs2")->getUID());
    gJournal.clear();
    frame();
    EXPECT_EQ(std::count(gJournal.begin(), gJournal.end(), "finished " + uid2), 1);
    EXPECT_EQ(std::count_if(gJournal.begin(), gJournal.end(),
                            [](const std::string& line) { return line.rfind("finished", 0) == 0; }),
              1);
}

// ---- Templates ---------------------------------------------------------------------

TEST_F(LuaGameSpriteTest, TemplatesAreNamedOnceAndFoundByName)
{
    const struct
    {
        const char* code;
        const char* line;
    } refused[] = {
        {"return GameSpriteTemplate_create('', 1)", "Couldn't create Game Sprite Template! Invalid name!\n"},
        {"return GameSpriteTemplate_create(nil, 1)", "Couldn't create Game Sprite Template! Invalid name!\n"},
        {"return GameSpriteTemplate_create('spark', 1)",
         "Couldn't create Game Sprite Template with name 'spark' because it's already exists!\n"},
    };
    EXPECT_EQ(eval("t = GameSpriteTemplate_create('spark', 4) return getmetatable(t) == GameSpriteTemplate and "
                   "t:getName()"),
              "spark");
    for (const auto& r : refused)
    {
        mLog.clear();
        EXPECT_EQ(eval(r.code), "nil") << r.code;
        EXPECT_EQ(countLine(std::string("[!!!ERROR!!!] ") + r.line), 1) << r.code;
    }

    // get answers alike on the class table and on any template.
    eval("GameSpriteTemplate_create('smoke', 1)");
    const struct
    {
        const char* code;
        const char* expected;
    } lookups[] = {
        {"return GameSpriteTemplate:get('smoke'):getName()", "smoke"},
        {"return t:get('smoke'):getName()", "smoke"},
        {"return GameSpriteTemplate:get('fog')", "nil"},
        {"return t:get('fog')", "nil"},
        {"return GameSpriteTemplate:get(nil)", "nil"},
    };
    for (const auto& l : lookups)
        EXPECT_EQ(eval(l.code), l.expected) << l.code;

    // The removers ignore nil; a removed template is no longer found.
    eval("GameSpriteTemplate_remove(nil) GameSpriteTemplate_remove(GameSpriteTemplate:get('smoke'))");
    EXPECT_EQ(eval("return GameSpriteTemplate:get('smoke')"), "nil");
    EXPECT_EQ(GameSpriteTemplate::getNumTemplates(), 1u);
    eval("GameSpriteTemplate_create('ash', 1) GameSpriteTemplate_removeAll()");
    EXPECT_EQ(GameSpriteTemplate::getNumTemplates(), 0u);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(LuaGameSpriteTest, ATemplateHoldsMaterialsOrFramesAndMakesGameSpritesOfThem)
{
    Material* blue = Material::get("blue");
    const int32_t before = blue->getRefCount();
    eval("t = GameSpriteTemplate_create('spark', 4)");
    EXPECT_EQ(eval("return t:obtain()"), "nil");  // neither materials nor frames

    EXPECT_EQ(eval("return t:addMaterial(Material:get('blue'))"), "true");
    EXPECT_EQ(blue->getRefCount(), before + 1);
    mLog.clear();
    EXPECT_EQ(eval("return t:addAnimFrame(0)"), "false");
    EXPECT_EQ(countLine("[!!!ERROR!!!] Couldn't add anim frame to template with name 'spark'\n"), 1);

    // Frames first, then a material: refused the other way round.
    Material* red = Material::get("red");
    const int32_t slot = AnimSprite::addFramesStorage(&red, 1);
    ASSERT_GE(slot, 0);
    eval("f = GameSpriteTemplate_create('flash', 1)");
    EXPECT_EQ(eval("return f:addAnimFrame(" + std::to_string(slot) + ")"), "true");
    mLog.clear();
    const struct
    {
        const char* code;
        const char* line;
    } refused[] = {
        {"return f:addMaterial(Material:get('blue'))",
         "[!!!ERROR!!!] Couldn't add material to template with name 'flash'\n"},
        {"return f:addMaterial(nil)", "[!!!ERROR!!!] Couldn't add material to template with name 'flash'\n"},
        {"return f:addAnimFrame(-1)", "[!!!ERROR!!!] Couldn't add anim frame to template with name 'flash'\n"},
        {"return f:addAffector(nil)", "[!!!ERROR!!!] Couldn't add affector to template with name 'flash'\n"},
    };
    for (const auto& r : refused)
    {
        mLog.clear();
        EXPECT_EQ(eval(r.code), "false") << r.code;
        EXPECT_EQ(countLine(r.line), 1) << r.code;
    }
    // A sprite is no material: reported by the reader, then refused.
    mLog.clear();
    EXPECT_EQ(eval("return t:addMaterial(spr)"), "false");
    EXPECT_EQ(mLog.count("function must return a userdata of class [Material], actual class is [Sprite], index: 2\n"),
              1);

    // What a made game sprite gets: the material, the layer, the sprite flags,
    // the queue and a clone of each affector.
    eval("t:setSpriteFlags(" + std::to_string(SPRITE_FLAG_HIDDEN) +
         ") t:setQueue(-1) "
         "t:addAffector(test_affector('fade', 100))");
    gJournal.clear();
    EXPECT_EQ(eval("g = t:obtain() return getmetatable(g) == GameSprite and g:getSprite():getMaterial():getName()"),
              "blue");
    GameSprite* g = global<GameSprite>("g");
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(isQueued(g));
    EXPECT_EQ(g->getSprite()->getLayer(), 4);
    EXPECT_EQ(g->getSprite()->getFlags(), unsigned(SPRITE_FLAG_HIDDEN));
    EXPECT_EQ(g->getFlags(), GAME_SPRITE_FLAG_DESTROY_SPRITE);
    EXPECT_EQ(gJournal, (std::vector<std::string>{"fade' 0"}));

    // The frames template makes animated sprites at its frame rate.
    eval("f:setAnimFrameRate(12)");
    EXPECT_EQ(eval("h = f:obtain() return h:getSprite():getMaterial():getName()"), "red");
    auto* anim = dynamic_cast<AnimSprite*>(global<GameSprite>("h")->getSprite());
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->getFrameRate(), 12.0f);

    // Called on the class table, the methods refuse.
    EXPECT_EQ(eval("return tostring(GameSpriteTemplate:obtain()) .. ' ' .. tostring(GameSpriteTemplate:getName()) "
                   ".. ' ' .. tostring(GameSpriteTemplate:addMaterial(Material:get('red'))) .. ' ' .. "
                   "tostring(GameSpriteTemplate:addAnimFrame(0))"),
              "nil nil false false");
    // The template lets go of its reference when it goes.
    const int32_t held = blue->getRefCount();
    eval("GameSpriteTemplate_removeAll()");
    EXPECT_EQ(blue->getRefCount(), held - 1);
    AnimSprite::removeFramesStorage(slot);
}

TEST_F(LuaGameSpriteTest, MethodsCalledOnTheClassTableRefuse)
{
    const struct
    {
        const char* call;
        const char* expected;
    } cases[] = {
        {"GameSprite:getSprite()", "nil"},     {"GameSprite:getElapsedTime()", "nil"},
        {"GameSprite:getUID()", "nil"},        {"GameSprite:isPaused()", "false"},
        {"GameSprite:getPosition()", "nil"},   {"GameSprite:addAffector(test_affector('x', 5))", "false"},
        {"GameSpriteAffector:clone()", "nil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("return ") + c.call), c.expected) << c.call;
    EXPECT_EQ(eval("GameSprite:setFlag(8, true) GameSprite:pause() GameSprite:play() "
                   "GameSprite:setPosition(Vec2(1, 1)) "
                   "GameSprite:clearAffectors() GameSprite:setListener(nil) GameSpriteTemplate:setQueue(2) "
                   "GameSpriteTemplate:setSpriteFlags(1) GameSpriteTemplate:setAnimFrameRate(1) return 1"),
              "1");
    EXPECT_EQ(mAsserts.count(), 0u);
}

// ---- The shaker ----------------------------------------------------------------------

TEST_F(LuaGameSpriteTest, TheShakerOffsetsTheSceneWithinItsAmplitudeAndStops)
{
    gRandom = {10000, 0};  // offsets at +amplitude on x, -amplitude on y, before the fade
    math::setRandomSource(pinnedRandom);
    eval("shaker_init(0)");
    frame();
    // A 10 x 20 sprite at (20, 20).
    eval("spr:setPosition(Vec2(20, 20))");
    mtl::Image image = frame();
    const uint32_t red = 0xFFFF0000u;
    ASSERT_EQ(pixel(image, 25, 30), red);
    ASSERT_NE(pixel(image, 34, 22), red);

    eval("shaker_start(1, 0.05, 8, 0)");
    EXPECT_EQ(shaker::getTimeLeft(), 1.0f);
    image = frame();
    const Vec2 offset = Render::get()->getView2D()->getOffset();
    EXPECT_EQ(offset, Vec2(8, -8));
    // The view moved by the offset: what shows, the other way.
    EXPECT_EQ(pixel(image, 25 - 8, 30 + 8), red);
    EXPECT_NE(pixel(image, 28, 22), red);

    // A weaker start changes nothing; a stronger one adds its time.
    const float left = shaker::getTimeLeft();
    eval("shaker_start(5, 0.05, 4, 0)");
    EXPECT_EQ(shaker::getTimeLeft(), left);
    EXPECT_EQ(shaker::getAmplitude(), 8.0f);
    // Its step too: every frame crosses a step from now on.
    eval("shaker_start(2, 0.01, 12, 0.5)");
    EXPECT_FLOAT_EQ(shaker::getTimeLeft(), left + 2);
    EXPECT_EQ(shaker::getAmplitude(), 12.0f);

    // The offset stays within the amplitude, and fades over the last half second.
    float largest = 0;
    while (shaker::getTimeLeft() > 0.3f)
    {
        frame();
        largest = std::max(largest, std::fabs(Render::get()->getView2D()->getOffset().x));
    }
    EXPECT_EQ(largest, 12.0f);
    const float remaining = shaker::getTimeLeft();
    frame();
    const float fade = std::min(remaining / 0.5f, 1.0f);
    EXPECT_LT(fade, 1.0f);
    EXPECT_NEAR(std::fabs(Render::get()->getView2D()->getOffset().x), 12 * fade, 1e-3);

    eval("shaker_stop()");
    EXPECT_EQ(Render::get()->getView2D()->getOffset(), Vec2(0, 0));
    EXPECT_EQ(shaker::getTimeLeft(), 0.0f);
    image = frame();
    EXPECT_EQ(pixel(image, 25, 30), red);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(LuaGameSpriteTest, AShakeOfNoTimeStepOrAmplitudeIsReportedAndNotStarted)
{
    eval("shaker_init(0)");
    const char* starts[] = {
        "shaker_start(0, 0.1, 5, 0)",  "shaker_start(1, 0, 5, 0)",     "shaker_start(1, 0.1, 0, 0)",
        "shaker_start(-1, 0.1, 5, 0)", "shaker_start(1, 0.1, -5, 0)",  "shaker_start(0/0, 0.1, 5, 0)",
        "shaker_start(1, 0/0, 5, 0)",  "shaker_start('x', 0.1, 5, 0)", "shaker_start()",
    };
    for (const char* start : starts)
    {
        mAsserts.clear();
        EXPECT_EQ(eval(std::string(start) + " return 1"), "1") << start;
        EXPECT_EQ(mAsserts.countExpression("time > 0 && step > 0 && amplitude > 0"), 1) << start;
        EXPECT_EQ(shaker::getTimeLeft(), 0.0f) << start;
        EXPECT_EQ(shaker::getAmplitude(), 0.0f) << start;
    }
    frame();
    EXPECT_EQ(Render::get()->getView2D()->getOffset(), Vec2(0, 0));
    EXPECT_EQ(Render::get()->getShaking(), 0);
}
}  // namespace

namespace
{
TEST_F(LuaGameSpriteTest, ScriptObjectsOfGoneSpritesTemplatesAndAffectorsAreRefusedWithOneError)
{
    // The game sprite releases the affector at its first step (dt 0); the
    // queue drops a removed game sprite, and the owned sprite with it, at its
    // next step; a removed template is deleted at once. The script keeps all.
    ASSERT_EQ(eval("gs = GameSprite_createFromSprite(spr) a = test_affector('once', 1) "
                   "t = GameSpriteTemplate_create('spark', 4) t:addMaterial(Material:get('red')) "
                   "keptSprite = gs:getSprite() return gs:addAffector(a)"),
              "true");
    EXPECT_EQ(gJournal, (std::vector<std::string>{"once 0", "release once"}));
    eval("GameSprite_remove(gs) GameSpriteTemplate_remove(t)");
    frame();
    eval("other = GameSprite_createFromSprite(Sprite.create(Material:get('blue'), 1))");
    gJournal.clear();
    mAsserts.clear();
    const struct
    {
        const char* call;
        const char* error;
    } cases[] = {
        {"a.clone, a", "luaL_GameSpriteAffector object used after it was destroyed, in GameSpriteAffector:clone"},
        {"a.update, a, other, 0.5",
         "luaL_GameSpriteAffector object used after it was destroyed, in GameSpriteAffector:update"},
        {"other.addAffector, other, a",
         "luaL_GameSpriteAffector object used after it was destroyed, as argument 2 of GameSprite:addAffector"},
        {"gs.getElapsedTime, gs", "luaL_GameSprite object used after it was destroyed, in GameSprite:getElapsedTime"},
        {"gs.setPosition, gs, Vec2(1, 1)",
         "luaL_GameSprite object used after it was destroyed, in GameSprite:setPosition"},
        {"GameSprite_remove, gs",
         "luaL_GameSprite object used after it was destroyed, as argument 1 of GameSprite_remove"},
        {"t.obtain, t", "luaL_GameSpriteTemplate object used after it was destroyed, in GameSpriteTemplate:obtain"},
        {"GameSpriteTemplate_remove, t",
         "luaL_GameSpriteTemplate object used after it was destroyed, as argument 1 of GameSpriteTemplate_remove"},
        {"keptSprite.getSize, keptSprite", "luaL_Sprite object used after it was destroyed, in Sprite:getSize"},
        {"GameSprite_createFromSprite, keptSprite",
         "luaL_Sprite object used after it was destroyed, as argument 1 of GameSprite_createFromSprite"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("return select(2, pcall(") + c.call + "))"), c.error) << c.call;
    // Nothing ran: no affector call, no report, and the living game sprite is as it was.
    EXPECT_TRUE(gJournal.empty());
    EXPECT_EQ(mAsserts.count(), 0u);
    EXPECT_EQ(global<GameSprite>("other")->getNumAffectors(), 0u);
    // Living affectors, clones among them, are taken as before.
    EXPECT_EQ(eval("b = test_affector('twice', 100) c = b:clone() return other:addAffector(c) and "
                   "other:addAffector(b)"),
              "true");
    EXPECT_EQ(global<GameSprite>("other")->getNumAffectors(), 2u);
}
}  // namespace
