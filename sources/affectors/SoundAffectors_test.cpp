/*
 * Drives the sound ramps by hand on a sound that only stores values, then reads back the speed or
 * volume they set. One test runs both kinds through the same table of time steps. The other checks
 * that a clone goes on from the original's current time and carries a reference of its own.
 */
#include "affectors/SoundAffectors.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A game sound that only keeps the values set on it.
class RecordingSound : public GameSound
{
public:
    RecordingSound() = default;
    float getDuration() const override { return 1; }

protected:
    void onStateChanged(int32_t) override {}
    void applyVolume(float) override {}
    void applySpeed(float) override {}
};

TEST(SoundAffectorTest, RampsActInTheirWindowAndSetTheFinalValue)
{
    struct Step
    {
        float dt;
        float value;
        bool keep;
    };
    // The steps of a row add up. In the second, 0.5 s leaves the sound at 1, 1 s gives the start
    // value 2, 1.5 s gives 2 + (4 - 2) * 0.5 = 3, and the long last step sets 4 and ends the ramp.
    // An empty window sets its final value at once.
    const struct
    {
        float start, end, from, to;
        std::vector<Step> steps;  // the sound starts at 1
    } cases[] = {
        {0, 0.4f, 1, 0, {{0, 1, true}, {0.2f, 0.5f, true}, {0.2f, 0, false}}},
        {1, 2, 2, 4, {{0.5f, 1, true}, {0.5f, 2, true}, {0.5f, 3, true}, {5, 4, false}}},  // nothing before the start
        {0, 0, 3, 0.25f, {{0, 0.25f, false}}},
    };
    for (bool speed : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.start);
            RecordingSound* sound = new RecordingSound;
            GameSound::Affector* a =
                speed ? static_cast<GameSound::Affector*>(new SpeedAffector(TimeRange(c.start, c.end), c.from, c.to))
                      : new VolumeAffector(TimeRange(c.start, c.end), c.from, c.to);
            for (const Step& s : c.steps)
            {
                EXPECT_EQ(a->update(sound, s.dt), s.keep);
                EXPECT_FLOAT_EQ(speed ? sound->getSpeed() : sound->getVolume(), s.value);
                // The other value is never touched.
                EXPECT_FLOAT_EQ(speed ? sound->getVolume() : sound->getSpeed(), 1.0f);
            }
            a->release();
            sound->release();
        }
}

TEST(SoundAffectorTest, ACloneIsANewRampAtTheSameTime)
{
    RecordingSound* sound = new RecordingSound;
    VolumeAffector original(TimeRange(0, 1), 1, 0);
    original.update(sound, 0.5f);
    GameSound::Affector* copy = original.clone();
    EXPECT_EQ(copy->getRefCount(), 1);
    // The clone stands at 0.5 + 0.25 = 0.75 and sets 0.25; one that began again at 0 would set
    // 0.75.
    EXPECT_TRUE(copy->update(sound, 0.25f));
    EXPECT_FLOAT_EQ(sound->getVolume(), 0.25f);
    copy->release();
    sound->release();
}
}  // namespace
