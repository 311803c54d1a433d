#pragma once

#include "common/RefCount.h"
#include "common/SimpleString.h"

#include <cstdint>

// One joint's position and orientation (x, y, z, w) in model space.
struct JointTransform
{
    float position[3];
    float orientation[4];
};

// A skeletal animation: per-frame joint transforms, played at 24 frames per
// second whatever the file said, sampled at any time and combined with
// other poses.
class Anim : public RefCount
{
public:
    // The scratch poses of sampling and entities hold this many joints.
    static constexpr uint32_t kMaxJoints = 24;
    static constexpr uint32_t kFrameRate = 24;

    enum CombineMode : int32_t
    {
        cmAdd = 0,       // position a + b, orientation a x b
        cmCopy = 1,      // b
        cmBlend = 2,     // a towards b by the weight
        cmSubtract = 3,  // position a - b, orientation inverse(b) x a
    };

    // The renderer's start and stop: nothing to do.
    static void init() {}
    static void shutdown() {}

    // Takes over `frames` (frameCount x jointCount transforms from the
    // engine's allocator) on success; null with a logged line otherwise, the
    // frames staying the caller's. More than kMaxJoints joints are refused.
    static Anim* create(const char* name, uint32_t frameCount, uint32_t jointCount, JointTransform* frames,
                        uint32_t frameRate);

    // Joint by joint; `out` may be `a`.
    static void combinePoses(const JointTransform* a, const JointTransform* b, JointTransform* out, uint32_t jointCount,
                             int32_t mode, float weight);

    const char* getName() const { return mName.c_str(); }
    uint32_t getFrameCount() const { return mFrameCount; }
    uint32_t getJointCount() const { return mJointCount; }
    uint32_t getFrameRate() const { return mFrameRate; }
    const JointTransform* getFrame(uint32_t frame) const { return mFrames + size_t(frame) * mJointCount; }
    // Seconds.
    float getDuration() const;

    // Samples at `time` (seconds; past the end gives the last frame) and
    // combines the result into `pose`. False, the pose untouched, for a null
    // pose or a joint count other than the animation's.
    bool sample(JointTransform* pose, uint32_t jointCount, int32_t mode, float time, float weight) const;

    void destroy() override { delete this; }
    ~Anim() override;

private:
    Anim(const char* name, uint32_t frameCount, uint32_t jointCount, JointTransform* frames);

    SimpleString<32> mName;
    uint32_t mFrameCount = 0;
    uint32_t mJointCount = 0;
    JointTransform* mFrames = nullptr;  // owned, frame after frame
    uint32_t mFrameRate = kFrameRate;
};
