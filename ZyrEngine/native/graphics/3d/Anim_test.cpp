/*
 * Checks the clip class from creation to release, along with the quaternion interpolation it
 * relies on. Expected values are worked out by hand from turns about the z axis, where combining
 * two rotations just adds or subtracts their angles. The helpers build transforms and put them in
 * memory from the engine's allocator, because a created clip frees its frames itself. Each test
 * that creates a clip ends by releasing it.
 */
#include "graphics/3d/Anim.h"

#include "core/Memory.h"
#include "graphics/3d/Quat.h"
#include "graphics/3d/Md5TestFiles.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// frames x joints transforms from the engine's allocator, for Anim::create.
JointTransform* framesOf(const std::vector<JointTransform>& transforms)
{
    // Has to come from zyr_malloc, as the clip's destructor hands the block to zyr_free. Until a
    // create succeeds, the block belongs to the caller.
    auto* frames = static_cast<JointTransform*>(zyr_malloc(uint32_t(transforms.size() * sizeof(JointTransform))));
    for (size_t i = 0; i < transforms.size(); ++i)
        frames[i] = transforms[i];
    return frames;
}

// Without q the orientation is the identity, (0, 0, 0, 1).
JointTransform at(float x, float y, float z, const float* q = nullptr)
{
    JointTransform t{{x, y, z}, {0, 0, 0, 1}};
    if (q)
        for (int i = 0; i < 4; ++i)
            t.orientation[i] = q[i];
    return t;
}

// A rotation of `radians` about z.
std::vector<float> aboutZ(float radians)
{
    // A quaternion holds half the angle: a turn of 0.4 has z = sin 0.2 and w = cos 0.2.
    return {0, 0, std::sin(radians / 2), std::cos(radians / 2)};
}

// Compares as many components as want has, so got must hold at least that many. The signs count
// too: a negated quaternion fails here although it is the same rotation.
void expectNear(const float* got, const std::vector<float>& want, const std::string& what)
{
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5) << what << " component " << i;
}

TEST(AnimTest, CreationRefusesBadNamesAndParametersAndKeepsTheFramesOnlyOnSuccess)
{
    zyr_test::LogCapture log;
    JointTransform* frames = framesOf({at(0, 0, 0)});
    // One character more than the longest name that fits.
    const std::string longName(32, 'n');
    struct Case
    {
        const char* name;
        uint32_t frameCount, jointCount;
        JointTransform* frames;
        uint32_t frameRate;
        std::string message;
    };
    const Case cases[] = {
        {longName.c_str(), 1, 1, frames, 24, "Fail to create anim! Name '" + longName + "' is too long!\n"},
        {nullptr, 1, 1, frames, 24, "Fail to create anim! Param is invalid!\n"},
        {"", 1, 1, frames, 24, "Fail to create anim! Param is invalid!\n"},
        {"run", 0, 1, frames, 24, "Fail to create anim! Param is invalid!\n"},
        {"run", 1, 0, frames, 24, "Fail to create anim! Param is invalid!\n"},
        {"run", 1, 1, nullptr, 24, "Fail to create anim! Param is invalid!\n"},
        {"run", 1, 1, frames, 0, "Fail to create anim! Param is invalid!\n"},
        // The scratch poses hold 24 joints.
        {"run", 1, 25, frames, 24, "Fail to create anim! Param is invalid!\n"},
    };
    // The cases with frames share one block, which works only because a refused create leaves it
    // with the caller; the successful create below then takes it over.
    for (const Case& c : cases)
    {
        log.clear();
        EXPECT_EQ(Anim::create(c.name, c.frameCount, c.jointCount, c.frames, c.frameRate), nullptr) << c.message;
        EXPECT_EQ(md5_test::countAtLevel(log, "[!!!ERROR!!!]", c.message), 1) << log.text();
    }
    // The longest accepted name, 31 characters. The rate of 30 is accepted, yet the clip reports
    // 24.
    Anim* anim = Anim::create(std::string(31, 'n').c_str(), 1, 1, frames, 30);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->getFrameRate(), 24u);
    anim->release();  // frees the frames
}

