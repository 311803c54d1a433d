#pragma once

#include "common/FlagSet.h"
#include "common/RefCount.h"
#include "common/SimpleArray.h"
#include "lua/ScriptLife.h"
#include "core/plist/PlistAccess.h"
#include "math/Vec2.h"

#include <cstdint>

class GameSoundGroup;

// One sound event of the game (a shot, a click, an alarm loop), made from a
// named template. It has its own volume, speed, loop flag and position, up to
// four effects that change it over time, and at most one group. Playing puts
// it into the module's active list, which holds a reference and updates it
// once per frame; a sound that ends leaves the list with event 90. Main
// thread only.
class GameSound : public RefCount, public luaZyr::ScriptLife, public FlagSet<unsigned char, unsigned char>
{
public:
    enum State : int32_t
    {
        sPlaying = 1,
        sPaused = 2,
        sStopped = 3,
        sInitial = 4,
    };

    enum Flags : unsigned char
    {
        fLoop = 0x01,
        fPositioned = 0x02,
        fApplyVolume = 0x04,
        fInActiveList = 0x08,
        fApplySpeed = 0x10,
        fEndWithAffectors = 0x20,
    };

    // An effect on a game sound over time (the game's volume fades and speed
    // changes). It acts only through the sound's setVolume and setSpeed.
    class Affector : public RefCount, public luaZyr::ScriptLife
    {
    public:
        // False: the effect is over and leaves the sound.
        virtual bool update(GameSound* sound, float dt) = 0;
        // A new copy with one reference.
        virtual Affector* clone() const = 0;
    };

    static constexpr uint32_t kMaxAffectors = 4;
    static constexpr uint32_t kMaxActive = 128;

    // --- module ---
    // The stop: the frame step goes, every active sound is stopped and the
    // list emptied, then every group, template and template type.
    static void shutdown();
    // The frame step (update queue 0, after the sound manager and the music).
    static void updateAll(float dt);
    // A new sound (one reference for the caller, not playing) of the named
    // template; null when there is no such template or it makes none.
    static GameSound* create(const char* templateName, const Vec2* position);
    // Creates, plays and lets go; the active list keeps it until it ends.
    static bool playByName(const char* templateName, const Vec2* position);
    static bool play(GameSound* sound) { return setState(sound, sPlaying); }
    // True when it was not stopped; it leaves the list at the next frame step.
    static bool stop(GameSound* sound);
    static bool pause(GameSound* sound, bool on) { return setState(sound, on ? sPaused : sPlaying); }
    // False for the current state and for a play that the full list refuses.
    static bool setState(GameSound* sound, int32_t state);
    // Destroys the sound at once, whatever its reference count.
    static void remove(GameSound* sound);
    // Empties the list: every member stopped and its list reference released,
    // without event 90.
    static void removeAll();
    // Takes one more reference on the affector; false for null or a fifth one.
    static bool addAffector(GameSound* sound, Affector* affector);
    static void setEndWithAffectors(GameSound* sound, bool on);
    // Leaves the old group, joins the new one and applies the level at once.
    static void setGroup(GameSound* sound, GameSoundGroup* group);
    static void mute();
    static void unmute();
    static bool isMute();
    // Groups first, then templates; the AND of what ran.
    static bool loadAll(plist::Elem sounds, plist::Elem groups);
    static uint32_t getNumActive();
    static GameSound* getActive(uint32_t index);

    virtual float getDuration() const = 0;
    // Each answers whether the value changed.
    virtual bool setVolume(float volume);
    virtual bool setSpeed(float speed);
    virtual bool setLoop(bool on);
    virtual bool setPosition(const Vec2& position);
    // False: the sound ends and leaves the active list.
    virtual bool update(float dt);

    int32_t getState() const { return mState; }
    float getVolume() const { return mVolume; }
    float getSpeed() const { return mSpeed; }
    bool isLooping() const { return test(fLoop); }
    Vec2 getPosition() const { return mPosition; }
    GameSoundGroup* getGroup() const { return mGroup; }
    uint32_t getNumAffectors() const { return mAffectors.size(); }

protected:
    GameSound() = default;
    // Leaves the active list and the group, releases the affectors.
    ~GameSound() override;

    virtual void onStateChanged(int32_t state) = 0;
    virtual void applyVolume(float volume) = 0;
    virtual void applySpeed(float speed) = 0;

    // The volume, times the group's distance factor for a positioned member.
    void applyEffectiveVolume();

    int32_t mState = sInitial;
    float mVolume = 1.0f;  // not clamped here: the source clamps
    float mSpeed = 1.0f;
    Vec2 mPosition;                                    // world units
    SimpleArray<Affector*, kMaxAffectors> mAffectors;  // one reference each
    GameSoundGroup* mGroup = nullptr;

private:
    friend class GameSoundGroup;
    GameSound(const GameSound&) = delete;
    GameSound& operator=(const GameSound&) = delete;
};
