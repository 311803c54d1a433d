#pragma once

#include "core/Vary.h"
#include "core/plist/PlistAccess.h"
#include "math/Vec2.h"

#include <cstdint>

class Sprite;

// Idle scenery: decoration without game meaning that drifts over the map in
// its own update queue (13). The only kind is the cloud, whose path, size and
// transparency follow the camera's zoom. Main thread only.
namespace idle
{
constexpr uint32_t kQueue = 13;
constexpr int32_t kLayer = 5999;

// Creates queue 13 and loads the description file (data storage); a
// missing file is logged and leaves the description empty.
void init(const char* file);
// Destroys queue 13 with every idle object in it, and drops the description.
void shutdown();
// One object of the map description's "idles" list: {"type", "x", "y"}.
void create(plist::Elem entry);
// The same with the type looked up in `description` (the file's dictionary
// of idle types); an entry whose type it lacks makes nothing.
void create(plist::Elem entry, plist::Elem description);
}  // namespace idle

// The base of idle objects: an update-queue member that deletes itself when
// the queue lets it go.
class IdleObject : public Vary
{
public:
    ~IdleObject() override = default;
    void onVaryRemoved() override { release(); }
    virtual void release() = 0;
    virtual Vec2 getPosition() const = 0;
    virtual void setPosition(const Vec2& position) = 0;
};

// A cloud: one sprite that waits at its path's start, then passes along it,
// again and again. Placement takes the camera's scale percent p: the path is
// spread by (1 + p) and shifted by -p / 2 of the map, the sprite grows by
// (1 + p) and fades out by 7.5 p.
class CloudObject : public IdleObject
{
public:
    // Reads the cloud type's dictionary (outside data: anything missing or
    // of the wrong kind reads as its default).
    explicit CloudObject(plist::Elem description);
    ~CloudObject() override;

    bool update(float dt) override;
    void release() override { delete this; }
    Vec2 getPosition() const override;
    void setPosition(const Vec2& position) override;

    Sprite* getSprite() const { return mSprite; }
    bool isMoving() const { return mMoving; }
    const Vec2& getPathStart() const { return mPathStart; }
    const Vec2& getPathEnd() const { return mPathEnd; }
    float getPassTime() const { return mPassTime; }
    float getDelay() const { return mDelay; }
    float getElapsedPassTime() const { return mElapsedPassTime; }
    float getElapsedDelay() const { return mElapsedDelay; }
    float getCloudScale() const { return mCloudScale; }

private:
    void newPass();
    void place();

    plist::Elem mDescription;   // not owned: the module's description
    Sprite* mSprite = nullptr;  // owned
    Vec2 mPosition;
    bool mMoving = false;
    Vec2 mPathStart;
    Vec2 mPathEnd;
    float mPassTime = 0;
    float mDelay = 0;
    float mElapsedPassTime = 0;
    float mElapsedDelay = 0;
    float mCloudScale = 1;
    int32_t mLayer = idle::kLayer;
};
