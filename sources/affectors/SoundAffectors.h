#pragma once

#include "game/GameSound/GameSound.h"
#include "graphics/2d/GameSprite.h"

// Straight ramps of a playing game sound's value over a time window: inside
// it the value at the progress, nothing before it, and once it is over the
// final value, after which the affector is done. They live in general memory
// and are reference counted (one reference for their creator).
template <class Derived>
class SoundRampAffector : public GameSound::Affector
{
public:
    SoundRampAffector(const TimeRange& range, float from, float to) : mRange(range), mFrom(from), mTo(to) {}

    bool update(GameSound* sound, float dt) override
    {
        mRange.update(dt);
        if (mRange.inRange())
        {
            Derived::set(*sound, mFrom + (mTo - mFrom) * mRange.getProgress());
            return true;
        }
        if (mRange.isFinished())
        {
            Derived::set(*sound, mTo);
            return false;
        }
        return true;
    }
    // The window with its current time, and both values.
    GameSound::Affector* clone() const override { return new Derived(mRange, mFrom, mTo); }

    const TimeRange& getTimeRange() const { return mRange; }

private:
    TimeRange mRange;
    float mFrom;
    float mTo;
};

// The playback speed.
class SpeedAffector : public SoundRampAffector<SpeedAffector>
{
public:
    using SoundRampAffector::SoundRampAffector;
    static void set(GameSound& sound, float speed) { sound.setSpeed(speed); }
};

// The volume.
class VolumeAffector : public SoundRampAffector<VolumeAffector>
{
public:
    using SoundRampAffector::SoundRampAffector;
    static void set(GameSound& sound, float volume) { sound.setVolume(volume); }
};
