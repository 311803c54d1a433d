#pragma once

#include "core/Event.h"
#include "core/Vary.h"
#include "graphics/2d/GameSprite.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/update_logic/UpdateLogic.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

namespace gameAPI
{
class Building;
class Decoration;
class Garbage;
}

// A scene object: the anchor between an object drawn and scripted in Lua and
// its simulation. It keeps the footprint, owns its update logic and its Lua
// registry reference, and forwards events and touch questions to its Lua
// object. The scene queue holds it and ends it through release().
class GameLuaObject : public Vary, public event::Listener, public GameSprite::Listener
{
public:
    // One fixed logic step, in seconds.
    static constexpr float kStep = 1.0f / 30.0f;
    // Whole steps run per update at most; the remainder follows in one call.
    static constexpr int32_t kMaxSteps = 7;

    GameLuaObject();
    // Forgets the selection, calls the Lua "destroy", deletes the logic,
    // releases the reference and any event registration left.
    ~GameLuaObject() override;

    bool update(float dt) override;
    void onVaryRemoved() override { release(); }
    // Deletes the object.
    virtual void release();
    void onEvent(unsigned char id, void* data) override;
    void onFinished(GameSprite* sprite) override;

    void setLuaObj(int32_t ref);
    int32_t getLuaObj() const { return mScript.getRef(); }
    GamePosition* getGamePosition() { return &mPosition; }
    Vec2 getPosition() const { return mPosition.getPosition(); }
    Vec2 getCenterPosition() const { return mPosition.getCenterPosition(); }
    int32_t getSize() const { return mPosition.getSize(); }
    int32_t getZ() const { return mPosition.getZ(); }

    // Forwarded to the Lua object, which moves its footprint and sprites.
    void setPosition(const Vec2& cell);
    void setPosFromCenter(const Vec2& cell);
    void setSize(int32_t size);

    void regEvent(unsigned char id);
    void unregEvent(unsigned char id);
    // Leaves the queue and is destroyed at once; from inside one of its own
    // calls (its update, a call into its script, its logic's script calls)
    // it is destroyed when its queue next steps it, which answers false.
    void removeSelf();
    bool isRemovePending() const { return mRemovePending; }

    bool isSpacePlatform();
    bool isProxy();
    bool canDrag();
    bool canEstablishHere();
    bool singleTapped();
    bool getInside(const Vec2& point);
    bool doubleTapped(const Vec2& point);
    void setSelected(bool selected);
    void establishHere();
    // A method of the Lua object without arguments or result ("setupWithAPI").
    void callScript(const char* method);
    // A question to the Lua object without arguments: false when its answer
    // is missing or the call fails ("callLuaObjFunc error: " then).
    bool askScript(const char* method) const { return mScript.callFunc<bool>(method); }
    bool isWalkable();
    // The Lua object's "isWall" answer.
    bool isWall();
    void setStarbaseObjectAPI(gameAPI::Building* building);
    void setStarbaseObjectAPI(gameAPI::Garbage* garbage);
    void setStarbaseObjectAPI(gameAPI::Decoration* decoration);

    UpdateLogic* getLogic() const { return mLogic.get(); }
    // The building its building logic stands for; null for any other object.
    gameAPI::Building* getBuilding() const;
    // Takes the new logic, deleting the previous one, and hands it the
    // reference. A previous logic that is inside one of its calls leaves its
    // registries at once and is freed when that step has ended.
    UpdateLogic* setLogic(std::unique_ptr<UpdateLogic> logic);
    bool destroyUpdateLogic();

    // A number no other scene object of this run has had; script objects
    // keep it to tell a living object from a freed one.
    uint64_t getSerial() const { return mSerial; }
    // The living object of that number, or null.
    static GameLuaObject* findLive(uint64_t serial);

    // Told before each object ends, after the touch input has dropped it.
    using DestroyObserver = void (*)(GameLuaObject* object);
    static void setDestroyObserver(DestroyObserver observer);

private:
    bool askBool(const char* method);
    // Calls method `method` of the Lua object with the object first; `read`
    // sees the result on success. A failure is logged with the method's name.
    template <class Read, class... A>
    void callObject(const char* method, Read read, const A&... args)
    {
        mScript.call(method, 1, "%s %s\n", true, read, args...);
    }
    template <class... A>
    void tellObject(const char* method, const A&... args)
    {
        callObject(
            method, [](lua_State*) {}, args...);
    }
    // Inside its own update or call, or its logic inside a script call.
    bool isBusy() const { return mScript.isInCall() || (mLogic && mLogic->isInScriptCall()); }
    void retireLogic();
    void freeRetiredLogics();

    // The Lua object; its call count covers the object's own updates too.
    ScriptObject mScript;
    GamePosition mPosition;
    std::unique_ptr<UpdateLogic> mLogic;
    std::bitset<256> mEvents;  // the ids this object is registered for
    uint64_t mSerial;
    bool mRemovePending = false;  // removeSelf came while busy
    bool mDying = false;          // in the destructor: a removeSelf is ignored
    // Logics replaced or destroyed while busy; freed once nothing runs them.
    std::vector<std::unique_ptr<UpdateLogic>> mRetired;
};
