/*
 * Lets Lua scripts create and steer unit paths, use the update logic of scene objects and ask the
 * path finder about the map. Script objects do not own what they stand for: each carries a serial
 * and a number, which are looked up again on use. Paths live in a map here until a script or
 * destroyAllPaths frees them; logics belong to their scene object, and a second map remembers
 * which logic is the current one. A script object left over from a freed path or a replaced logic
 * therefore leads to an error or nil, not to freed memory. addPathfingerBindings registers it all.
 */
#include "tools/lua_support/PathfingerLuaSupport.h"

#include "gameplay/map/Map.h"
#include "gameplay/pathfinder/OneStepMover.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "gameplay/pathfinder/UnitPath.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "gameplay/update_logic/TimedEventsUpdater.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "lua/LuaZyrEngineExport.h"
#include "tools/lua_support/LogicBindings.h"

#include <memory>
#include <new>
#include <unordered_map>

namespace
{
// Script-side handles: the classes need types of their own.
struct PathHandle;
// Like the other handles this is a tag without a definition; the real object is a
// BuildingUpdateLogic owned by its scene object.
struct BuildingLogicHandle;
struct BasicLogicHandle;
// Registered without a method table, as is the basic logic handle.
struct TimedEventsHandle;
}  // namespace

// These macros stand at global scope and ahead of the bindings, which use LuaType for the four
// handles. The strings are the class names that scripts see.
ZYR_LUA_TYPE(PathHandle)
ZYR_LUA_TYPE(BuildingLogicHandle)
ZYR_LUA_TYPE(BasicLogicHandle)
ZYR_LUA_TYPE(TimedEventsHandle)
ZYR_LUA_CLASS(PathHandle, "Path")
ZYR_LUA_CLASS(BuildingLogicHandle, "BuildingUpdateLogic")
ZYR_LUA_CLASS(BasicLogicHandle, "BasicUpdateLogic")
ZYR_LUA_CLASS(TimedEventsHandle, "TimedEventsUpdater")

