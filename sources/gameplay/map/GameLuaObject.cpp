/*
 * Ties a scene object to its Lua object and its update logic. The logic is driven in fixed time
 * steps, while touch questions, moves and events go out as calls on the Lua object. Updates and
 * script calls mark the object busy; deleting it or a logic it has let go waits until that ends,
 * so running code keeps its memory. A table of living objects by serial number lets others tell an
 * ended object from a living one.
 */
#include "gameplay/map/GameLuaObject.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameplay/input/InputManager.h"
#include "gameplay/map/Map.h"
#include "gameplay/pathfinder/UnitPath.h"
#include "gameplay/update_logic/BuildingUpdateLogic.h"
#include "lua/LuaZyr.h"
#include "lua/LuaZyrEngineExport.h"
#include "lua/LuaZyrPrivate.h"
#include "tools/lua_support/StarBaseSupportBuildings.h"
#include "tools/lua_support/StarBaseSupportGarbage.h"

#include <cstring>
#include <unordered_map>

Vec2 GamePosition::getPositionInPoints() const
{
    return map::cellToPos(getPosition());
}

Vec2 GamePosition::getCenterPositionInPoints() const
{
    return map::cellToPos(mCenter);
}

int32_t GamePosition::getZ() const
{
    // The scene y of the first cell plus 1000, cut to a whole number: 1784.0251 gives 2784.
    return int32_t(getPositionInPoints().y + 1000.0f);
}

namespace
{
// Counting starts at 1, so no object gets serial 0.
uint64_t gNextSerial = 1;
std::unordered_map<uint64_t, GameLuaObject*> gLive;
GameLuaObject::DestroyObserver gDestroyObserver = nullptr;
}  // namespace

GameLuaObject::GameLuaObject() : mScript("GameLuaObject"), mSerial(gNextSerial++)
{
    mScript.setOwnerSerial(mSerial);
    gLive[mSerial] = this;
}

GameLuaObject::~GameLuaObject()
{
    // No game sprite may tell a freed object of its end; cleared before the
    // script's "destroy", so that nothing it starts reaches this object.
    stopListening();
    // Erased before the script runs, so findLive already answers null for this serial during
    // "destroy".
    gLive.erase(mSerial);
    // The "destroy" script may call removeSelf; this flag turns that into a no-op, where it would
    // otherwise delete the object a second time.
    mDying = true;
    input_manager::onObjectDestroyed(this);
    UnitPath::forgetObject(this);
    if (gDestroyObserver)
        gDestroyObserver(this);
    // Must precede the steps below: the call goes through the registry reference, and the logic
    // still exists while the script runs.
    callScript("destroy");
    mLogic.reset();
    mRetired.clear();
    if (mScript.getRef() >= 0)
        if (lua_State* L = luaZyr::getState())
            luaL_unref(L, LUA_REGISTRYINDEX, mScript.getRef());
    mScript.setRef(-1);
    // Scripts should have unregistered; a listener left with the bus would
    // point at freed memory.
    if (mEvents.any())
    {
        ZYR_REPORT("GameLuaObject destroyed with engine events registered");
        for (uint32_t id = 0; id < mEvents.size(); ++id)
            if (mEvents.test(id))
                event::unregListener(uint8_t(id), this);
    }
}

bool GameLuaObject::update(float dt)
{
    freeRetiredLogics();
    if (mRemovePending)
        return false;
    if (!mLogic)
        return true;
    // The logic may end, be replaced or remove the object from inside a
    // step: the steps stop there, and what it left behind is freed after.
    UpdateLogic* logic = mLogic.get();
    bool alive = true;
    {
        // Marks the object busy for the whole loop, so a removeSelf or setLogic made inside a step
        // cannot free this object or `logic` under the running call. The block closes before the
        // retired logics are freed, since that is refused while the hold lasts.
        const ScriptObject::Hold busy(mScript);
        int32_t steps = 0;
        if (dt > kStep)
        {
            // With dt 0.05 this gives 1 whole step and a last call of about 0.0167. With 0.5 it
            // gives 15, capped to 7, and the last call receives all the remaining 0.267 or so. A
            // dt of one step or less goes to the logic in a single call.
            steps = int32_t(dt / kStep);
            if (steps > kMaxSteps)
                steps = kMaxSteps;
        }
        for (int32_t i = 0; i <= steps && alive; ++i)
        {
            alive = logic->update(i < steps ? kStep : dt - float(steps) * kStep);
            if (mLogic.get() != logic || mRemovePending)
                break;
        }
    }
    freeRetiredLogics();
    return alive && !mRemovePending;
}

void GameLuaObject::release()
{
    delete this;
}

void GameLuaObject::onEvent(unsigned char id, void*)
{
    tellObject("onEvent", int32_t(id));
}

void GameLuaObject::onFinished(GameSprite* sprite)
{
    tellObject("onGameSpriteFinish", sprite);
}

void GameLuaObject::setLuaObj(int32_t ref)
{
    mScript.setRef(ref);
    if (mLogic)
        mLogic->setLuaObj(ref);
}

void GameLuaObject::setPosition(const Vec2& cell)
{
    tellObject("setPosition", cell);
}

void GameLuaObject::setPosFromCenter(const Vec2& cell)
{
    tellObject("setPosFromCenter", cell);
}

void GameLuaObject::setSize(int32_t size)
{
    tellObject("setSize", size);
}

