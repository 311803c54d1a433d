/*
 * Keeps a skeletal clip as one flat array of joint transforms and turns a time into a pose. create
 * checks its arguments before the new object takes over the frame array, which the destructor
 * frees. sample picks the frames around the time, interpolates them into a static scratch pose and
 * has combinePoses merge that into the caller's pose. The scratch pose is shared by all clips, so
 * two sample calls must not overlap.
 */
#include "graphics/3d/Anim.h"

#include "core/Log.h"
#include "core/Memory.h"
#include "graphics/3d/Quat.h"

#include <cmath>
#include <cstring>

Anim* Anim::create(const char* name, uint32_t frameCount, uint32_t jointCount, JointTransform* frames,
                   uint32_t frameRate)
{
    // 31 characters plus the terminator fill the 32 of mName.
    if (name && std::strlen(name) > 31)
    {
        ZYR_LOG_ERROR("Fail to create anim! Name '%s' is too long!\n", name);
        return nullptr;
    }
    if (!name || !*name || frameCount == 0 || jointCount == 0 || jointCount > kMaxJoints || !frames || frameRate == 0)
    {
        ZYR_LOG_ERROR("Fail to create anim! Param is invalid!\n");
        return nullptr;
    }
    return new Anim(name, frameCount, jointCount, frames);
}

Anim::Anim(const char* name, uint32_t frameCount, uint32_t jointCount, JointTransform* frames)
    : mName(name), mFrameCount(frameCount), mJointCount(jointCount), mFrames(frames)
{
}

Anim::~Anim()
{
    zyr_free(mFrames);
}

float Anim::getDuration() const
{
    if (mFrameCount == 0 || mJointCount == 0 || mFrameRate == 0)
        return 0;
    // 48 frames at 24 a second last 2 seconds; the last frame is reached at 47/24 and held for the
    // remaining 1/24.
    return float(mFrameCount) / float(mFrameRate);
}

void Anim::combinePoses(const JointTransform* a, const JointTransform* b, JointTransform* out, uint32_t jointCount,
                        int32_t mode, float weight)
{
    for (uint32_t k = 0; k < jointCount; ++k)
    {
        const JointTransform& ja = a[k];
        const JointTransform& jb = b[k];
        // Built aside and stored at the end, since out may be one of the inputs and the later
        // steps still read them.
        JointTransform r;
        switch (mode)
        {
        case cmAdd:
            for (int i = 0; i < 3; ++i)
                r.position[i] = ja.position[i] + jb.position[i];
            quat::mul(ja.orientation, jb.orientation, r.orientation);
            break;
        case cmCopy:
            r = jb;
            break;
        case cmBlend:
            for (int i = 0; i < 3; ++i)
                r.position[i] = ja.position[i] + (jb.position[i] - ja.position[i]) * weight;
            quat::slerp(ja.orientation, jb.orientation, weight, r.orientation);
            break;
        case cmSubtract:
        {
            for (int i = 0; i < 3; ++i)
                r.position[i] = ja.position[i] - jb.position[i];
            float inv[4];
            // Taking b off from the left makes this the reverse of cmAdd: b x (inverse(b) x a)
            // gives a again.
            quat::inverse(jb.orientation, inv);
            quat::mul(inv, ja.orientation, r.orientation);
            break;
        }
        default:
            r = ja;
            break;
        }
        out[k] = r;
    }
}

bool Anim::sample(JointTransform* pose, uint32_t jointCount, int32_t mode, float time, float weight) const
{
    if (!pose || jointCount != mJointCount || mFrameRate == 0 || mFrameCount == 0 || jointCount > kMaxJoints)
        return false;
    const float h = 1.0f / float(mFrameRate);
    const float steps = time / h;
    // From the last frame on, i stays there and has no successor, so j equals i and the frame is
    // copied. With 48 frames, 1.99 s is step 47.76 and gives frame 47.
    uint32_t i = steps <= 0 ? 0 : steps >= float(mFrameCount - 1) ? mFrameCount - 1 : uint32_t(steps);
    uint32_t j = i;
    if (h * float(i) != time && i + 1 < mFrameCount)
        j = i + 1;

    static JointTransform sampled[kMaxJoints];
    const JointTransform* fi = getFrame(i);
    if (i == j)
    {
        std::memcpy(sampled, fi, sizeof(JointTransform) * jointCount);
    }
    else
    {
        const JointTransform* fj = getFrame(j);
        // The share of the way from frame i to j: step 12.5 gives i = 12, j = 13 and f = 0.5.
        const float f = (time - h * float(i)) / h;
        for (uint32_t k = 0; k < jointCount; ++k)
        {
            for (int c = 0; c < 3; ++c)
                sampled[k].position[c] = fi[k].position[c] + (fj[k].position[c] - fi[k].position[c]) * f;
            quat::slerp(fi[k].orientation, fj[k].orientation, f, sampled[k].orientation);
        }
    }
    combinePoses(pose, sampled, pose, jointCount, mode, weight);
    return true;
}