namespace lua_support
{
namespace
{
// Paths by serial; "destroy" frees one, a stale script object finds none.
std::unordered_map<uint64_t, std::unique_ptr<UnitPath>> gPaths;
// Counts up and is not reset, not even by destroyAllPaths, so a stale script object cannot match a
// later path.
uint64_t gNextPath = 1;
// The creation number of each scene object's current logic: a logic's
// script object keeps it to tell its logic from a later one.
std::unordered_map<uint64_t, uint64_t> gLogicNumbers;
// Starts at 1 because the number 0 marks a container as a path.
uint64_t gNextLogic = 1;

// The pointer is kept for the class checks only; every use goes through the
// serial and number, so a freed path or logic is never reached.
struct SerialContainer : luaZyr::LuaPtrContainer
{
    SerialContainer(void* pointer, uint64_t serial, uint64_t number)
        : LuaPtrContainer(pointer), mSerial(serial), mNumber(number)
    {
    }
    // Gives null while the path or logic is still there, otherwise the reason why it is gone.
    const char* goneReason() const override;
    uint64_t mSerial;  // the path's serial, or the scene object's
    uint64_t mNumber;  // the logic's creation number; 0 for a path
};

// Accepts full userdata of exactly this size and gives null for anything else, light userdata
// included. The size says nothing about the class, so callers that depend on the class check it
// before they come here.
const SerialContainer* container(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(SerialContainer))
        return nullptr;
    return static_cast<const SerialContainer*>(lua_touserdata(L, index));
}

// Finds the path behind argument 1, or raises a Lua error. The class is checked before the
// container is read, and the serial decides whether the path still exists.
UnitPath* pathSelf(lua_State* L)
{
    const luaZyr::LuaClass& cls = luaZyr::LuaType<PathHandle>::luaClass();
    const SerialContainer* c = cls.checkOwnSelf(L) ? container(L, 1) : nullptr;
    auto it = c ? gPaths.find(c->mSerial) : gPaths.end();
    // luaL_error does not return, so the end iterator is not dereferenced below.
    if (it == gPaths.end())
        luaL_error(L, "Path used after it was destroyed");
    return it->second.get();
}

// Gives the logic only if the scene object lives, has a logic, and that logic is the one the
// container was made for. For example, object 7 gets logic number 3 and later number 4: the map
// then holds 7 -> 4, and a script object that still carries 3 gets null. A null container also
// gives null.
UpdateLogic* liveLogic(const SerialContainer* c)
{
    GameLuaObject* owner = c ? GameLuaObject::findLive(c->mSerial) : nullptr;
    if (!owner || !owner->getLogic())
        return nullptr;
    auto it = gLogicNumbers.find(c->mSerial);
    return it != gLogicNumbers.end() && it->second == c->mNumber ? owner->getLogic() : nullptr;
}

const char* SerialContainer::goneReason() const
{
    // Number 0 means a path, so mSerial is looked up among the paths; otherwise it is a scene
    // object's serial.
    if (mNumber == 0)
        return gPaths.count(mSerial) ? nullptr : "it was destroyed";
    return liveLogic(this) ? nullptr : "its logic ended";
}

// Finds the building logic behind argument 1, or raises a Lua error.
BuildingUpdateLogic* buildingSelf(lua_State* L)
{
    const luaZyr::LuaClass& cls = luaZyr::LuaType<BuildingLogicHandle>::luaClass();
    cls.checkOwnSelf(L);
    UpdateLogic* logic = liveLogic(container(L, 1));
    // The script class alone does not prove the kind of logic, since pushAsBuildingLogic can put
    // this class on a container made for another one. The type check is what makes the cast below
    // valid.
    if (!logic || logic->getLogicType() != UpdateLogic::ltBuilding)
        luaL_error(L, "BuildingUpdateLogic used after its logic ended");
    return static_cast<BuildingUpdateLogic*>(logic);
}

// Builds the container inside memory that Lua owns and leaves it on the stack as the single
// result. Collecting the script object does not free the path or logic; the container holds just a
// pointer and two numbers.
template <class Handle>
int pushHandle(lua_State* L, void* pointer, uint64_t serial, uint64_t number)
{
    new (lua_newuserdata(L, sizeof(SerialContainer))) SerialContainer(pointer, serial, number);
    luaZyr::LuaType<Handle>::luaClass().setMetatable(L);
    return 1;
}

Vec2 vecArg(lua_State* L, int index)
{
    return luaZyr::fromLua<Vec2>(L, index);
}

using logic_binding::boolArg;
using logic_binding::numArg;

// ---- Path

int path_getPosition(lua_State* L)
{
    return luaZyr::toLua(L, pathSelf(L)->getPosition());
}
int path_setPosition(lua_State* L)
{
    UnitPath* p = pathSelf(L);
    p->setPosition(vecArg(L, 2));
    return 0;
}
int path_clear(lua_State* L)
{
    pathSelf(L)->clear();
    return 0;
}
// Goes to a bare point, so no target object is passed; gotoTarget is the counterpart for a scene
// object.
int path_gotoPos(lua_State* L)
{
    UnitPath* p = pathSelf(L);
    return luaZyr::toLua(L, p->goTo(vecArg(L, 2), nullptr, false));
}
int path_gotoTarget(lua_State* L)
{
    UnitPath* p = pathSelf(L);
    return luaZyr::toLua(L, p->goToTarget(readGameObject(L, 2)));
}
int path_getAngle(lua_State* L)
{
    return luaZyr::toLua(L, pathSelf(L)->getAngle());
}
int path_setAngle(lua_State* L)
{
    UnitPath* p = pathSelf(L);
    p->setAngle(numArg(L, 2));
    return 0;
}
// The factor is 180 / pi: an angle of 1.5708 radians gives about 90.
int path_getAngleDegrees(lua_State* L)
{
    return luaZyr::toLua(L, pathSelf(L)->getAngle() * 57.295773f);
}
int path_getDir(lua_State* L)
{
    return luaZyr::toLua(L, pathSelf(L)->getDir());
}
// Defines a method that returns nothing to the script. The path is looked up before the arguments
// are read, so a destroyed path is reported first. The call text is pasted into the body, which is
// why it can use L.
#define QOR_PATH_SETTER(name, call)                                                                                    \
    int path_##name(lua_State* L)                                                                                      \
    {                                                                                                                  \
        UnitPath* p = pathSelf(L);                                                                                     \
        p->call;                                                                                                       \
        return 0;                                                                                                      \
    }
// Where a setter takes an integer, the cast drops the fraction: 2.7 becomes 2.
QOR_PATH_SETTER(setSpeed, setSpeed(numArg(L, 2)))
QOR_PATH_SETTER(setDPS, setDPS(numArg(L, 2)))
QOR_PATH_SETTER(setWayProgressionCoef, setWayProgressionCoef(numArg(L, 2)))
QOR_PATH_SETTER(setAttackRange, setAttackRange(numArg(L, 2)))
QOR_PATH_SETTER(setWalkerType, setWalkerType(int32_t(numArg(L, 2))))
QOR_PATH_SETTER(setShootOverWall, setShootOverWall(boolArg(L, 2)))
QOR_PATH_SETTER(setBypassWallsPriority, setBypassWallsPriority(boolArg(L, 2)))
QOR_PATH_SETTER(setIsAfterBattle, setIsAfterBattle(boolArg(L, 2)))
QOR_PATH_SETTER(setUnitID, setUnitID(int32_t(numArg(L, 2))))
QOR_PATH_SETTER(setCanWriteToLog, setCanWriteToLog(boolArg(L, 2)))
#undef QOR_PATH_SETTER
int path_doesShootOverWall(lua_State* L)
{
    return luaZyr::toLua(L, pathSelf(L)->doesShootOverWall());
}
// The setting is static and so shared by all paths; the object is looked up just to refuse a
// destroyed one.
int path_setWallTargetsNumAt(lua_State* L)
{
    pathSelf(L);
    UnitPath::setWallTargetsNumAt(int32_t(numArg(L, 2)), int32_t(numArg(L, 3)), boolArg(L, 4));
    return 0;
}
// Keeps a null pointer from being passed when the argument is missing or has another type. Numbers
// count as strings for lua_isstring and are converted.
int path_updateWayProgressionCoef(lua_State* L)
{
    UnitPath* p = pathSelf(L);
    p->updateWayProgressionCoef(lua_isstring(L, 2) ? lua_tostring(L, 2) : "");
    return 0;
}
int path_isFinished(lua_State* L)
{
    return luaZyr::toLua(L, pathSelf(L)->isFinished());
}
int path_getResult(lua_State* L)
{
    return luaZyr::toLua(L, pathSelf(L)->getResult());
}
int path_meetsAnObstacle(lua_State* L)
{
    return luaZyr::toLua(L, pathSelf(L)->meetsAnObstacle());
}
int path_getObstacle(lua_State* L)
{
    return pushGameObject(L, pathSelf(L)->getObstacle());
}
// A second destroy on the same object ends in the error of pathSelf, since its serial is no longer
// in the map.
int path_destroy(lua_State* L)
{
    UnitPath* path = pathSelf(L);
    // Units that walk it let go first: they stop moving, nothing is freed under them.
    UnitUpdateLogic::forgetPath(path);
    // Erasing the entry frees the path, so it has to come after forgetPath. The container cannot
    // be null here, because pathSelf has already read it.
    gPaths.erase(container(L, 1)->mSerial);
    return 0;
}

// Maps script names to the functions above; all of them pass through pathSelf, so none works on a
// destroyed path.
const luaL_Reg kPathMethods[] = {
    {"getPosition", path_getPosition},
    {"setPosition", path_setPosition},
    {"clear", path_clear},
    {"gotoPos", path_gotoPos},
    {"gotoTarget", path_gotoTarget},
    {"getAngle", path_getAngle},
    {"setAngle", path_setAngle},
    {"getAngleDegrees", path_getAngleDegrees},
    {"getDir", path_getDir},
    {"setSpeed", path_setSpeed},
    {"setDPS", path_setDPS},
    {"setWayProgressionCoef", path_setWayProgressionCoef},
    {"setAttackRange", path_setAttackRange},
    {"setWalkerType", path_setWalkerType},
    {"setShootOverWall", path_setShootOverWall},
    {"doesShootOverWall", path_doesShootOverWall},
    {"setBypassWallsPriority", path_setBypassWallsPriority},
    {"setIsAfterBattle", path_setIsAfterBattle},
    {"setUnitID", path_setUnitID},
    {"setCanWriteToLog", path_setCanWriteToLog},
    {"setWallTargetsNumAt", path_setWallTargetsNumAt},
    {"updateWayProgressionCoef", path_updateWayProgressionCoef},
    {"isFinished", path_isFinished},
    {"getResult", path_getResult},
    {"meetsAnObstacle", path_meetsAnObstacle},
    {"getObstacle", path_getObstacle},
    {"destroy", path_destroy},
};

// ---- BuildingUpdateLogic

template <auto Fn, bool Answers = true>
constexpr lua_CFunction building = logic_binding::method<&buildingSelf, Fn, logic_binding::LenientArgs, Answers>;

// Written out by hand so that the script's number is cast to int32_t before the call.
int bl_isUsingArtifact(lua_State* L)
{
    BuildingUpdateLogic* b = buildingSelf(L);
    return luaZyr::toLua(L, b->isUsingArtifact(int32_t(numArg(L, 2))));
}
int bl_removeSpriteFromUpdateList(lua_State* L)
{
    BuildingUpdateLogic* b = buildingSelf(L);
    b->removeSpriteFromUpdateList(luaZyr::fromLua<Sprite*>(L, 2));
    return 0;
}

using B = BuildingUpdateLogic;
// The template rows look up the logic through buildingSelf on each call, so they raise an error
// once it has ended. "heal" passes false for Answers, which means its result is not handed to the
// script.
const luaL_Reg kBuildingLogicMethods[] = {
    {"isStateDestroyed", building<&B::isStateDestroyed>},
    {"isEmpBlocking", building<&B::isEmpBlocking>},
    {"isHacking", building<&B::isHacking>},
    {"setBuildingUID", building<&B::setBuildingUID>},
    {"canSpacePlatformMove", building<&B::canSpacePlatformMove>},
    {"setNeedExternalUpdate", building<&B::setNeedExternalUpdate>},
    {"heal", building<&B::heal, false>},
    {"receiveDamage", logic_binding::receiveDamage<&buildingSelf>},
    {"canUseDurabilityArtifact", building<&B::canUseDurabilityArtifact>},
    {"makeDamage", building<&B::makeDamage>},
    {"isUsingArtifact", bl_isUsingArtifact},
    {"setEnabledArtifacts", building<&B::setEnabledArtifacts>},
    {"getDurabilityDuration", building<&B::getDurabilityDuration>},
    {"canDeactivateUnitShield", building<&B::canDeactivateUnitShield>},
    {"IsAttackUnitShieldDeactivated", building<&B::IsAttackUnitShieldDeactivated>},
    {"hasAppeared", building<&B::hasAppeared>},
    {"addSpriteToUpdateList", logic_binding::addSpriteToUpdateList<&buildingSelf>},
    {"removeAllSpritesFromUpdateList", building<&B::removeAllSpritesFromUpdateList>},
    {"removeSpriteFromUpdateList", bl_removeSpriteFromUpdateList},
};

// ---- Creators on the scene object: the old logic goes first.

int obj_createBuildingUpdateLogic(lua_State* L)
{
    return logic_binding::createOn(L, luaZyr::LuaType<BuildingLogicHandle>::luaClass(), &BuildingUpdateLogic::create);
}

// A timed events updater needs nothing from the scene object's position, so the factory ignores
// its parameter.
int obj_createTimedEventsUpdater(lua_State* L)
{
    return logic_binding::createOn(L, luaZyr::LuaType<TimedEventsHandle>::luaClass(),
                                   [](GamePosition*) { return std::make_unique<TimedEventsUpdater>(); });
}

// ---- Global functions

int f_createPath(lua_State* L)
{
    // Taken before the path is built: the first path gets 1, the next 2.
    const uint64_t serial = gNextPath++;
    auto& path = gPaths[serial];
    path = std::make_unique<UnitPath>(vecArg(L, 1), numArg(L, 2), int32_t(numArg(L, 3)), int32_t(numArg(L, 4)),
                                      readGameObject(L, 5));
    // The map owns the path and the script object gets its serial; the closing 0 marks it as a
    // path.
    return pushHandle<PathHandle>(L, path.get(), serial, 0);
}

int f_getClosestPointToTarget(lua_State* L)
{
    GameLuaObject* object = readGameObject(L, 1);
    // With no object or no grid there is nothing to measure against, so the given point is
    // returned unchanged.
    if (!object || !PathFinder::getGrid())
        return luaZyr::toLua(L, vecArg(L, 2));
    return luaZyr::toLua(L, PathFinder::closestPointOfTarget(object, vecArg(L, 2)));
}

// False without an object or a grid. Scripts pass object, point, range, flag, while the path
// finder takes the flag before the range, hence index 4 ahead of index 3.
int f_targetInRange(lua_State* L)
{
    GameLuaObject* object = readGameObject(L, 1);
    if (!object || !PathFinder::getGrid())
        return luaZyr::toLua(L, false);
    return luaZyr::toLua(L, PathFinder::targetInRange(object, vecArg(L, 2), boolArg(L, 4), numArg(L, 3)));
}

// Passes the wall's Lua reference to pushRef, or -1 if no wall was found.
int f_findClosestWallOnAttackLines(lua_State* L)
{
    GameLuaObject* wall = PathFinder::findClosestWallOnAttackLines(vecArg(L, 1), boolArg(L, 2), boolArg(L, 3),
                                                                   boolArg(L, 4), boolArg(L, 5));
    return ScriptObject::pushRef(L, wall ? wall->getLuaObj() : -1);
}

// The last argument is fixed to true, so scripts cannot choose it.
int f_getLastWallkablePos(lua_State* L)
{
    return luaZyr::toLua(L, PathFinder::getLastWalkablePos(vecArg(L, 1), vecArg(L, 2), true));
}

// Both cell coordinates lose their fraction: (3.9, 2) asks about cell (3, 2).
int f_isCellAttackable(lua_State* L)
{
    return luaZyr::toLua(L, PathFinder::isCellAttackable(int32_t(numArg(L, 1)), int32_t(numArg(L, 2))));
}

// Asks the map and not the path finder, although the script name starts with "pathFinder_".
int f_getObjectAt(lua_State* L)
{
    return pushGameObject(L, map::getObjectAt(int32_t(numArg(L, 1)), int32_t(numArg(L, 2))));
}

// This and the next two functions act on state inside one_step_mover that is shared by all
// scripts, not on an object passed in.
int f_oneStepMoverClear(lua_State*)
{
    one_step_mover::clear();
    return 0;
}

int f_oneStepMoverAdd(lua_State* L)
{
    one_step_mover::add(readGameObject(L, 1));
    return 0;
}

int f_oneStepMoverEstablish(lua_State*)
{
    one_step_mover::establish();
    return 0;
}

// Global names that scripts call; the spelling "Wallkable" is part of the interface.
const luaL_Reg kFunctions[] = {
    {"createPath", f_createPath},
    {"getClosestPointToTarget", f_getClosestPointToTarget},
    {"targetInRange", f_targetInRange},
    {"pathFinder_findClosestWallOnAttackLines", f_findClosestWallOnAttackLines},
    {"pathFinder_getLastWallkablePos", f_getLastWallkablePos},
    {"pathFinder_isCellAttackable", f_isCellAttackable},
    {"pathFinder_getObjectAt", f_getObjectAt},
    {"oneStepMover_clear", f_oneStepMoverClear},
    {"oneStepMover_add", f_oneStepMoverAdd},
    {"oneStepMover_establish", f_oneStepMoverEstablish},
};

// Lets scripts name walker types instead of writing numbers, for instance for a path's
// setWalkerType.
const luaZyr::LuaConstant kWalkers[] = {
    {"kDefaulWalker", PathFinder::kDefaulWalker},     {"kFlyWalker", PathFinder::kFlyWalker},
    {"kCivilianWalker", PathFinder::kCivilianWalker}, {"kRoboMineWalker", PathFinder::kRoboMineWalker},
    {"kHeroDefencer", PathFinder::kHeroDefencer},
};

// These become methods of the scene object's class, not global functions.
const luaL_Reg kObjectCreators[] = {
    {"createBuildingUpdateLogic", obj_createBuildingUpdateLogic},
    {"createTimedEventsUpdater", obj_createTimedEventsUpdater},
};
}  // namespace

