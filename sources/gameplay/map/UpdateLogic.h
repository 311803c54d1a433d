#pragma once

#include <cstdint>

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

    virtual ~UpdateLogic() = default;
    // One simulation step of `dt` seconds; false ends the scene object.
    virtual bool update(float dt) = 0;
    virtual int32_t getLogicType() const = 0;

    void setLuaObj(int32_t ref) { mLuaObj = ref; }
    int32_t getLuaObj() const { return mLuaObj; }

protected:
    int32_t mLuaObj = -1;  // registry reference of the scene object's Lua object
};