void GameLuaObject::regEvent(unsigned char id)
{
    // Keeps one registration per id; the set has 256 bits, one for each value of an unsigned char.
    if (mEvents.test(id))
        return;
    event::regListener(id, this);
    mEvents.set(id);
}

void GameLuaObject::unregEvent(unsigned char id)
{
    // The bit is cleared only when the bus confirms, so the destructor still tries any id that was
    // not dropped.
    if (event::unregListener(id, this))
        mEvents.reset(id);
}

void GameLuaObject::removeSelf()
{
    if (mDying)
        return;
    if (isBusy())
    {
        mRemovePending = true;
        return;
    }
    vary::remove(this);
    // Deletes this object, so no member may be touched afterwards.
    release();
}

bool GameLuaObject::askBool(const char* method)
{
    // Stands as the answer when the call fails, because the reader runs only on success.
    bool answer = false;
    callObject(method, [&](lua_State* L) { answer = lua_toboolean(L, -1) != 0; });
    return answer;
}

gameAPI::Building* GameLuaObject::getBuilding() const
{
    // The cast yields null both without a logic and for a logic of another class, even one whose
    // type is ltBuilding.
    const auto* logic = dynamic_cast<const BuildingUpdateLogic*>(mLogic.get());
    return logic ? logic->getBuilding() : nullptr;
}

bool GameLuaObject::isSpacePlatform()
{
    if (!mLogic || mLogic->getLogicType() != UpdateLogic::ltBuilding)
        return false;
    if (const gameAPI::Building* building = getBuilding())
        return building->getBuildingType() == gameAPI::buildings::btSpacePlatform;
    // A logic standing for no building is a script proxy.
    if (!askBool("isProxy"))
        return false;
    bool platform = false;
    callObject("getType", [&](lua_State* L) {
        // The type is checked first because lua_tostring would also accept a number and convert it
        // in place. The text is compared inside the reader, while the value is still on the Lua
        // stack.
        const char* type = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        platform = type && std::strcmp(type, "space_platform") == 0;
    });
    return platform;
}

bool GameLuaObject::isProxy()
{
    return askBool("isProxy");
}

bool GameLuaObject::canDrag()
{
    return askBool("canDrag");
}

bool GameLuaObject::canEstablishHere()
{
    return askBool("canEstablishHere");
}

bool GameLuaObject::singleTapped()
{
    return askBool("singleTapped");
}

bool GameLuaObject::isWalkable()
{
    return askBool("isWalkable");
}

bool GameLuaObject::isWall()
{
    return askBool("isWall");
}

bool GameLuaObject::getInside(const Vec2& point)
{
    bool answer = false;
    callObject(
        "getInside", [&](lua_State* L) { answer = lua_toboolean(L, -1) != 0; }, point);
    return answer;
}

bool GameLuaObject::doubleTapped(const Vec2& point)
{
    bool answer = false;
    callObject(
        "doubleTapped", [&](lua_State* L) { answer = lua_toboolean(L, -1) != 0; }, point);
    return answer;
}

void GameLuaObject::setSelected(bool selected)
{
    tellObject("setSelected", selected);
}

void GameLuaObject::establishHere()
{
    callScript("establishHere");
}

void GameLuaObject::callScript(const char* method)
{
    tellObject(method);
}

void GameLuaObject::setStarbaseObjectAPI(gameAPI::Building* building)
{
    tellObject("setStarbaseObjectAPI", [building](lua_State* L) { lua_support::pushTypedBuilding(L, building); });
}

void GameLuaObject::setStarbaseObjectAPI(gameAPI::Garbage* garbage)
{
    tellObject("setStarbaseObjectAPI", [garbage](lua_State* L) { lua_support::pushGarbage(L, garbage); });
}

void GameLuaObject::setStarbaseObjectAPI(gameAPI::Decoration* decoration)
{
    tellObject("setStarbaseObjectAPI", [decoration](lua_State* L) { lua_support::pushDecoration(L, decoration); });
}

UpdateLogic* GameLuaObject::setLogic(std::unique_ptr<UpdateLogic> logic)
{
    // The old logic goes first, so its destructor runs before the new one is in place, unless the
    // object is busy. A null argument just leaves the object without a logic.
    retireLogic();
    mLogic = std::move(logic);
    if (mLogic)
    {
        mLogic->setLuaObj(mScript.getRef());
        mLogic->setOwnerSerial(mSerial);
    }
    return mLogic.get();
}

bool GameLuaObject::destroyUpdateLogic()
{
    retireLogic();
    return true;
}

void GameLuaObject::retireLogic()
{
    if (!mLogic)
        return;
    // Asked while mLogic is still set, as the answer also depends on whether that logic is inside
    // a script call.
    if (!isBusy())
    {
        mLogic.reset();
        return;
    }
    mLogic->leaveRegistries();
    mRetired.push_back(std::move(mLogic));
}

void GameLuaObject::freeRetiredLogics()
{
    if (mScript.isInCall() || mRetired.empty())
        return;
    // One logic still inside a script call keeps the whole list; the next update tries again.
    for (const std::unique_ptr<UpdateLogic>& logic : mRetired)
        if (logic->isInScriptCall())
            return;
    mRetired.clear();
}

GameLuaObject* GameLuaObject::findLive(uint64_t serial)
{
    auto it = gLive.find(serial);
    return it == gLive.end() ? nullptr : it->second;
}

void GameLuaObject::setDestroyObserver(DestroyObserver observer)
{
    // There is one observer for all objects: a new one replaces the last, and null turns the
    // notice off.
    gDestroyObserver = observer;
}