// Registers the four handle classes, then extends the existing scene object class, then adds the
// globals and constants. Scripts that use any of these must run after it.
void addPathfingerBindings()
{
    luaZyr::addLuaClass<PathHandle>(kPathMethods);
    luaZyr::addLuaClass<BuildingLogicHandle>(kBuildingLogicMethods);
    luaZyr::addLuaClass<BasicLogicHandle>();
    luaZyr::addLuaClass<TimedEventsHandle>();
    luaZyr::LuaClass& objects = luaZyr::LuaType<GameLuaObject>::luaClass();
    for (const luaL_Reg& creator : kObjectCreators)
        objects.addLuaMethod(creator.name, creator.func);
    luaZyr::addLuaFunctions(kFunctions);
    luaZyr::addLuaConstants("pathFinder", kWalkers);
}

// Counts paths that have not been freed, whether or not a script still holds an object for them.
int32_t getNumLivePaths()
{
    return int32_t(gPaths.size());
}

// Frees all paths at once. Units let go of the paths in a first pass, while the pointers are still
// valid; then the map is emptied. Script objects that remain raise an error on their next use.
void destroyAllPaths()
{
    for (const auto& entry : gPaths)
        UnitUpdateLogic::forgetPath(entry.second.get());
    gPaths.clear();
}