TEST(AnimTest, DurationAndSamplingRunAtTwentyFourFramesASecond)
{
    // 48 frames of one joint moving 1 along x per frame and turning 0.1 radians about z.
    std::vector<JointTransform> transforms;
    for (int f = 0; f < 48; ++f)
        transforms.push_back(at(float(f), 0, 0, aboutZ(0.1f * float(f)).data()));
    // The 60 passed here must not shorten the clip: 48 frames at 24 a second are 2 seconds.
    Anim* anim = Anim::create("walk", 48, 1, framesOf(transforms), 60);
    ASSERT_NE(anim, nullptr);
    EXPECT_FLOAT_EQ(anim->getDuration(), 2.0f);

    struct Case
    {
        float time;
        float x;
        float angle;
    };
    const Case cases[] = {
        {0, 0, 0},
        {0.5f, 12, 1.2f},                  // exactly frame 12
        {0.5f + 0.5f / 24, 12.5f, 1.25f},  // halfway to frame 13
        {47.0f / 24, 47, 4.7f},            // the last frame
        {1.99f, 47, 4.7f},                 // after the last frame, before the end
        {2.0f, 47, 4.7f},
        {100, 47, 4.7f},
    };
    for (const Case& c : cases)
    {
        // Starts away from the expected values, so that a pose left unwritten would show up.
        JointTransform pose = at(9, 9, 9);
        ASSERT_TRUE(anim->sample(&pose, 1, Anim::cmCopy, c.time, 1));
        const std::string what = "t=" + std::to_string(c.time);
        EXPECT_NEAR(pose.position[0], c.x, 1e-4) << what;
        expectNear(pose.orientation, aboutZ(c.angle), what);
    }
    // Another skeleton or no pose: untouched.
    JointTransform two[2] = {at(5, 5, 5), at(6, 6, 6)};
    // Two joints against a clip of one: the call must return before it writes.
    EXPECT_FALSE(anim->sample(two, 2, Anim::cmCopy, 0, 1));
    EXPECT_FALSE(anim->sample(nullptr, 1, Anim::cmCopy, 0, 1));
    EXPECT_EQ(two[0].position[0], 5);
    anim->release();
}

TEST(AnimTest, TheFourModesCombinePosesJointByJoint)
{
    const std::vector<float> qa = aboutZ(0.4f), qb = aboutZ(1.0f);
    const JointTransform a[2] = {at(1, 2, 3, qa.data()), at(-1, 0, 4)};
    const JointTransform b[2] = {at(3, 6, -1, qb.data()), at(1, 0, 0)};
    JointTransform out[2];

    // The weight of 0 shows that adding ignores it. The angles 0.4 and 1.0 add up to 1.4.
    Anim::combinePoses(a, b, out, 2, Anim::cmAdd, 0);
    expectNear(out[0].position, {4, 8, 2}, "add");
    expectNear(out[0].orientation, aboutZ(1.4f), "add");

    Anim::combinePoses(a, b, out, 2, Anim::cmCopy, 0);
    expectNear(out[0].position, {3, 6, -1}, "copy");
    expectNear(out[0].orientation, qb, "copy");

    // A quarter of the way from a to b: x is 1 + (3 - 1) * 0.25 = 1.5 and the angle 0.4 + 0.6 *
    // 0.25 = 0.55. The second joint has x = -1 + 2 * 0.25 = -0.5.
    Anim::combinePoses(a, b, out, 2, Anim::cmBlend, 0.25f);
    expectNear(out[0].position, {1.5f, 3, 2}, "blend");
    expectNear(out[0].orientation, aboutZ(0.55f), "blend");
    expectNear(out[1].position, {-0.5f, 0, 3}, "blend");

    // Positions give 1 - 3 = -2 for x, and the angle is 0.4 - 1.0 = -0.6.
    Anim::combinePoses(a, b, out, 2, Anim::cmSubtract, 0);
    expectNear(out[0].position, {-2, -4, 4}, "subtract");
    expectNear(out[0].orientation, aboutZ(-0.6f), "subtract");

    // Identities: a pose minus itself, two equal poses blended, the output in place.
    JointTransform same[2] = {a[0], a[1]};
    // Input and output are the same array here, as when sample combines into the caller's pose.
    Anim::combinePoses(same, a, same, 2, Anim::cmSubtract, 0);
    for (const JointTransform& t : same)
    {
        expectNear(t.position, {0, 0, 0}, "self minus self");
        expectNear(t.orientation, {0, 0, 0, 1}, "self minus self");
    }
    for (float w : {0.0f, 0.3f, 1.0f})
    {
        Anim::combinePoses(a, a, out, 2, Anim::cmBlend, w);
        expectNear(out[0].position, {1, 2, 3}, "blend equal");
        expectNear(out[0].orientation, qa, "blend equal");
    }
}

TEST(AnimTest, InterpolatingTowardsTheNegatedQuaternionKeepsTheRotation)
{
    const std::vector<float> q = aboutZ(0.8f);
    // q and -q are the same rotation. Mixing them component by component would pass through zero
    // halfway, so slerp has to flip one of them; even at f = 1 the result is expected with the
    // signs of q.
    const float negated[4] = {-q[0], -q[1], -q[2], -q[3]};
    for (float f : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
    {
        float out[4];
        quat::slerp(q.data(), negated, f, out);
        expectNear(out, q, "f=" + std::to_string(f));
    }
    // Through sampling as well: frame 1 holds the same rotation negated.
    const JointTransform frames[2] = {at(0, 0, 0, q.data()), at(0, 0, 0, negated)};
    Anim* anim = Anim::create("flip", 2, 1, framesOf({frames[0], frames[1]}), 24);
    ASSERT_NE(anim, nullptr);
    JointTransform pose = at(0, 0, 0);
    // Half a frame in, so frames 0 and 1 are interpolated with f = 0.5 instead of one being
    // copied.
    ASSERT_TRUE(anim->sample(&pose, 1, Anim::cmCopy, 0.5f / 24, 1));
    expectNear(pose.orientation, q, "sampled");
    anim->release();
}
}  // namespace
