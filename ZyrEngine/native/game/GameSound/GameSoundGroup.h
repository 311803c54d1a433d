#pragma once

#include "common/SimpleArray.h"
#include "common/SimpleString.h"
#include "core/plist/PlistAccess.h"
#include "math/Vec2.h"

#include <cstdint>

class GameSound;

// A kind of game sound (shots, explosions, clicks) with a limit on how many
// play at once, a pause between two of them, and a reach: positioned members
// are heard at full level up to the min distance 3D, then fainter down to the
// min volume 3D at the max distance. Distances are in the group's units: world
// units times the world scale. The groups live in a name-sorted list that
// owns them. Main thread only.
class GameSoundGroup
{
public:
    static constexpr uint32_t kMaxGroups = 16;
    static constexpr uint32_t kMaxSounds = 32;  // the global limit of one group
    static constexpr uint32_t kNameSize = 32;
    // Squared world distance the listener moves before every member's level is applied again.
    static constexpr float kListenerThreshold = 0.1f;

    // Null with a log line for invalid parameters, a taken name or a full list.
    static GameSoundGroup* create(const char* name, int32_t maxSounds, float maxDistance, float delaySeconds,
                                  float minDistance3d, float minVolume3d);
    static GameSoundGroup* find(const char* name);
    // Every group goes; its members are left without a group.
    static void removeAll();
    static uint32_t getNumGroups();
    static GameSoundGroup* getGroup(uint32_t index);
    // One group per item of the dictionary (the key is its name); a refused
    // item is logged and skipped. False only without a dictionary.
    static bool loadAll(plist::Elem groups);

    // The world scale (the game camera's zoom); 0 or less is refused.
    static void setScale(float scale);
    static float getScale();
    // The listener in world units: the centre of the screen.
    static Vec2 getListener();
    // The groups' part of the frame step: follows the 2D view with the
    // listener and counts the delays down.
    static void updateAll(float dt);
    // Module start: listener at (0, 0), world scale 1.
    static void resetListener();

    virtual ~GameSoundGroup();

    // Whether a new sound (at `position`, when given) may join now.
    bool canAdd(const Vec2* position) const;
    // False (and a log line) when the group already holds 32 sounds.
    bool addSound(GameSound* sound);
    void removeSound(GameSound* sound);
    // The level factor of a sound at `position`.
    float distanceFactor(const Vec2& position) const;

    const char* getName() const { return mName.c_str(); }
    int32_t getMaxSounds() const { return mMaxSounds; }
    float getMaxDistance() const { return mMaxDistance; }
    float getDelay() const { return mDelay; }
    float getMinDistance3d() const { return mMinDistance3d; }
    float getMinVolume3d() const { return mMinVolume3d; }
    float getDelayCountdown() const { return mDelayCountdown; }
    uint32_t getNumSounds() const { return mSounds.size(); }
    GameSound* getSound(uint32_t index) const { return mSounds[index]; }

private:
    GameSoundGroup() = default;
    GameSoundGroup(const GameSoundGroup&) = delete;
    GameSoundGroup& operator=(const GameSoundGroup&) = delete;

    SimpleString<kNameSize> mName;
    int32_t mMaxSounds = kMaxSounds;              // 1 to 32
    float mMaxDistance = 0.0f;                    // group units, above 0
    float mDelay = 0.0f;                          // seconds between two sounds
    float mMinDistance3d = 0.0f;                  // group units
    float mMinVolume3d = 0.0f;                    // within [0, 1]
    float mDelayCountdown = 0.0f;                 // seconds
    SimpleArray<GameSound*, kMaxSounds> mSounds;  // no references: a sound leaves when destroyed
};