// Reads an optional path argument: nil or an absent argument gives null, while a wrong class or a
// destroyed path raises a Lua error. The pointer stays owned by the map, so a caller that keeps it
// must drop it when forgetPath is called.
UnitPath* readPath(lua_State* L, int index)
{
    if (lua_isnoneornil(L, index))
        return nullptr;
    const luaZyr::LuaClass& cls = luaZyr::LuaType<PathHandle>::luaClass();
    const SerialContainer* c = cls.toOwnObject(L, index) ? container(L, index) : nullptr;
    if (!c)
    {
        luaL_error(L, "a Path or nil expected, got %s", luaL_typename(L, index));
        return nullptr;
    }
    // The lookup goes by serial, not by the pointer in the container, which may belong to a freed
    // path.
    auto it = gPaths.find(c->mSerial);
    if (it == gPaths.end())
    {
        luaL_error(L, "Path used after it was destroyed");
        return nullptr;
    }
    return it->second.get();
}

// Hands the logic over to the scene object and pushes a script object of the given class for it.
// The owner must not be null.
int placeLogic(lua_State* L, GameLuaObject* owner, std::unique_ptr<UpdateLogic> logic, const luaZyr::LuaClass& cls)
{
    const uint64_t number = gNextLogic++;
    // Ownership moves here, so from now on the code works with the pointer that setLogic returns,
    // which may be null.
    UpdateLogic* placed = owner->setLogic(std::move(logic));
    if (placed)
        placed->setScriptClass(cls.getName());
    // Overwrites the number of the object's earlier logic; this is what makes script objects of
    // that logic stale.
    gLogicNumbers[owner->getSerial()] = number;
    new (lua_newuserdata(L, sizeof(SerialContainer))) SerialContainer(placed, owner->getSerial(), number);
    cls.setMetatable(L);
    return 1;
}

