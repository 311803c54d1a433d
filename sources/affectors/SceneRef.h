#pragma once

#include "gameplay/map/GameLuaObject.h"
#include "gameplay/map/GamePosition.h"

#include <cstdint>

// A scene object that an affector reads, kept with its serial number: the
// object is only reached while the map still has it alive.
class SceneRef
{
public:
    SceneRef() = default;
    explicit SceneRef(GameLuaObject* object) : mObject(object), mSerial(object ? object->getSerial() : 0) {}

    // Null when none was given or the object has ended.
    GameLuaObject* get() const { return mObject && GameLuaObject::findLive(mSerial) == mObject ? mObject : nullptr; }
    bool isSet() const { return mObject != nullptr; }

private:
    GameLuaObject* mObject = nullptr;
    uint64_t mSerial = 0;
};

// A footprint record that an affector reads: a scene object's own (checked
// as above) or a record its caller keeps alive (owner serial 0).
class PositionRef
{
public:
    PositionRef() = default;
    explicit PositionRef(GameLuaObject* owner) : mPosition(owner ? owner->getGamePosition() : nullptr), mOwner(owner) {}
    explicit PositionRef(GamePosition* position) : mPosition(position) {}

    // Null when none was given or its scene object has ended.
    const GamePosition* get() const
    {
        if (mOwner.isSet() && !mOwner.get())
            return nullptr;
        return mPosition;
    }
    bool isSet() const { return mPosition != nullptr; }

private:
    GamePosition* mPosition = nullptr;
    SceneRef mOwner;
};
