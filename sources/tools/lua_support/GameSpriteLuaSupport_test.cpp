/*
 * Runs short Lua snippets through eval and then checks, from C++, the game sprites, queues,
 * affector buffers, logs and asserts they leave behind. Objects pass between the two sides as Lua
 * globals, set before a snippet and read back after it. Time moves by calls of step, so a test
 * attaches an affector, steps past a chosen moment and looks again; a game sprite left without
 * affectors ends at its next step. Many checks compare a count taken before a call with one taken
 * after it, which shows who owns and destroys a sprite. The last two tests run the sample map and
 * effects scripts on real map objects.
 */
#include "tools/lua_support/GameSpriteLuaSupport.h"

#include "affectors/AffectorTestFixture.h"
#include "affectors/AppearanceAffectors.h"
#include "affectors/MotionAffectors.h"
#include "affectors/SoundAffectors.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "gameplay/camera/Camera.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/GameSpriteTemplate.h"
#include "graphics/2d/SSI/SpriteShaderInfo.h"
#include "lua/LuaZyr.h"
#include "lua/LuaZyrEngineExport.h"
#include "tools/lua_support/GameLuaObjectSupport.h"

#include <lua.hpp>

#include <cmath>
#include <functional>
#include <string>

namespace
{
using qor_test::AffectorTest;

// The particle queue beside the effects queue, a frames storage of two
// frames, and globals `spr` (a plain sprite) for the scripts.
class GameSpriteScriptTest : public AffectorTest
{
protected:
    // The base set-up has to come first: the frames and the plain sprite need its material, and
    // setting the global needs a script state.
    void SetUp() override
    {
        AffectorTest::SetUp();
        vary::QueueParams params;
        params.capacity = 8;
        params.minStep = 0.0f;
        params.maxStep = 100.0f;
        params.name = "VARY_PARTICLES_QUEUE";
        ASSERT_TRUE(vary::createQueue(game_queues::kParticles, params));
        // Both frames show the same material, so a test tells them apart by the frame index and
        // not by what is drawn.
        Material* frames[] = {mMaterial, mMaterial};
        mSlot = AnimSprite::addFramesStorage(frames, 2);
        ASSERT_GE(mSlot, 0);
        setGlobal("spr", Sprite::create(mMaterial, 1));
        // Drops whatever asserts the set-up raised, so that a test can count its own from zero.
        mAsserts.clear();
    }
    // Queues and templates go before the sprites their game sprites draw, and the sprites go
    // before the frames storage that the animated ones were made from. The base comes last, since
    // it was set up first.
    void TearDown() override
    {
        vary::destroyQueue(game_queues::kParticles);
        GameSpriteTemplate::removeAll();
        vary::clearQueue(game_queues::kGameEffects);
        // Clearing the globals and collecting at once makes Lua let go of its sprite values while
        // the engine is still up, not at some later collection.
        eval("spr = nil anim = nil collectgarbage('collect')");
        // The root is read again after each removal, so the loop depends on remove unlinking the
        // sprite it is given; it ends when no root is left.
        while (Sprite* s = Sprite::_root())
            Sprite::remove(s);
        AnimSprite::removeFramesStorage(mSlot);
        mKept.clear();
        AffectorTest::TearDown();
    }

    // Pushes one value and lets lua_setglobal pop it, so the Lua stack is as deep after the call
    // as before. An earlier global of the same name is replaced.
    template <class T>
    static void setGlobal(const char* name, T* value)
    {
        lua_State* L = luaZyr::getState();
        luaZyr::toLua(L, value);
        lua_setglobal(L, name);
    }
    // Scene objects go through pushGameObject and not through setGlobal: the script value it makes
    // can be refused with a script error once the object has ended, which the listener tests rely
    // on.
    static void setObject(const char* name, GameLuaObject* object)
    {
        lua_State* L = luaZyr::getState();
        lua_support::pushGameObject(L, object);
        lua_setglobal(L, name);
    }
    // Reads a global back as a C++ pointer, without taking any ownership of the object.
    template <class T>
    static T* global(const char* name)
    {
        lua_State* L = luaZyr::getState();
        lua_getglobal(L, name);
        T* object = luaZyr::fromLua<T*>(L, -1);
        // Empties the whole stack, not just the value read, so this must not be called while other
        // values on the stack are still needed.
        lua_settop(L, 0);
        return object;
    }
    // Makes a new animated sprite over the two frames and points the global `anim` at it. A
    // snippet that says `anim` therefore means the sprite of the latest call.
    AnimSprite* newAnim()
    {
        AnimSprite* anim = AnimSprite::create(mSlot, 1);
        setGlobal("anim", anim);
        return anim;
    }

