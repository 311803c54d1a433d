#pragma once

#include "core/Assert.h"
#include "core/Log.h"
#include "gameplay/update_logic/ScriptObject.h"
#include "lua/LuaZyr.h"
#include "lua/LuaZyrPrivate.h"

#include <cstdint>
#include <iterator>

// The simulation half of a scene object: owned by its GameLuaObject, ticked
// from the scene queue, and calling back into the object's Lua object.
class UpdateLogic
{
public:
    enum LogicType : int32_t
    {
        ltBuilding = 0,
        ltUnit = 1,
        ltHero = 2,
        ltTech = 3,
        ltTimedEvents = 4,
    };

    // Another logic's script object as a call argument: pushed from its Lua
    // object reference, so the script receives that object itself.
    using LuaObjArg = ScriptObject::Ref;

    UpdateLogic() = default;
    // Leaves every registry the logic entered.
    virtual ~UpdateLogic() = default;
    UpdateLogic(const UpdateLogic&) = delete;
    UpdateLogic& operator=(const UpdateLogic&) = delete;

    // One simulation step of `dt` seconds; false ends the scene object.
    virtual bool update(float dt) = 0;
    virtual int32_t getLogicType() const = 0;
    // Leaves every registry at once, for a logic whose deletion waits until
    // the call it is inside has returned; the destructor does it otherwise.
    virtual void leaveRegistries() {}

    // True while one of this logic's calls into its script runs: deleting
    // the logic then would free it under its own feet.
    bool isInScriptCall() const { return mScript.isInCall(); }

    void setLuaObj(int32_t ref) { mScript.setRef(ref); }
    int32_t getLuaObj() const { return mScript.getRef(); }
    // The scene object it serves, named with its script class (the logic
    // type's name until the bindings give the class) by a failing call.
    void setOwnerSerial(uint64_t serial);
    void setScriptClass(const char* className) { mScript.setClassName(className); }

    // ---- Calls into the Lua object, the object first. The stack is left as
    // it was, so a call may come from inside a script's own call.
    // A procedure: an error is logged with its traceback and the call returns.
    template <class... A>
    void callProc(const char* method, const A&... args) const
    {
        mScript.call(
            method, 0, "%s\n", false, [](lua_State*) {}, args...);
    }
    // A function of one result: false or 0 when absent or failing.
    template <class... A>
    bool callBool(const char* method, const A&... args) const
    {
        return mScript.callFunc<bool>(method, args...);
    }
    template <class... A>
    int32_t callInt(const char* method, const A&... args) const
    {
        return mScript.callFunc<int32_t>(method, args...);
    }
    template <class... A>
    float callFloat(const char* method, const A&... args) const
    {
        return mScript.callFunc<float>(method, args...);
    }
    // A function of the globals, or of the global table `table` when given;
    // an error is logged at warning level with the function's name.
    template <class... A>
    static void callGlobalProc(const char* table, const char* name, const A&... args)
    {
        lua_State* L = luaZyr::getState();
        if (!L)
            return;
        const int top = lua_gettop(L);
        luaZyr::pushNamedFunction(L, table, name);
        (ScriptObject::pushArg(L, args), ...);
        luaZyr::callWithReport(L, int(sizeof...(A)), 0, elWarning, "%s %s\n", name);
        lua_settop(L, top);
    }

private:
    ScriptObject mScript;  // the scene object's Lua object
};

// The script class name of a logic type, for the reports.
inline const char* logicTypeName(int32_t logicType)
{
    // By logic type, in their order.
    constexpr const char* kNames[] = {"BuildingUpdateLogic", "UnitUpdateLogic", "HeroUpdateLogic", "TechUpdateLogic",
                                      "TimedEventsUpdater"};
    return logicType >= 0 && logicType < int32_t(std::size(kNames)) ? kNames[logicType] : "UpdateLogic";
}

inline void UpdateLogic::setOwnerSerial(uint64_t serial)
{
    mScript.setOwnerSerial(serial);
    if (!mScript.hasClassName())
        mScript.setClassName(logicTypeName(getLogicType()));
}

// Takes `sprite`'s entry out of a logic's sprite list (entries with a
// `sprite` field), keeping the others in order; a sprite not listed is
// reported and nothing changes.
template <class SpriteList, class SpriteType>
void removeListedSprite(SpriteList& sprites, const SpriteType* sprite)
{
    for (uint32_t i = 0; i < sprites.size(); ++i)
        if (sprites[i].sprite == sprite)
        {
            sprites.removeAt(i, false);
            return;
        }
    ZYR_CHECK_TEXT(false, "index >= 0");
}