// Gives null both for another class and for an ended logic and raises no error itself, unlike
// buildingSelf, so the caller decides what to do.
UpdateLogic* liveLogicAt(lua_State* L, int index, const luaZyr::LuaClass& cls)
{
    return cls.toOwnObject(L, index) ? liveLogic(container(L, index)) : nullptr;
}

// Makes a second script object with the building class for the same logic. Neither its kind nor
// whether it still lives is checked here; buildingSelf does that when a method is called. A value
// that is no container gives nil.
int pushAsBuildingLogic(lua_State* L, int index)
{
    const SerialContainer* c = container(L, index);
    if (!c)
    {
        lua_pushnil(L);
        return 1;
    }
    return pushHandle<BuildingLogicHandle>(L, c->mPointer, c->mSerial, c->mNumber);
}

// Stricter than pushAsBuildingLogic: the value must be of the class "from" and its logic still
// live, otherwise nil is pushed.
int pushLogicAs(lua_State* L, int index, const luaZyr::LuaClass& from, const luaZyr::LuaClass& to)
{
    const SerialContainer* c = from.toOwnObject(L, index) ? container(L, index) : nullptr;
    UpdateLogic* logic = liveLogic(c);
    if (!logic)
    {
        lua_pushnil(L);
        return 1;
    }
    // Copies the serial and the number, so the new script object goes stale together with the one
    // it came from.
    new (lua_newuserdata(L, sizeof(SerialContainer))) SerialContainer(logic, c->mSerial, c->mNumber);
    to.setMetatable(L);
    return 1;
}
}  // namespace lua_support
