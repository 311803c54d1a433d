#include "tools/lua_support/GameSpriteLuaSupport.h"

#include "affectors/AppearanceAffectors.h"
#include "affectors/CompositionAffectors.h"
#include "affectors/EmitterAffectors.h"
#include "affectors/FollowShadeAffector.h"
#include "affectors/MotionAffectors.h"
#include "affectors/SoundAffectors.h"
#include "affectors/TrajectoryAffectors.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/GameSprite.h"
#include "graphics/2d/GameSpriteTemplate.h"
#include "lua/LuaZyrEngineExport.h"
#include "tools/lua_support/GameLuaObjectSupport.h"

#include <limits>

namespace lua_support
{
namespace
{
using Affector = GameSprite::Affector;
using luaZyr::fromLua;
using luaZyr::toLua;

// ---- Readers and pushers

float num(lua_State* L, int index)
{
    return fromLua<float>(L, index);
}

Vec2 vec(lua_State* L, int index)
{
    return fromLua<Vec2>(L, index);
}

TimeRange range(lua_State* L, int startIndex)
{
    return TimeRange(num(L, startIndex), num(L, startIndex + 1));
}

// The scene object at `index`; nil is reported with the function's name.
GameLuaObject* needObject(lua_State* L, int index, const char* function)
{
    GameLuaObject* object = readGameObject(L, index);
    if (!object)
        ZYR_LOG_WARNING("%s: argument %d is not a scene object: no affector\n", function, index);
    return object;
}

// The owner of the footprint record at `index`, as readGameObject reads a
// scene object: nil gives null (reported here), another value or an ended
// owner raises the Lua error.
GameLuaObject* needPositionOwner(lua_State* L, int index, const char* function)
{
    GameLuaObject* owner = nullptr;
    if (!lua_isnoneornil(L, index))
    {
        const luaZyr::LuaClass& cls = luaZyr::LuaType<GamePosition>::luaClass();
        if (!cls.toOwnObject(L, index) || lua_objlen(L, index) != sizeof(GameObjectContainer))
            luaL_argerror(L, index, "luaL_GamePosition expected");
        const auto* container = static_cast<const GameObjectContainer*>(lua_touserdata(L, index));
        owner = GameLuaObject::findLive(container->mSerial);
        if (!owner)
            luaL_error(L, "%s object used after its scene object ended", cls.getMetatableName());
    }
    if (!owner)
        ZYR_LOG_WARNING("%s: argument %d is not a position record: no affector\n", function, index);
    return owner;
}

int push(lua_State* L, Affector* affector)
{
    return toLua(L, affector);
}

// The script object holds the only reference left.
int pushSound(lua_State* L, GameSound::Affector* affector)
{
    toLua(L, affector);
    if (affector)
        affector->release();
    return 1;
}

int pushNil(lua_State* L)
{
    lua_pushnil(L);
    return 1;
}

// ---- Game sprites

// A sprite that a game sprite already holds, or that an owner outside the
// scripts keeps, makes none (refused with a warning naming `function`): an
// owning game sprite would destroy it under the other, and one that leaves
// it to the script would draw through it after the other destroyed it.
int createGameSprite(lua_State* L, Sprite* sprite, uint8_t flags, const char* function)
{
    if (sprite && luaZyrEngineExport::refusedGameSpriteOf(sprite, function))
        sprite = nullptr;
    return toLua(L, GameSprite::createFromSprite(sprite, flags, nullptr, -1));
}

int GameSprite_createFromExternallyManagedSprite(lua_State* L)
{
    return createGameSprite(L, fromLua<Sprite*>(L, 1), 0, "GameSprite_createFromExternallyManagedSprite");
}

int GameSprite_createFromAnimSprite(lua_State* L)
{
    return createGameSprite(L, fromLua<Sprite*>(L, 1), GAME_SPRITE_FLAG_DESTROY_SPRITE | GAME_SPRITE_FLAG_ANIMATED,
                            "GameSprite_createFromAnimSprite");
}

int GameSprite_createFromAnimSpriteAndWaitFinish(lua_State* L)
{
    return createGameSprite(L, fromLua<Sprite*>(L, 1),
                            GAME_SPRITE_FLAG_DESTROY_SPRITE | GAME_SPRITE_FLAG_ANIMATED |
                                GAME_SPRITE_FLAG_WAIT_ANIMATION,
                            "GameSprite_createFromAnimSpriteAndWaitFinish");
}

int GameSprite_createFromExternallyManagedAnimSprite(lua_State* L)
{
    return createGameSprite(L, fromLua<Sprite*>(L, 1), 0, "GameSprite_createFromExternallyManagedAnimSprite");
}

int GameSprite_createFromExternallyManagedUpdatableAnimSprite(lua_State* L)
{
    Sprite* sprite = fromLua<Sprite*>(L, 1);
    const bool waitFinish = fromLua<bool>(L, 2);
    return createGameSprite(
        L, sprite, waitFinish ? GAME_SPRITE_FLAG_ANIMATED | GAME_SPRITE_FLAG_WAIT_ANIMATION : GAME_SPRITE_FLAG_ANIMATED,
        "GameSprite_createFromExternallyManagedUpdatableAnimSprite");
}

int getVaryGameEffectsQueue(lua_State* L)
{
    return toLua(L, int(game_queues::kGameEffects));
}

int createGameSpriteTemplate(lua_State* L)
{
    const char* name = fromLua<const char*>(L, 1);
    const short layer = fromLua<short>(L, 2);
    return toLua(L, GameSpriteTemplate::create(name, layer, GAME_SPRITE_FLAG_DESTROY_SPRITE, -1));
}

int createGameSpriteTemplateForParticle(lua_State* L)
{
    const char* name = fromLua<const char*>(L, 1);
    const short layer = fromLua<short>(L, 2);
    return toLua(
        L, GameSpriteTemplate::create(name, layer, GAME_SPRITE_FLAG_DESTROY_SPRITE, int32_t(game_queues::kParticles)));
}

int removeAllParticles(lua_State*)
{
    vary::clearQueue(game_queues::kParticles);
    return 0;
}

// ---- Affectors

// An affector held by a game sprite, a template or another affector is its
// owner's to release: refused with a line.
int destroyAffector(lua_State* L)
{
    Affector* affector = fromLua<Affector*>(L, 1);
    if (!affector)
        return 0;
    if (affector->isOwned())
    {
        ZYR_LOG_ERROR("destroyAffector: the affector belongs to a game sprite, a template or an affector\n");
        return 0;
    }
    affector->release();
    return 0;
}

int setTimeToFinishAffector(lua_State* L)
{
    Affector* affector = fromLua<Affector*>(L, 1);
    const float seconds = num(L, 2);
    if (!ZYR_CHECK(affector))
        return toLua(L, false);
    auto* timed = dynamic_cast<TimeRangeAffector*>(affector);
    if (!timed)
    {
        ZYR_REPORT("!\"Invalid affector type\"");
        return toLua(L, false);
    }
    return toLua(L, timed->setTimeToFinish(seconds));
}

int floatInfinity(lua_State* L)
{
    return toLua(L, std::numeric_limits<float>::infinity());
}

// ---- Motion

int createPositionAffector(lua_State* L)
{
    return push(L, PositionAffector::create(range(L, 1), vec(L, 3), vec(L, 4)));
}

int createFloatAffector(lua_State* L)
{
    return push(L, FloatAffector::create(range(L, 1), num(L, 3), num(L, 4), num(L, 5)));
}

int createFloatVecAffector(lua_State* L)
{
    const Vec2 offset(num(L, 4), num(L, 6));
    const Vec2 amplitude(num(L, 5), num(L, 7));
    return push(L, FloatVecAffector::create(range(L, 1), num(L, 3), offset, amplitude));
}

int createVelocityAffector(lua_State* L)
{
    VelocityAffector::Params p;
    p.velocity = vec(L, 3);
    p.acceleration = vec(L, 4);
    p.accelerationStart = num(L, 5);
    p.accelerationEnd = num(L, 6);
    p.accumulate = fromLua<bool>(L, 7);
    return push(L, VelocityAffector::create(range(L, 1), p));
}

int createRandomVelocityAffector(lua_State* L)
{
    VelocityAffector::Params p;
    p.velocity = vec(L, 3);
    p.velocitySpread = vec(L, 4);
    p.acceleration = vec(L, 5);
    p.accelerationSpread = vec(L, 6);
    p.accelerationStart = num(L, 7);
    p.accelerationEnd = num(L, 8);
    p.randomise = true;
    return push(L, VelocityAffector::create(range(L, 1), p));
}

int createUpdateLayerAffector(lua_State* L)
{
    return push(L, UpdateLayerAffector::create(range(L, 1), fromLua<int>(L, 3)));
}

int createRandomPositionOffsetAffector(lua_State* L)
{
    return push(L, RandomPositionOffsetAffector::create(num(L, 1), vec(L, 2), vec(L, 3)));
}

int createRandomPositionAffector(lua_State* L)
{
    return push(L, RandomPositionAffector::create(num(L, 1), vec(L, 2), vec(L, 3)));
}

// ---- Sound

int createSpeedAffector(lua_State* L)
{
    return pushSound(L, new SpeedAffector(range(L, 1), num(L, 3), num(L, 4)));
}

int createVolumeAffector(lua_State* L)
{
    return pushSound(L, new VolumeAffector(range(L, 1), num(L, 3), num(L, 4)));
}

// ---- Followers

int followPosition(lua_State* L, int32_t layerOffset, const char* function)
{
    const TimeRange r = range(L, 1);
    GameLuaObject* object = needObject(L, 3, function);
    const Vec2 offset = vec(L, 4);
    if (!object)
        return pushNil(L);
    return push(L, FollowPositionAffector::create(r, object, offset, layerOffset));
}

int createFollowPositionAffector(lua_State* L)
{
    return followPosition(L, -1, "createFollowPositionAffector");
}

int createFollowPositionAndLayerAffector(lua_State* L)
{
    return followPosition(L, fromLua<int>(L, 5), "createFollowPositionAndLayerAffector");
}

int createFollowLayerAffector(lua_State* L)
{
    const TimeRange r = range(L, 1);
    GameLuaObject* object = needObject(L, 3, "createFollowLayerAffector");
    const int layerOffset = fromLua<int>(L, 4);
    if (!object)
        return pushNil(L);
    return push(L, FollowLayerAffector::create(r, layerOffset, nullptr, object));
}

int createFollowSpriteLayerAffector(lua_State* L)
{
    const TimeRange r = range(L, 1);
    Sprite* sprite = fromLua<Sprite*>(L, 3);
    const int layerOffset = fromLua<int>(L, 4);
    return push(L, FollowLayerAffector::create(r, layerOffset, sprite, nullptr));
}

int followSprite(lua_State* L, bool rotate)
{
    const TimeRange r = range(L, 1);
    Sprite* sprite = fromLua<Sprite*>(L, 3);
    return push(L, FollowSpriteAffector::create(r, vec(L, 4), sprite, rotate));
}

int createFollowSpriteAffector(lua_State* L)
{
    return followSprite(L, false);
}

int createFollowSpriteAffectorWithRotate(lua_State* L)
{
    return followSprite(L, true);
}

int moveFromObjectToObject(lua_State* L, bool accelerate, const char* function)
{
    const TimeRange r = range(L, 1);
    GameLuaObject* from = needPositionOwner(L, 3, function);
    const Vec2 fromOffset = vec(L, 4);
    GameLuaObject* to = needPositionOwner(L, 5, function);
    const Vec2 toOffset = vec(L, 6);
    if (!from || !to)
        return pushNil(L);
    return push(L, MoveFromObjectToObjectAffector::create(r, PositionRef(from), PositionRef(to), fromOffset, toOffset,
                                                          accelerate));
}

int createMoveFromObjectToObjectAffector(lua_State* L)
{
    return moveFromObjectToObject(L, false, "createMoveFromObjectToObjectAffector");
}

int createMoveFromObjectToObjectWithAccelAffector(lua_State* L)
{
    return moveFromObjectToObject(L, true, "createMoveFromObjectToObjectWithAccelAffector");
}

// ---- Trajectories: start, end, a number, from object and offset, to object and offset

struct FlightArgs
{
    TimeRange range;
    float value;
    GameLuaObject* from;
    Vec2 fromOffset;
    GameLuaObject* to;
    Vec2 toOffset;
};

bool readFlight(lua_State* L, const char* function, FlightArgs& args)
{
    args.range = range(L, 1);
    args.value = num(L, 3);
    args.from = needObject(L, 4, function);
    args.fromOffset = vec(L, 5);
    args.to = needObject(L, 6, function);
    args.toOffset = vec(L, 7);
    return args.from && args.to;
}

int createGrenadeTrajectoryAffector(lua_State* L)
{
    FlightArgs a;
    if (!readFlight(L, "createGrenadeTrajectoryAffector", a))
        return pushNil(L);
    return push(L, GrenadeTrajectoryAffector::create(a.range, a.value, *a.from, a.fromOffset, *a.to, a.toOffset));
}

int createAdvancedRocketTrajectoryAffector(lua_State* L)
{
    FlightArgs a;
    if (!readFlight(L, "createAdvancedRocketTrajectoryAffector", a))
        return pushNil(L);
    return push(L, AdvancedRocketTrajectoryAffector::create(a.range, a.value, a.from, a.fromOffset, a.to, a.toOffset));
}

int createMultiRocketTrajectoryAffector(lua_State* L)
{
    FlightArgs a;
    if (!readFlight(L, "createMultiRocketTrajectoryAffector", a))
        return pushNil(L);
    return push(L, MultiRocketTrajectoryAffector::create(a.range, a.value, a.from, a.fromOffset, a.to, a.toOffset));
}

int createRotateOnTrajectoryAffector(lua_State* L)
{
    return push(L, RotateOnTrajectoryAffector::create(range(L, 1), num(L, 3), vec(L, 4)));
}

// ---- Appearance

int createAlphaAffector(lua_State* L)
{
    return push(L, AlphaAffector::create(range(L, 1), num(L, 3), num(L, 4)));
}

int createAlphaAffectorSineStyle(lua_State* L)
{
    return push(L, AlphaAffectorSineStyle::create(range(L, 1), num(L, 3), num(L, 4), num(L, 5)));
}

int createBlinkAffector(lua_State* L)
{
    return push(L, BlinkAffector::create(range(L, 1), num(L, 3), num(L, 4), num(L, 5)));
}

int createScaleAffector(lua_State* L)
{
    return push(L, ScaleAffector::create(range(L, 1), vec(L, 3), vec(L, 4)));
}

int createScalePulseAffector(lua_State* L)
{
    return push(L, ScalePulseAffector::create(range(L, 1), vec(L, 3), vec(L, 4), num(L, 5)));
}

int createBrightnessAffector(lua_State* L)
{
    return push(L, BrightnessAffector::create(range(L, 1), num(L, 3), num(L, 4)));
}

int createRotateAffector(lua_State* L)
{
    return push(L, RotateAffector::create(range(L, 1), num(L, 3), num(L, 4)));
}

int createRandomRotateAffector(lua_State* L)
{
    return push(L, RandomRotateAffector::create(range(L, 1), num(L, 3), num(L, 4)));
}

int createRandomScaleAffector(lua_State* L)
{
    return push(L, RandomScaleAffector::create(range(L, 1), vec(L, 3), vec(L, 4), vec(L, 5), false));
}

// Single numbers n, read as (n, 1).
int createRandomProportionScaleAffector(lua_State* L)
{
    return push(
        L, RandomScaleAffector::create(range(L, 1), Vec2(num(L, 3), 1), Vec2(num(L, 4), 1), Vec2(num(L, 5), 1), true));
}

int createStretchSpriteBetweenSpritesAffector(lua_State* L)
{
    return push(L, StretchSpriteBetweenSpritesAffector::create(range(L, 1), fromLua<Sprite*>(L, 3), nullptr, vec(L, 4),
                                                               fromLua<Sprite*>(L, 5), vec(L, 6)));
}

int createStretchSpriteBetweenObjectAndSpritesAffector(lua_State* L)
{
    return push(L, StretchSpriteBetweenSpritesAffector::create(range(L, 1), nullptr, readGameObject(L, 3), vec(L, 4),
                                                               fromLua<Sprite*>(L, 5), vec(L, 6)));
}

int createStretchSpriteBetweenPointsWithOverlapAffector(lua_State* L)
{
    GameLuaObject* a = readGameObject(L, 3);
    GameLuaObject* b = readGameObject(L, 6);
    return push(L, StretchSpriteBetweenPointsWithOverlapAffector::create(range(L, 1), a, b, vec(L, 4), vec(L, 5),
                                                                         vec(L, 7), vec(L, 8)));
}

int createSetColorAffector(lua_State* L)
{
    return push(L, SetColorAffector::create(num(L, 1), fromLua<unsigned int>(L, 2)));
}

int createSetHueAffector(lua_State* L)
{
    return push(L, SetHueAffector::create(num(L, 1), num(L, 2)));
}

int createSetFrameAffector(lua_State* L)
{
    return push(L, SetFrameAffector::create(num(L, 1), fromLua<int>(L, 2)));
}

int createSetVisibleAffector(lua_State* L)
{
    return push(L, SetVisibleAffector::create(num(L, 1), fromLua<bool>(L, 2)));
}

// ---- Composition: the affectors passed in become the new one's.

int createSequenceAffector(lua_State* L)
{
    return push(L, SequenceAffector::create(num(L, 1), fromLua<Affector*>(L, 2), num(L, 3), fromLua<Affector*>(L, 4)));
}

int createLoopAnotherAffector(lua_State* L)
{
    return push(L, LoopAnotherAffector::create(num(L, 1), num(L, 2), num(L, 3), fromLua<Affector*>(L, 4)));
}

// ---- Emitters

int createEmitterAffector(lua_State* L)
{
    return push(L, EmitterAffector::create(range(L, 1), fromLua<GameSpriteTemplate*>(L, 3), num(L, 4), num(L, 5),
                                           fromLua<short>(L, 6)));
}

RectEmitterAffector::Params rectParams(lua_State* L)
{
    RectEmitterAffector::Params p;
    p.minimumInterval = num(L, 4);
    p.intervalSpread = num(L, 5);
    return p;
}

int createRectEmitterAffector(lua_State* L)
{
    RectEmitterAffector::Params p = rectParams(L);
    p.offset = vec(L, 6);
    p.size = vec(L, 7);
    p.layer = fromLua<int>(L, 8);
    p.layerSpread = fromLua<short>(L, 9);
    p.angle = num(L, 10);
    p.angleSpread = num(L, 11);
    return push(L, RectEmitterAffector::create(range(L, 1), fromLua<GameSpriteTemplate*>(L, 3), p));
}

int createFollowedRectEmitterAffector(lua_State* L)
{
    RectEmitterAffector::Params p = rectParams(L);
    p.offset = vec(L, 6);
    p.size = vec(L, 7);
    p.layer = fromLua<int>(L, 8);
    p.object = needObject(L, 9, "createFollowedRectEmitterAffector");
    if (!p.object)
        return pushNil(L);
    p.followStart = num(L, 10);
    p.followEnd = num(L, 11);
    p.follow = true;
    return push(L, RectEmitterAffector::create(range(L, 1), fromLua<GameSpriteTemplate*>(L, 3), p));
}

int createFollowedSpriteEmitterAffector(lua_State* L)
{
    RectEmitterAffector::Params p = rectParams(L);
    p.layer = fromLua<int>(L, 6);
    p.followStart = num(L, 7);
    p.followEnd = num(L, 8);
    p.follow = true;
    return push(L, RectEmitterAffector::create(range(L, 1), fromLua<GameSpriteTemplate*>(L, 3), p));
}

// ---- The shade

// Nil (reported) when the owner is no unit or hero scene object; a target
// that is no animated sprite is taken as none, which the affector reports
// when it first runs.
int createFollowShadeAffector(lua_State* L)
{
    Sprite* sprite = fromLua<Sprite*>(L, 3);
    AnimSprite* target = dynamic_cast<AnimSprite*>(sprite);
    if (sprite && !target)
        ZYR_LOG_WARNING("createFollowShadeAffector: argument 3 is not an animated sprite\n");
    GameLuaObject* owner = needObject(L, 5, "createFollowShadeAffector");
    FollowShadeAffector* shade = FollowShadeAffector::create(range(L, 1), target, vec(L, 4), owner, vec(L, 6));
    return shade ? push(L, shade) : pushNil(L);
}

// In the order of registration: the game-sprite functions, the creators of
// the sprite's own values and of sound, then the followers and trajectories.
// Kinds that are not built yet join at their places.
const luaL_Reg kFunctions[] = {
    {"GameSprite_createFromExternallyManagedSprite", GameSprite_createFromExternallyManagedSprite},
    {"GameSprite_createFromAnimSprite", GameSprite_createFromAnimSprite},
    {"GameSprite_createFromAnimSpriteAndWaitFinish", GameSprite_createFromAnimSpriteAndWaitFinish},
    {"GameSprite_createFromExternallyManagedAnimSprite", GameSprite_createFromExternallyManagedAnimSprite},
    {"GameSprite_createFromExternallyManagedUpdatableAnimSprite",
     GameSprite_createFromExternallyManagedUpdatableAnimSprite},
    {"getVaryGameEffectsQueue", getVaryGameEffectsQueue},
    {"createGameSpriteTemplate", createGameSpriteTemplate},
    {"createGameSpriteTemplateForParticle", createGameSpriteTemplateForParticle},
    {"removeAllParticles", removeAllParticles},
    {"destroyAffector", destroyAffector},
    {"setTimeToFinishAffector", setTimeToFinishAffector},
    {"floatInfinity", floatInfinity},
    {"createPositionAffector", createPositionAffector},
    {"createFloatAffector", createFloatAffector},
    {"createFloatVecAffector", createFloatVecAffector},
    {"createVelocityAffector", createVelocityAffector},
    {"createRandomVelocityAffector", createRandomVelocityAffector},
    {"createUpdateLayerAffector", createUpdateLayerAffector},
    {"createRandomPositionOffsetAffector", createRandomPositionOffsetAffector},
    {"createRandomPositionAffector", createRandomPositionAffector},
    {"createAlphaAffector", createAlphaAffector},
    {"createAlphaAffectorSineStyle", createAlphaAffectorSineStyle},
    {"createBlinkAffector", createBlinkAffector},
    {"createScaleAffector", createScaleAffector},
    {"createScalePulseAffector", createScalePulseAffector},
    {"createBrightnessAffector", createBrightnessAffector},
    {"createRotateAffector", createRotateAffector},
    {"createRandomRotateAffector", createRandomRotateAffector},
    {"createRandomScaleAffector", createRandomScaleAffector},
    {"createRandomProportionScaleAffector", createRandomProportionScaleAffector},
    {"createStretchSpriteBetweenSpritesAffector", createStretchSpriteBetweenSpritesAffector},
    {"createStretchSpriteBetweenObjectAndSpritesAffector", createStretchSpriteBetweenObjectAndSpritesAffector},
    {"createStretchSpriteBetweenPointsWithOverlapAffector", createStretchSpriteBetweenPointsWithOverlapAffector},
    {"createSetColorAffector", createSetColorAffector},
    {"createSetHueAffector", createSetHueAffector},
    {"createSetFrameAffector", createSetFrameAffector},
    {"createSetVisibleAffector", createSetVisibleAffector},
    {"createSequenceAffector", createSequenceAffector},
    {"createLoopAnotherAffector", createLoopAnotherAffector},
    {"createEmitterAffector", createEmitterAffector},
    {"createRectEmitterAffector", createRectEmitterAffector},
    {"createFollowedRectEmitterAffector", createFollowedRectEmitterAffector},
    {"createFollowedSpriteEmitterAffector", createFollowedSpriteEmitterAffector},
    {"createFollowShadeAffector", createFollowShadeAffector},
    {"createSpeedAffector", createSpeedAffector},
    {"createVolumeAffector", createVolumeAffector},
    {"createFollowPositionAffector", createFollowPositionAffector},
    {"createFollowPositionAndLayerAffector", createFollowPositionAndLayerAffector},
    {"createFollowLayerAffector", createFollowLayerAffector},
    {"createFollowSpriteLayerAffector", createFollowSpriteLayerAffector},
    {"createFollowSpriteAffector", createFollowSpriteAffector},
    {"createFollowSpriteAffectorWithRotate", createFollowSpriteAffectorWithRotate},
    {"createMoveFromObjectToObjectAffector", createMoveFromObjectToObjectAffector},
    {"createMoveFromObjectToObjectWithAccelAffector", createMoveFromObjectToObjectWithAccelAffector},
    {"createGrenadeTrajectoryAffector", createGrenadeTrajectoryAffector},
    {"createAdvancedRocketTrajectoryAffector", createAdvancedRocketTrajectoryAffector},
    {"createMultiRocketTrajectoryAffector", createMultiRocketTrajectoryAffector},
    {"createRotateOnTrajectoryAffector", createRotateOnTrajectoryAffector},
};
}  // namespace

void addGameSpriteBindings()
{
    luaZyr::addLuaFunctions(kFunctions);
}
}  // namespace lua_support
