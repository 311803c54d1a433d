#pragma once

#include <cstdint>

namespace gameAPI
{
class StarBase;

// Everything placed on a base or running on it knows its star base, which
// owns it.
class BaseObject
{
public:
    enum ObjectType : int32_t
    {
        otBuilding,
        otProcess,
        otGarbage,
        otDecoration,
    };

    explicit BaseObject(StarBase* starBase);
    virtual ~BaseObject() = default;
    BaseObject(const BaseObject&) = delete;
    BaseObject& operator=(const BaseObject&) = delete;

    virtual ObjectType getObjectType() const = 0;
    StarBase* getStarBase() const { return mStarBase; }

protected:
    StarBase* mStarBase;
};

// A placed object with the id the server and the player actions name it by.
// Ids come from one counter for the whole program: an object loaded from the
// profile keeps its id, a new one takes the next; each loaded base sets the
// counter from its record so local ids continue the server's numbering.
class BaseObjectUID : public BaseObject
{
public:
    // `uid` 0 takes the next id.
    BaseObjectUID(StarBase* starBase, uint32_t uid);
    // A process never outlives the object it works for: whatever processes
    // still work for it are destroyed with it.
    ~BaseObjectUID() override;

    uint32_t getUID() const { return mUID; }
    // Whether a drone works on the object, and its id (-1 when none).
    virtual bool hasDrone() const = 0;
    virtual int32_t droneUID() const = 0;

    static uint32_t nextUID();
    static void setNextUID(uint32_t value);
    // The last id given out.
    static uint32_t getLastUID();

protected:
    int32_t mUID = 0;
};
}  // namespace gameAPI