    // The index of the frames storage. It is -1 until SetUp has made the storage, and newAnim
    // can't be used before that.
    int32_t mSlot = -1;
};

// ---- Scene objects as listeners ----

class SpriteListenerTest : public GameSpriteScriptTest
{
protected:
    // The script in running() names `anchor`, so the object has to be a global before the first
    // call.
    void SetUp() override
    {
        GameSpriteScriptTest::SetUp();
        setObject("anchor", objectAt("anchor", Vec2(10, 10)));
    }
    // A game sprite that runs for one second (a follower of "anchor"),
    // made by the script as the global `name`.
    GameSprite* running(const std::string& name)
    {
        // The global `s` is overwritten at each call, but the game sprite made from it keeps its
        // own sprite, so several can run side by side.
        setGlobal("s", keptSprite());
        // The affector's window is 0 to 1 s; once it is over the game sprite has nothing left to
        // run and ends. EXPECT is used because the ASSERT macros can't return from a function that
        // gives back a value.
        EXPECT_EQ(eval(name + " = GameSprite_createFromExternallyManagedSprite(s) return " + name +
                       ":addAffector(createFollowPositionAffector(0, 1, anchor, Vec2(0, 0)))"),
                  "true");
        return global<GameSprite>(name.c_str());
    }
    // Counts the script calls of `method` in the calls so far, emptying them.
    static int count(const std::string& method)
    {
        // Taking the calls empties the record for all methods, not just the one asked for. A later
        // count of another method sees only what was called since.
        const std::string calls = takeCalls();
        int n = 0;
        // Plain text search: "hq:onGameSpriteFinish" counts the calls on that one object, while
        // "onGameSpriteFinish" alone counts them on any object.
        for (size_t at = calls.find(method); at != std::string::npos; at = calls.find(method, at + 1))
            ++n;
        return n;
    }
};

// Follows the link between a game sprite and its listener from the sprite's side: the notice comes
// once, at the end, and the object's own count of sprites drops with it.
TEST_F(SpriteListenerTest, TheSpritesEndIsToldToTheObjectWhichThenForgetsIt)
{
    GameLuaObject* hq = objectAt("hq", Vec2(20, 20));
    setObject("hq", hq);
    running("gs");
    ASSERT_EQ(eval("gamesprite_setGameLuaObjectAsListener(gs, hq) return true"), "true");
    EXPECT_EQ(hq->getNumGameSprites(), 1u);
    // 0.6 s lies within the one-second window, so no notice is due yet. The second step brings the
    // time to 1.2 s, past the end.
    step(0.6f);
    EXPECT_EQ(count("hq:onGameSpriteFinish"), 0);
    step(0.6f);
    EXPECT_EQ(count("hq:onGameSpriteFinish"), 1);
    EXPECT_FALSE(isQueued(global<GameSprite>("gs")));
    EXPECT_EQ(hq->getNumGameSprites(), 0u);
    // The object ending later touches no game sprite (ASan would stop here).
    hq->removeSelf();
    EXPECT_EQ(count("hq:destroy"), 1);

    // nil clears the listener; a nil sprite does nothing.
    GameLuaObject* pod = objectAt("pod", Vec2(30, 30));
    setObject("pod", pod);
    running("gs2");
    ASSERT_EQ(eval("gamesprite_setGameLuaObjectAsListener(gs2, pod) gamesprite_setGameLuaObjectAsListener(gs2, nil) "
                   "gamesprite_setGameLuaObjectAsListener(nil, pod) return true"),
              "true");
    // Zero covers both calls: nil took away the link that was just made, and the call with a nil
    // sprite made no new one.
    EXPECT_EQ(pod->getNumGameSprites(), 0u);
    step(1.2f);
    // Searches without an object name, so a notice to any object would fail here, not just one to
    // the pod.
    EXPECT_EQ(count("onGameSpriteFinish"), 0);
    EXPECT_TRUE(mAsserts.reports().empty());
}

// The reverse order of ends: the object goes while two game sprites still name it as their
// listener, so it has to reach each of them and clear itself.
TEST_F(SpriteListenerTest, AnObjectThatEndsFirstClearsItselfFromItsSprites)
{
    GameLuaObject* hq = objectAt("hq", Vec2(20, 20));
    setObject("hq", hq);
    GameSprite* first = running("gs1");
    GameSprite* second = running("gs2");
    ASSERT_EQ(eval("gamesprite_setGameLuaObjectAsListener(gs1, hq) gamesprite_setGameLuaObjectAsListener(gs2, hq) "
                   "return true"),
              "true");
    EXPECT_EQ(hq->getNumGameSprites(), 2u);
    hq->removeSelf();
    // Also empties the call record, so the count after the step covers just the time after the
    // object's end.
    EXPECT_EQ(count("hq:destroy"), 1);
    // Both sprites run to their end and tell nobody: without the hook they
    // would call the freed object.
    step(1.2f);
    EXPECT_FALSE(isQueued(first));
    EXPECT_FALSE(isQueued(second));
    EXPECT_EQ(count("onGameSpriteFinish"), 0);
    // The ended object's script value is refused, not followed.
    running("gs3");
    EXPECT_NE(eval("gamesprite_setGameLuaObjectAsListener(gs3, hq)").find("used after its scene object ended"),
              std::string::npos);
    EXPECT_TRUE(mAsserts.reports().empty());
}

// A game sprite that was removed stays in the queue until the next step, and in that gap a script
// can still give it a listener.
TEST_F(SpriteListenerTest, ARemovedSpriteIsReportedAndTakesTheListenerAllTheSame)
{
    GameLuaObject* hq = objectAt("hq", Vec2(20, 20));
    setObject("hq", hq);
    running("gs");
    ASSERT_EQ(eval("GameSprite_remove(gs) gamesprite_setGameLuaObjectAsListener(gs, hq) return true"), "true");
    // The assert reports the removed sprite but does not stop the call: there is one report, and
    // the object counts one sprite all the same.
    EXPECT_EQ(mAsserts.countExpression("mGameSpriteIsValid"), 1);
    EXPECT_EQ(hq->getNumGameSprites(), 1u);
    step(0.1f);  // the queue drops the removed sprite without a finish notice
    // The link has to be undone on this path too. Otherwise the object would keep a pointer to a
    // game sprite that the queue has already dropped.
    EXPECT_EQ(hq->getNumGameSprites(), 0u);
    EXPECT_EQ(count("onGameSpriteFinish"), 0);
}

// Compares the flags bit for bit. The waiting creator has 16 more than its plain counterpart (5
// and 21), and a last argument of true adds the same 16 (4 and 20).
TEST_F(GameSpriteScriptTest, EachCreatorGivesItsFlags)
{
    const struct
    {
        const char* call;
        uint8_t flags;
    } cases[] = {
        {"GameSprite_createFromExternallyManagedSprite(anim)", 0},
        {"GameSprite_createFromAnimSprite(anim)", 5},
        {"GameSprite_createFromAnimSpriteAndWaitFinish(anim)", 21},
        {"GameSprite_createFromExternallyManagedAnimSprite(anim)", 0},
        {"GameSprite_createFromExternallyManagedUpdatableAnimSprite(anim, true)", 20},
        {"GameSprite_createFromExternallyManagedUpdatableAnimSprite(anim, false)", 4},
    };
    for (const auto& c : cases)
    {
        // Each case needs a sprite of its own, because a creator refuses one that a game sprite
        // already holds, and nothing here steps the earlier ones to their end.
        newAnim();
        ASSERT_EQ(eval(std::string("gs = ") + c.call + " return getmetatable(gs) == GameSprite"), "true") << c.call;
        GameSprite* gs = global<GameSprite>("gs");
        EXPECT_EQ(gs->getFlags(), c.flags) << c.call;
        EXPECT_EQ(gs->_getQueue(), int32_t(game_queues::kGameEffects));
    }
    // A nil sprite gives nil quietly: the two checks for empty records below cover this call as
    // well.
    EXPECT_EQ(eval("return GameSprite_createFromAnimSprite(nil)"), "nil");
    EXPECT_TRUE(mAsserts.reports().empty());
    EXPECT_TRUE(mLogs.records().empty());
}

// Tells owning creators from the others by the number of live animated sprites once the game
// sprite has ended.
TEST_F(GameSpriteScriptTest, WhoDestroysTheSpriteWhenTheGameSpriteEnds)
{
    const struct
    {
        const char* function;
        bool destroyed;
    } cases[] = {
        {"GameSprite_createFromExternallyManagedSprite", false},
        {"GameSprite_createFromAnimSprite", true},
        {"GameSprite_createFromExternallyManagedAnimSprite", false},
    };
    for (const auto& c : cases)
    {
        newAnim();
        // Taken after newAnim, so the sprite under test is in the count. It is taken again for
        // each case, since the sprites that are not destroyed add up.
        const int32_t before = AnimSprite::getNumAnimSprites();
        ASSERT_EQ(eval(std::string("gs = ") + c.function + "(anim) return gs ~= nil"), "true");
        step(0.1f);  // no affector: the game sprite ends at its first step
        EXPECT_EQ(AnimSprite::getNumAnimSprites(), c.destroyed ? before - 1 : before) << c.function;
    }
    // Waiting for the animation: kept until its last frame is held.
    AnimSprite* anim = newAnim();
    anim->addFlags(SPRITE_FLAG_ANIM_HOLD);
    // At 10 frames a second the two frames last 0.2 s. The step to 0.05 s is still in the first
    // frame, so the sprite is kept; at 0.35 s the animation is over, and the last short step lets
    // the game sprite end.
    anim->setFrameRate(10);
    const int32_t before = AnimSprite::getNumAnimSprites();
    ASSERT_EQ(eval("gs = GameSprite_createFromAnimSpriteAndWaitFinish(anim) return gs ~= nil"), "true");
    step(0.05f);
    EXPECT_EQ(AnimSprite::getNumAnimSprites(), before);
    step(0.3f);
    step(0.05f);
    EXPECT_EQ(AnimSprite::getNumAnimSprites(), before - 1);
}

// A refusal does not undo the handing over: the owning creators destroy the plain sprite they were
// given, while the externally managed one leaves it to the script.
TEST_F(GameSpriteScriptTest, APlainSpriteIsRefusedWhereAnAnimationIsAsked)
{
    const struct
    {
        const char* function;
        bool destroyed;
    } cases[] = {
        {"GameSprite_createFromAnimSprite(s)", true},
        {"GameSprite_createFromAnimSpriteAndWaitFinish(s)", true},
        {"GameSprite_createFromExternallyManagedUpdatableAnimSprite(s, false)", false},
    };
    for (const auto& c : cases)
    {
        setGlobal("s", Sprite::create(mMaterial, 1));
        // Counts plain sprites this time, since the sprite handed in is not an animated one.
        const int32_t before = Sprite::getNumObtained();
        mAsserts.clear();
        EXPECT_EQ(eval(std::string("return ") + c.function), "nil");
        EXPECT_EQ(mAsserts.countExpression("!\"Invalid sprite type!\""), 1) << c.function;
        EXPECT_EQ(Sprite::getNumObtained(), c.destroyed ? before - 1 : before) << c.function;
    }
}

// No creator takes a sprite that a game sprite already holds, or that an
// owner outside the scripts keeps: an owning game sprite would destroy it
// under the other, and one that leaves it to the script would draw through
// it after the other destroyed it. Each is refused with one warning naming
// the creator, as the game's destroy of either is; the sprite stays as it
// was, and the game sprite that holds it goes on.
TEST_F(GameSpriteScriptTest, NoCreatorTakesASpriteThatAGameSpriteOrAnotherOwnerHas)
{
    AnimSprite* kept = AnimSprite::create(mSlot, 1);
    // Marks the sprite as kept by an owner outside the scripts, which in this test is the test
    // itself.
    kept->keepForOwner();
    setGlobal("kept", kept);
    AnimSprite* held = newAnim();
    // An owning creator is used on purpose, so that the end of the holder takes `anim` with it
    // further down.
    ASSERT_EQ(eval("holder = GameSprite_createFromAnimSprite(anim) return holder ~= nil"), "true");
    GameSprite* holder = global<GameSprite>("holder");
    const char* const creators[] = {
        "GameSprite_createFromExternallyManagedSprite(%s)",
        "GameSprite_createFromAnimSprite(%s)",
        "GameSprite_createFromAnimSpriteAndWaitFinish(%s)",
        "GameSprite_createFromExternallyManagedAnimSprite(%s)",
        "GameSprite_createFromExternallyManagedUpdatableAnimSprite(%s, true)",
    };
    const struct
    {
        const char* sprite;
        const char* refusal;
    } sprites[] = {
        {"anim", "refused: a game sprite already holds the sprite"},
        {"kept", "refused: the sprite belongs to its owner"},
    };
    // Taken once both sprites exist. Since each call below must be refused, the number must stay
    // the same through all of them.
    const int32_t before = AnimSprite::getNumAnimSprites();
    for (const char* creator : creators)
    {
        for (const auto& s : sprites)
        {
            std::string call = creator;
            // Puts the global's name in place of the two characters "%s", so
            // "GameSprite_createFromAnimSprite(%s)" becomes
            // "GameSprite_createFromAnimSprite(anim)".
            call.replace(call.find("%s"), 2, s.sprite);
            // Cleared before each call, so that a count of 1 means one warning from this call and
            // not one left from an earlier round.
            mLogs.clear();
            EXPECT_EQ(eval("return " + call), "nil") << call;
            // The name before the bracket must open the warning, which proves that the message
            // names the creator that was called and not a shared helper.
            const std::string function = call.substr(0, call.find('('));
            EXPECT_EQ(mLogs.count(function + " " + s.refusal), 1) << call;
            EXPECT_EQ(AnimSprite::getNumAnimSprites(), before) << call;
        }
    }
    // Nor does the game's own destroy take either.
    const struct
    {
        const char* sprite;
        const char* refusal;
    } destroys[] = {
        {"anim", "tools_destroySprite refused: a game sprite holds the sprite"},
        {"kept", "tools_destroySprite refused: the sprite belongs to its owner"},
    };
    for (const auto& d : destroys)
    {
        mLogs.clear();
        eval(std::string("tools_destroySprite(") + d.sprite + ")");
        EXPECT_EQ(mLogs.count(d.refusal), 1) << d.sprite;
        EXPECT_EQ(AnimSprite::getNumAnimSprites(), before) << d.sprite;
    }
    // After all the refusals the first game sprite is still queued and still draws the same
    // sprite.
    EXPECT_TRUE(isQueued(holder));
    EXPECT_EQ(holder->getSprite(), held);
    EXPECT_TRUE(mAsserts.reports().empty());
    // Once the holder goes (and its sprite with it), a sprite of the
    // script's own is taken again.
    step(0.1f);
    // The holder has no affector, so one step ends it and destroys `anim`. The kept sprite lives
    // on, hence one less and not two.
    EXPECT_EQ(AnimSprite::getNumAnimSprites(), before - 1);
    newAnim();
    EXPECT_EQ(eval("return getmetatable(GameSprite_createFromExternallyManagedAnimSprite(anim)) == GameSprite"),
              "true");
    kept->destroy();
}

// The 64 game sprites of the loop fill the effects queue; none of them is stepped, so none makes
// room again.
TEST_F(GameSpriteScriptTest, AFullQueueGivesNilAndAnOwnedSpriteGoes)
{
    // Each game sprite over a sprite of its own: a held sprite makes no second one.
    ASSERT_EQ(eval("for i = 1, 64 do "
                   "GameSprite_createFromExternallyManagedSprite(Sprite.create(Material:get('white'), 1)) end "
                   "return 1"),
              "1");
    newAnim();
    const int32_t before = AnimSprite::getNumAnimSprites();
    EXPECT_EQ(eval("return GameSprite_createFromAnimSprite(anim)"), "nil");
    // An owning creator that finds no place still destroys the sprite it was given, so a script
    // that gets nil must not use that sprite again.
    EXPECT_EQ(AnimSprite::getNumAnimSprites(), before - 1);
    EXPECT_EQ(eval("return GameSprite_createFromExternallyManagedSprite(spr)"), "nil");
}

TEST_F(GameSpriteScriptTest, TemplatesGoToTheirQueuesAndOnlyParticlesAreCleared)
{
    EXPECT_EQ(eval("return getVaryGameEffectsQueue()"), "12");
    ASSERT_EQ(eval("fx = createGameSpriteTemplate('fx', 3) p = createGameSpriteTemplateForParticle('spark', 4) "
                   "fx:addMaterial(Material:get('white')) p:addMaterial(Material:get('white')) return 1"),
              "1");
    GameSpriteTemplate* fx = global<GameSpriteTemplate>("fx");
    GameSpriteTemplate* p = global<GameSpriteTemplate>("p");
    ASSERT_TRUE(fx && p);
    // The plain template names no queue of its own, shown by -1, yet its game sprites end up on
    // the effects queue, as the counts below show. The particle template names its queue.
    EXPECT_EQ(fx->getQueue(), -1);
    EXPECT_EQ(p->getQueue(), 15);
    EXPECT_EQ(fx->getLayer(), 3);
    EXPECT_EQ(fx->getGameSpriteFlags(), GAME_SPRITE_FLAG_DESTROY_SPRITE);
    // Each keeps its game sprites alive with an endless affector.
    ASSERT_EQ(eval("for i = 1, 3 do fx:obtain():addAffector(createPositionAffector(0, floatInfinity(), Vec2(0, 0), "
                   "Vec2(1, 1))) p:obtain():addAffector(createPositionAffector(0, floatInfinity(), Vec2(0, 0), "
                   "Vec2(1, 1))) end return 1"),
              "1");
    int32_t effects = 0;
    int32_t particles = 0;
    vary::getQueueObjects(game_queues::kGameEffects, effects);
    vary::getQueueObjects(game_queues::kParticles, particles);
    EXPECT_EQ(effects, 3);
    EXPECT_EQ(particles, 3);
    // Returns nothing, and must empty the particle queue at once: the counts are read again
    // without a step in between.
    EXPECT_EQ(eval("return removeAllParticles()"), "nil");
    vary::getQueueObjects(game_queues::kGameEffects, effects);
    vary::getQueueObjects(game_queues::kParticles, particles);
    EXPECT_EQ(effects, 3);
    EXPECT_EQ(particles, 0);

    // Names: empty, taken, over-long.
    mLogs.clear();
    EXPECT_EQ(eval("return createGameSpriteTemplate('', 1)"), "nil");
    EXPECT_EQ(mLogs.count("Couldn't create Game Sprite Template! Invalid name!"), 1);
    // The name was taken by a template of the other kind, so both creators share one set of names.
    EXPECT_EQ(eval("return createGameSpriteTemplateForParticle('fx', 1)"), "nil");
    EXPECT_EQ(mLogs.count("Couldn't create Game Sprite Template with name 'fx' because it's already exists!"), 1);
    // Names are cut and not refused: of 40 letters the first 31 are kept. Two long names that
    // differ only after that would be the same name.
    EXPECT_EQ(eval("return createGameSpriteTemplate(string.rep('n', 40), 1):getName()"), std::string(31, 'n'));
}

TEST_F(GameSpriteScriptTest, DestroyingAnAffectorReleasesOnlyAnUnownedOne)
{
    // The buffer is full when all its affectors are back in it. It stops being full when a script
    // creates one and is full again once that one is released.
    auto& pool = affector_buffer::gBuffer<PositionAffector>;
    EXPECT_EQ(eval("return destroyAffector(nil)"), "nil");
    ASSERT_EQ(eval("a = createPositionAffector(0, 1, Vec2(0, 0), Vec2(1, 1)) return 1"), "1");
    EXPECT_FALSE(pool.isFull());
    EXPECT_EQ(eval("return destroyAffector(a)"), "nil");
    EXPECT_TRUE(pool.isFull());
    // The stale script object is refused with one script error naming it and
    // the call: nothing is released twice.
    EXPECT_EQ(eval("destroyAffector(a) return 1"),
              "<error: [string \"destroyAffector(a) return 1\"]:1: luaL_GameSpriteAffector object used after it was "
              "destroyed, as argument 1 of destroyAffector>");
    EXPECT_TRUE(pool.isFull());

    // An attached one is the game sprite's.
    ASSERT_EQ(eval("gs = GameSprite_createFromExternallyManagedSprite(spr) b = createPositionAffector(0, 10, Vec2(0, "
                   "0), Vec2(1, 1)) return gs:addAffector(b)"),
              "true");
    mLogs.clear();
    // The refused destroy leaves the script value usable: it can still be passed to addAffector,
    // which then fails for a reason of its own, that the affector has an owner. Hence one warning
    // of each kind.
    EXPECT_EQ(eval("destroyAffector(b) return gs:addAffector(b)"), "false");
    EXPECT_EQ(mLogs.count("destroyAffector: the affector belongs to"), 1);
    EXPECT_EQ(mLogs.count("already has an owner"), 1);
    EXPECT_EQ(global<GameSprite>("gs")->getNumAffectors(), 1u);
    EXPECT_TRUE(mAsserts.reports().empty());
}

// Moves the end of a running affector, and shows that kinds without a time range are refused.
TEST_F(GameSpriteScriptTest, TimeToFinishIsForTimeRangeKindsOnly)
{
    ASSERT_EQ(eval("a = createPositionAffector(1, 10, Vec2(0, 0), Vec2(1, 1)) "
                   "gs = GameSprite_createFromExternallyManagedSprite(spr) return gs:addAffector(a)"),
              "true");
    step(2.5f);
    // An argument of 0 puts the end at the present moment. The time runs from the attach and not
    // from the window's start at 1, so after a step of 2.5 s both the end and the time read 2.5,
    // not 1.5.
    EXPECT_EQ(eval("return setTimeToFinishAffector(a, 0)"), "true");
    // The cast holds because a single affector was attached, and it is a position affector.
    auto* a = static_cast<PositionAffector*>(global<GameSprite>("gs")->getAffector(0));
    EXPECT_FLOAT_EQ(a->getTimeRange().getEnd(), 2.5f);
    EXPECT_FLOAT_EQ(a->getTimeRange().getTime(), 2.5f);

    EXPECT_EQ(eval("return setTimeToFinishAffector(nil, 1)"), "false");
    EXPECT_EQ(mAsserts.countExpression("affector"), 1);
    // The random position affector takes a delay and no window, so there is no end to move. It was
    // never attached, so the script has to destroy it itself.
    EXPECT_EQ(eval("r = createRandomPositionAffector(1, Vec2(0, 0), Vec2(0, 0)) "
                   "local ok = setTimeToFinishAffector(r, 1) destroyAffector(r) return ok"),
              "false");
    EXPECT_EQ(mAsserts.countExpression("!\"Invalid affector type\""), 1);
    EXPECT_EQ(eval("local i = floatInfinity() return i > 3.4e38 and i + 1 == i"), "true");
}

// Leaves out one needed scene object at a time, either end of a path in turn, and expects nil with
// one warning instead of an affector that would follow nothing.
TEST_F(GameSpriteScriptTest, CreatorsNeedTheirSceneObjects)
{
    GameLuaObject* hq = objectAt("hq", Vec2(20, 20));
    setObject("hq", hq);
    newAnim();
    const char* const calls[] = {
        "createFollowPositionAffector(0, 1, nil, Vec2(0, 0))",
        "createFollowPositionAndLayerAffector(0, 1, nil, Vec2(0, 0), 1)",
        "createFollowLayerAffector(0, 1, nil, 0)",
        "createMoveFromObjectToObjectAffector(0, 1, hq:getGamePosition(), Vec2(0, 0), nil, Vec2(0, 0))",
        "createGrenadeTrajectoryAffector(0, 1, 10, hq, Vec2(0, 0), nil, Vec2(0, 0))",
        "createAdvancedRocketTrajectoryAffector(0, 1, 10, nil, Vec2(0, 0), hq, Vec2(0, 0))",
        "createMultiRocketTrajectoryAffector(0, 1, 10, hq, Vec2(0, 0), nil, Vec2(0, 0))",
        "createFollowedRectEmitterAffector(0, 1, nil, 1, 0, Vec2(0, 0), Vec2(0, 0), 0, nil, 0, 1)",
        "createFollowShadeAffector(0, 1, anim, Vec2(10, 10), nil, Vec2(0, 0))",
    };
    for (const char* call : calls)
    {
        mLogs.clear();
        EXPECT_EQ(eval(std::string("return ") + call), "nil") << call;
        EXPECT_EQ(mLogs.count("no affector"), 1) << call;
    }
    // The refusals leave no affector taken from its buffer, so a script that gets nil has nothing
    // to release.
    EXPECT_TRUE(affector_buffer::allBuffersFull());
    // A shade's owner must be a unit or a hero: a plain scene object is refused.
    mAsserts.clear();
    // Here an object is given but it has no update logic, so the refusal comes with an assert,
    // unlike the missing objects above.
    EXPECT_EQ(eval("return createFollowShadeAffector(0, 1, anim, Vec2(10, 10), hq, Vec2(0, 0))"), "nil");
    EXPECT_EQ(mAsserts.countExpression("mOwner->getUpdateLogic()"), 1);

    // With their objects they make affectors that act on attach.
    ASSERT_EQ(eval("gs = GameSprite_createFromExternallyManagedSprite(spr) "
                   "return gs:addAffector(createFollowPositionAndLayerAffector(0, 1, hq, Vec2(2, 3), 0)) and "
                   "gs:addAffector(createMoveFromObjectToObjectWithAccelAffector(0, 1, hq:getGamePosition(), "
                   "Vec2(0, 0), hq:getGamePosition(), Vec2(0, 0)))"),
              "true");
    GameSprite* gs = global<GameSprite>("gs");
    EXPECT_EQ(gs->getNumAffectors(), 2u);
    // The follow affector adds an offset of (2, 3), but the move affector is attached after it and
    // starts and ends at the building without one. The sprite therefore sits exactly on the
    // building's centre.
    EXPECT_VEC_NEAR(gs->getSprite()->getCenter(), map::cellToPos(Vec2(20, 20)), 1e-3f);
    // The layer comes from the follow affector: the building's Z plus an offset of 0.
    EXPECT_EQ(gs->getSprite()->getLayer(), hq->getZ());
}

// Gives each argument a value that shows in the result, so that two swapped arguments would fail
// the check.
TEST_F(GameSpriteScriptTest, AppearanceCreatorsReadTheirArgumentsInOrder)
{
    // Each call acts on attach (an empty window gives the final value, a
    // delay of 0 the one-shot value) on a fresh game sprite `gs` over a
    // 10 x 20 sprite `s`; the check reads the sprite back.
    GameLuaObject* left = objectAt("left", Vec2(10, 10));
    GameLuaObject* right = objectAt("right", Vec2(14, 10));
    setObject("left", left);
    setObject("right", right);
    // The midpoint case has `left` at one end and nil with a zero offset at the other. A nil end
    // stands for the bare point (0, 0), so the sprite's centre lies at half of this x.
    const Vec2 pl = map::cellToPos(Vec2(10, 10));
    const Vec2 pr = map::cellToPos(Vec2(14, 10));
    // The overlap case stretches the sprite over this distance plus its overlaps of 5 and 3, so
    // the 10 wide sprite must come out 8 longer than the distance.
    const float between = std::sqrt((pl.x - pr.x) * (pl.x - pr.x) + (pl.y - pr.y) * (pl.y - pr.y));
    Sprite* end = keptSprite(Vec2(95, 10));  // centre (100, 20)
    // The stretch between sprites runs from the centre of `e`, (100, 20), to a nil end whose
    // offset gives the point (0, 20). That is 100 long and level, so the 10 wide sprite gets a
    // scale of 10 and an angle of 0.
    setGlobal("e", end);
    const struct
    {
        // Units differ between calls: createRotateAffector takes degrees and reads back 45, while
        // createRandomRotateAffector takes radians, so 1 reads back as about 57.296. In the random
        // scale case the common range is multiplied by each axis: 2 by 3 is 6, and 5 by 0.5 is
        // 2.5.
        const char* call;
        // A std::function and not a plain function pointer, because some checks capture the
        // positions worked out above.
        std::function<bool(const Sprite&)> check;
    } cases[] = {
        {"createAlphaAffector(0, 0, 1, 0.25)", [](const Sprite& s) { return s.getAlpha() == 0.25f; }},
        {"createAlphaAffectorSineStyle(0, 10, 0.25, 0.75, 3.14159)",
         [](const Sprite& s) { return std::fabs(s.getAlpha() - 0.5f) < 1e-5f; }},
        {"createAlphaAffectorSineStyle(0, 10, 0.75, 0.25, 3.14159)",
         [](const Sprite& s) { return s.getAlpha() <= 0; }},  // d = -0.5
        {"createBlinkAffector(0, 0, 0.9, 0.3, 0.5)", [](const Sprite& s) { return s.getAlpha() == 0.3f; }},
        {"createScaleAffector(0, 0, Vec2(1, 1), Vec2(2, 3))",
         [](const Sprite& s) { return s.getScale().x == 2 && s.getScale().y == 3; }},
        {"createScalePulseAffector(0, 10, Vec2(1, 1), Vec2(2, 3), 1)",
         [](const Sprite& s) { return s.getScale().x == 2 && s.getScale().y == 3; }},
        {"createRotateAffector(0, 0, 10, 45)", [](const Sprite& s) { return s.getAngle() == 45; }},
        {"createRandomRotateAffector(0, 0, 1, 0)",
         [](const Sprite& s) { return std::fabs(s.getAngle() - 57.295826f) < 1e-3f; }},
        {"createRandomScaleAffector(0, 0, Vec2(2, 5), Vec2(2, 5), Vec2(3, 0.5))",
         [](const Sprite& s) { return s.getScale().x == 6 && s.getScale().y == 2.5f; }},
        // Single numbers, one scale on both axes: from in [1, 2), shrinking to 0.
        {"createRandomProportionScaleAffector(0, 1, 1, 2, 0)",
         [](const Sprite& s) { return s.getScale().x >= 1 && s.getScale().x < 2 && s.getScale().y == s.getScale().x; }},
        {"createStretchSpriteBetweenSpritesAffector(0, 1, e, Vec2(0, 0), nil, Vec2(0, 20))",
         [](const Sprite& s) { return std::fabs(s.getScale().x - 10) < 1e-3f && s.getAngle() == 0; }},
        {"createStretchSpriteBetweenObjectAndSpritesAffector(0, 1, left, Vec2(0, 0), nil, Vec2(0, 0))",
         [&](const Sprite& s) { return std::fabs(s.getCenter().x - pl.x * 0.5f) < 1e-3f; }},
        {"createStretchSpriteBetweenPointsWithOverlapAffector(0, 1, left, Vec2(0, 0), Vec2(5, 0), right, "
         "Vec2(0, 0), "
         "Vec2(3, 0))",
         [&](const Sprite& s) { return std::fabs(s.getScale().x * 10 - (between + 8)) < 1e-2f; }},
        {"createSetColorAffector(0, 0x8000ff00)", [](const Sprite& s) { return s.getColorARGB() == 0x8000ff00u; }},
        {"createSetVisibleAffector(0, false)", [](const Sprite& s) { return !s.isVisible(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        // A fresh sprite for each case, so a value left by the case before can't pass for the
        // result of this one.
        setGlobal("s", keptSprite());
        ASSERT_EQ(eval(std::string("a = ") + c.call +
                       " gs = GameSprite_createFromExternallyManagedSprite(s) "
                       "return getmetatable(a) == GameSpriteAffector and gs:addAffector(a)"),
                  "true");
        // No step has run since the attach, so this reads what the attach alone did.
        EXPECT_TRUE(c.check(*global<Sprite>("s")));
        // Gives the affector back to its buffer before the next case makes another.
        global<GameSprite>("gs")->clearAffectors();
    }

    // A frame of an animated sprite; the hue reaches its colour matrix.
    AnimSprite* anim = newAnim();
    // Frame 1 is the second of the two frames, so reading it back differs from the first frame,
    // number 0.
    ASSERT_EQ(eval("g = GameSprite_createFromExternallyManagedAnimSprite(anim) "
                   "return g:addAffector(createSetFrameAffector(0, 1)) and "
                   "g:addAffector(createSetHueAffector(0, 2))"),
              "true");
    EXPECT_EQ(anim->getCurFrame(), 1);
    ASSERT_NE(anim->getShaderInfo(), nullptr);
    EXPECT_EQ(anim->getShaderInfo()->getKind(), SpriteShaderInfo::kColorMatrix);
    EXPECT_TRUE(mAsserts.reports().empty());
}

// Two affectors are handed to a sequence and to a loop, which from then on own them and release
// them.
TEST_F(GameSpriteScriptTest, CompositionCreatorsTakeTheAffectorsPassedIn)
{
    ASSERT_EQ(eval("p = createAlphaAffector(0, 0, 1, 0.25) v = createSetVisibleAffector(0, false) "
                   "seq = createSequenceAffector(0, p, 1, nil) loop = createLoopAnotherAffector(0.5, 1, 0, v) "
                   "gs = GameSprite_createFromExternallyManagedSprite(spr) "
                   "return gs:addAffector(seq) and gs:addAffector(loop)"),
              "true");
    Sprite* sprite = global<Sprite>("spr");
    // The sequence applies its first part on attach, while the loop waits for its first 0.5 s, so
    // the alpha has changed but the sprite is still visible.
    EXPECT_FLOAT_EQ(sprite->getAlpha(), 0.25f);
    EXPECT_TRUE(sprite->isVisible());
    step(0.5f);
    EXPECT_FALSE(sprite->isVisible());
    // The prototypes are their compositions' to release.
    mLogs.clear();
    EXPECT_EQ(eval("destroyAffector(p) destroyAffector(v) return 1"), "1");
    EXPECT_EQ(mLogs.count("destroyAffector: the affector belongs to"), 2);
    // Clearing the game sprite releases the sequence and the loop, and they release the affectors
    // passed in. All four must be back for the buffers to be full.
    global<GameSprite>("gs")->clearAffectors();
    EXPECT_TRUE(affector_buffer::allBuffersFull());
}

TEST_F(GameSpriteScriptTest, EmitterCreatorsReadTheirArgumentsInOrder)
{
    // Each emits one spark after half a second, on the effects queue.
    GameLuaObject* pod = objectAt("pod", Vec2(12, 9));
    setObject("pod", pod);
    setGlobal("s", keptSprite(Vec2(0, 0)));  // centre (5, 10)
    // The template's alpha affector lasts 100 s and leaves the alpha at 1. It is there to keep a
    // spark alive, since one without an affector would end before it could be looked at.
    ASSERT_EQ(eval("fx = createGameSpriteTemplate('fx', 3) fx:addMaterial(Material:get('white')) "
                   "fx:addAffector(createAlphaAffector(0, 100, 1, 1)) "
                   "gs = GameSprite_createFromExternallyManagedSprite(s) return 1"),
              "1");
    const struct
    {
        const char* call;
        // The expected centre is that of the sprite or the pod plus the call's offset: for the
        // rectangle emitter (5, 10) plus (3, 4) is (8, 14). Its spread is zero, so the random part
        // can't move the spark.
        Vec2 centre;
        int32_t layer;
        float angle;
    } cases[] = {
        {"createEmitterAffector(0, 1, fx, 0.5, 0, 7)", Vec2(5, 10), 10 + 7 + 1000, 0},
        {"createRectEmitterAffector(0, 1, fx, 0.5, 0, Vec2(3, 4), Vec2(0, 0), 40, 0, 30, 0)", Vec2(8, 14), 40, 30},
        {"createFollowedRectEmitterAffector(0, 1, fx, 0.5, 0, Vec2(3, 4), Vec2(0, 0), 0, pod, 0, 1)",
         map::cellToPos(Vec2(12, 9)) + Vec2(3, 4), pod->getZ(), 0},
        {"createFollowedSpriteEmitterAffector(0, 1, fx, 0.5, 0, 2, 0, 1)", Vec2(5, 10), 0 + 2, 0},
    };
    // The last case adds its 2 to the layer of the sprite it follows, so that layer has to be
    // known: 0 plus 2 is 2.
    global<Sprite>("s")->setLayer(0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(eval(std::string("return gs:addAffector(") + c.call + ")"), "true");
        // Reaches the interval of 0.5 s once, so one spark is made.
        step(0.5f);
        GameSprite* gs = global<GameSprite>("gs");
        int32_t count = 0;
        Vary** objects = vary::getQueueObjects(game_queues::kGameEffects, count);
        GameSprite* spark = nullptr;
        // The queue holds the emitting game sprite and the spark, so whatever is not the first
        // must be the second.
        for (int32_t i = 0; i < count; ++i)
            if (objects[i] != gs)
                spark = static_cast<GameSprite*>(objects[i]);
        ASSERT_NE(spark, nullptr);
        EXPECT_VEC_NEAR(spark->getSprite()->getCenter(), c.centre, 1e-3f);
        EXPECT_EQ(spark->getSprite()->getLayer(), c.layer);
        EXPECT_FLOAT_EQ(spark->getSprite()->getAngle(), c.angle);
        // Without affectors the game sprite ends at the short step below, which also drops the
        // removed spark. It has to be gone before a new one is made over `s`, as a sprite that is
        // still held would be refused.
        gs->clearAffectors();
        spark->remove();
        step(0.01f);
        eval("gs = GameSprite_createFromExternallyManagedSprite(s)");
    }
}

// Sound affectors are counted by reference, unlike the sprite affectors that scripts hold without
// owning.
TEST_F(GameSpriteScriptTest, ASoundAffectorsScriptObjectHoldsItsReference)
{
    ASSERT_EQ(eval("v = createVolumeAffector(0, 0.4, 1, 0) s = createSpeedAffector(1, 2, 1, 2) "
                   "return getmetatable(v) == GameSoundAffector and getmetatable(s) == GameSoundAffector"),
              "true");
    GameSound::Affector* v = global<GameSound::Affector>("v");
    ASSERT_NE(dynamic_cast<VolumeAffector*>(v), nullptr);
    EXPECT_EQ(v->getRefCount(), 1);
    EXPECT_NE(dynamic_cast<SpeedAffector*>(global<GameSound::Affector>("s")), nullptr);
    // The test's own reference brings the count to 2, so the affector survives when Lua collects
    // `v`. The count of 1 afterwards shows that the script object gave up exactly one.
    v->addRef();
    // Collected at once, since setting the global to nil releases nothing until Lua's next
    // collection.
    eval("v = nil collectgarbage('collect')");
    EXPECT_EQ(v->getRefCount(), 1);
    // Gives up the last reference, so `v` must not be used after this.
    v->release();
}
}  // namespace

namespace
{
// The sample effects script on two map objects of the sample scripts.
TEST_F(GameSpriteScriptTest, TheSampleEffectsRunOnTheMapObjects)
{
    camera::init();
    // The scripts find their materials by name, so these have to exist before makeMaterials and
    // the map objects ask for them. The list lets the test release them at the end.
    std::vector<Material*> materials;
    for (const char* name : {"effect_rocket_1", "effect_rocket_2", "effect_rocket_3", "effect_grenade", "effect_marker",
                             "effect_spark", "idle_cloud_1", "idle_cloud_2", "idle_cloud_3", "map_object_headquarters",
                             "map_object_titan_mine", "map_object_dron_pod"})
        materials.push_back(Material::create(mTexture, name, nullptr));
    // The scripts are read from the source tree, outside the storages: the test, not a script, runs them.
    for (const char* script : {"scripts/map/MapObject.lua", "scripts/effects/Effects.lua"})
        ASSERT_EQ(luaL_dofile(luaZyr::getState(), qor_test::dataPath(script).c_str()), 0)
            << lua_tostring(luaZyr::getState(), -1);
    // Has to run before rocketFrames is read, because it sets up the frames storage that the
    // number refers to.
    ASSERT_EQ(eval("Effects.makeMaterials() return 1"), "1");
    const int32_t rocketFrames = std::stoi(eval("return Effects.rocketFrames"));
    ASSERT_GE(rocketFrames, 0);
    GameLuaObject* hq = map::createGameObject("headquarters");
    GameLuaObject* mine = map::createGameObject("titan_mine");
    GameLuaObject* pod = map::createGameObject("dron_pod");
    // The mine lies ten cells from the headquarters along one axis and the pod ten cells along the
    // other, so the paths of rocket and grenade differ.
    hq->getGamePosition()->setPosFromCenter(Vec2(22, 22));
    mine->getGamePosition()->setPosFromCenter(Vec2(22, 32));
    pod->getGamePosition()->setPosFromCenter(Vec2(32, 22));
    // The three objects made above are already known to the script, because it was loaded before
    // they were made.
    ASSERT_EQ(eval("Effects.start() return #Effects.objects"), "3");
    // 2.2 s in: the marker, the rocket and the grenade in flight, one burst of sparks.
    for (int i = 0; i < 22; ++i)
    {
        // The script goes first in each round, so what it launches is moved by the same 0.1 s
        // step.
        eval("Effects.update(0.1)");
        step(0.1f);
    }
    int32_t effects = 0;
    Vary** flying = vary::getQueueObjects(game_queues::kGameEffects, effects);
    ASSERT_EQ(effects, 3);
    const Vec2 from = map::cellToPos(Vec2(22, 22));
    const Vec2 to = map::cellToPos(Vec2(22, 32));
    // The rocket (second) is between the headquarters and the mine.
    const Vec2 rocket = static_cast<GameSprite*>(flying[1])->getSprite()->getCenter();
    // The margin of 200 leaves room for the curve of the flight beyond the straight line between
    // the two buildings.
    EXPECT_GT(rocket.y, std::min(from.y, to.y) - 200) << rocket.x << "," << rocket.y;
    EXPECT_LT(rocket.y, std::max(from.y, to.y) + 200) << rocket.x << "," << rocket.y;
    int32_t particles = 0;
    vary::getQueueObjects(game_queues::kParticles, particles);
    EXPECT_EQ(particles, 6);
    EXPECT_EQ(mLogs.count("no affector"), 0);
    EXPECT_TRUE(mAsserts.reports().empty());
    // Repeats each assert with its text, so that a failed run says what went wrong. The log loop
    // after it is a check of its own: any record at all fails the test.
    for (const auto& r : mAsserts.reports())
        ADD_FAILURE() << r.expression << " " << r.info;
    for (const auto& r : mLogs.records())
        ADD_FAILURE() << r;
    // The rocket flickers through its frames, lands on the mine at 3.5 s and
    // the mine's script hears of it.
    ASSERT_NE(dynamic_cast<AnimSprite*>(static_cast<GameSprite*>(flying[1])->getSprite()), nullptr);
    // 16 more rounds bring the time to 3.8 s, past the landing at 3.5 s, and the journal line must
    // come exactly once.
    for (int i = 0; i < 16; ++i)
    {
        eval("Effects.update(0.1)");
        step(0.1f);
    }
    EXPECT_EQ(mLogs.count("journal: rocket reached titan_mine\n"), 1);
    // The script stops first, so it launches nothing new. The queues are emptied before the map
    // objects go, since the flying effects follow them, and the frames and materials go after the
    // sprites that draw them.
    eval("Effects.stop()");
    vary::clearQueue(game_queues::kGameEffects);
    vary::clearQueue(game_queues::kParticles);
    map::destroyGameObject(hq);
    map::destroyGameObject(mine);
    map::destroyGameObject(pod);
    GameSpriteTemplate::removeAll();
    AnimSprite::removeFramesStorage(rocketFrames);
    for (Material* m : materials)
        m->release();
    camera::shutdown();
}

// The effects keep every scene object the map makes, to find a building
// among them: a base that makes and removes objects all the while (garbage,
// units) must not keep the tables of the ended ones, however many come and
// go, while the live ones stay listed in the order they were made.
TEST_F(GameSpriteScriptTest, TheSampleEffectsLetEndedMapObjectsGo)
{
    std::vector<Material*> materials;
    for (const char* name : {"map_object_headquarters", "map_object_titan_mine", "map_object_asteroid1"})
        materials.push_back(Material::create(mTexture, name, nullptr));
    for (const char* script : {"scripts/map/MapObject.lua", "scripts/effects/Effects.lua"})
        ASSERT_EQ(luaL_dofile(luaZyr::getState(), qor_test::dataPath(script).c_str()), 0)
            << lua_tostring(luaZyr::getState(), -1);
    GameLuaObject* hq = map::createGameObject("headquarters");
    // Weak keys: the table notes each ended object without keeping it alive, so what is left in it
    // after a collection is held by something else.
    eval("ended = setmetatable({}, {__mode = 'k'})");
    constexpr int kCycles = 1000;
    for (int i = 0; i < kCycles; ++i)
    {
        GameLuaObject* asteroid = map::createGameObject("asteroid1");
        // The newest object is the last in the list. It is noted before it is destroyed, and in a
        // local, so the snippet itself leaves no reference behind.
        ASSERT_EQ(eval("local o = Effects.objects[#Effects.objects] ended[o] = true return o.name"), "asteroid1");
        map::destroyGameObject(asteroid);
    }
    // Made after all the coming and going, while the headquarters was made before it, so the order
    // check below spans any clearing of the list in between.
    GameLuaObject* mine = map::createGameObject("titan_mine");
    // What the effects still hold of the ended objects is bounded by the
    // live ones (two here), not by how many came and went.
    const int held = std::stoi(eval("collectgarbage('collect') local n = 0 for _ in pairs(ended) do n = n + 1 end "
                                    "return n"));
    // The limit is loose on purpose: ended objects may wait a while before they are let go, but
    // far fewer than the 1000 that were made may remain.
    EXPECT_LT(held, 100) << "of " << kCycles;
    EXPECT_LT(std::stoi(eval("return #Effects.objects")), 100);
    // The list may still hold some ended entries, so they are skipped here; the live ones must
    // come out in the order they were made.
    EXPECT_EQ(eval("local names = {} for _, o in ipairs(Effects.objects) do "
                   "if not o.ended then names[#names + 1] = o.name end end return table.concat(names, ' ')"),
              "headquarters titan_mine");
    map::destroyGameObject(hq);
    map::destroyGameObject(mine);
    eval("ended = nil");
    for (Material* m : materials)
        m->release();
}
}  // namespace
