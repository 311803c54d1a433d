/*
 * Plays frame animations on sprites from a shared table of material lists. addFramesStorage fills
 * a slot and holds a reference to each material; create() builds a sprite on the slot's first
 * frame and keeps a pointer to the list, not a copy. update() then turns elapsed time into frame
 * steps, and showFrame swaps the material. init() makes the lock that the storage functions take,
 * so it comes before them, and shutdown() empties the slots before destroying it.
 */
#include "graphics/2d/AnimSprite.h"

#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "core/Log.h"
#include "graphics/2d/Material.h"
#include "tools/profiler/Profiler.h"

namespace
{
CriticalSection* gStorageMutex = nullptr;  // guards gStorages
// A slot is free while its list is empty.
std::vector<Material*> gStorages[AnimSprite::kMaxFramesStorages];
int32_t gNumAnimSprites = 0;

// The cast turns a negative slot into a huge number, so one comparison refuses both -1 and
// kMaxFramesStorages.
bool inTable(int32_t slot)
{
    return uint32_t(slot) < uint32_t(AnimSprite::kMaxFramesStorages);
}

// Gives back the references addFramesStorage took; clearing the list also marks the slot as free.
// The callers hold the lock.
void emptyStorage(std::vector<Material*>& frames)
{
    for (Material* material : frames)
        material->release();
    frames.clear();
}
}  // namespace

// ---- frames storages

void AnimSprite::init()
{
    if (!gStorageMutex)
        gStorageMutex = task::createCriticalSection();
}

void AnimSprite::shutdown()
{
    {
        // The inner scope releases the lock before its critical section is destroyed.
        CriticalSectionLock lock(gStorageMutex);
        for (Frames& frames : gStorages)
            emptyStorage(frames);
    }
    task::destroyCriticalSection(gStorageMutex);
    gStorageMutex = nullptr;
}

int32_t AnimSprite::addFramesStorage(Material* const* frames, int32_t count)
{
    if (!frames || count <= 0)
        return -1;
    // Checked before a slot is touched, so a null frame leaves no half-filled storage and no stray
    // reference.
    for (int32_t i = 0; i < count; ++i)
    {
        if (!frames[i])
        {
            ZYR_LOG_ERROR("Coudnt't add frames to storage, because frame %d is null!\n", i);
            return -1;
        }
    }
    CriticalSectionLock lock(gStorageMutex);
    for (int32_t slot = 0; slot < kMaxFramesStorages; ++slot)
    {
        Frames& storage = gStorages[slot];
        if (!storage.empty())
            continue;
        storage.assign(frames, frames + count);
        for (Material* material : storage)
            material->addRef();
        return slot;
    }
    ZYR_LOG_ERROR("Coudnt't add frames to storage, limit is reached!\n");
    return -1;
}

void AnimSprite::removeFramesStorage(int32_t slot)
{
    if (!inTable(slot))
        return;
    CriticalSectionLock lock(gStorageMutex);
    emptyStorage(gStorages[slot]);
}

// Adds no reference: the material returned is held by the storage.
Material* AnimSprite::getStorageFrame(int32_t slot, int32_t frame)
{
    if (!inTable(slot) || frame < 0)
        return nullptr;
    CriticalSectionLock lock(gStorageMutex);
    const Frames& frames = gStorages[slot];
    return size_t(frame) < frames.size() ? frames[size_t(frame)] : nullptr;
}

// ---- animated sprites

AnimSprite* AnimSprite::create(int32_t slot, int32_t layer)
{
    Material* first = getStorageFrame(slot, 0);
    if (!first)
    {
        // The sprite needs a material to be built on.
        ZYR_LOG_ERROR("Fail to create anim sprite, because frames storage %d is empty!\n", slot);
        return nullptr;
    }
    // The table is a fixed array, so this address stays valid when the slot is emptied or filled
    // again.
    return new AnimSprite(&gStorages[slot], first, layer);
}

void AnimSprite::remove(AnimSprite* sprite)
{
    if (sprite)
        sprite->destroy();
}

int32_t AnimSprite::getNumAnimSprites()
{
    return gNumAnimSprites;
}

AnimSprite::AnimSprite(Frames* frames, Material* first, int32_t layer) : Sprite(first, layer), mFrames(frames)
{
    ++gNumAnimSprites;
}

AnimSprite::~AnimSprite()
{
    --gNumAnimSprites;
    mFrames = nullptr;
}

int16_t AnimSprite::getNumFrames() const
{
    return mFrames ? int16_t(mFrames->size()) : int16_t(0);
}

int32_t AnimSprite::getFrameStorageId() const
{
    return mFrames ? int32_t(mFrames - gStorages) : -1;
}

void AnimSprite::showFrame(int32_t index)
{
    if (index < 0 || index >= getNumFrames())
        return;
    mCurFrame = int16_t(index);
    setMaterial((*mFrames)[size_t(index)], !hasFlag(SPRITE_FLAG_ANIM_KEEP_SIZE));
}

// Gives the frame its full time by resetting the timer; update() calls showFrame instead, to keep
// the time left over.
void AnimSprite::setFrame(int16_t index)
{
    if (index < 0 || index >= getNumFrames())
        return;
    showFrame(index);
    mFrameTimer = 0;
}

// Without `force`, a sprite already on this slot keeps its frame and timer; with it, the animation
// restarts.
void AnimSprite::changeFrames(int32_t slot, bool force)
{
    if (!inTable(slot) || (!force && &gStorages[slot] == mFrames))
        return;
    mFrames = &gStorages[slot];
    showFrame(0);
    mFrameTimer = 0;
}

// Tells that the held last frame is reached, not that its time has run out.
bool AnimSprite::isFinished() const
{
    return hasFlag(SPRITE_FLAG_ANIM_HOLD) && mCurFrame == getNumFrames() - 1;
}

// False means the animation ran past its last frame with neither loop nor hold set. At 10 frames a
// second the period is 0.1 s: from timer 0, a dt of 0.25 steps two frames and keeps 0.05 s.
bool AnimSprite::update(float dt)
{
    ZYR_PROFILE_SCOPE("AnimSprite::update");
    // A negative rate would make the period negative and the stepping
    // below endless: it stops the animation as 0 does.
    if (!(mFrameRate > 0))
        return true;
    float t = mFrameTimer + dt;
    const float period = 1.0f / mFrameRate;
    if (!(t > period))
    {
        mFrameTimer = t;
        return true;
    }
    const int32_t shown = mCurFrame;
    const int32_t count = getNumFrames();
    int32_t frame = shown;
    do
    {
        int32_t next = frame + 1;
        if (next >= count)
        {
            if (!hasFlag(SPRITE_FLAG_ANIM_LOOP))
            {
                if (frame != shown)
                    showFrame(frame);
                mFrameTimer = t;
                return hasFlag(SPRITE_FLAG_ANIM_HOLD);
            }
            next = 0;
        }
        const float before = t;
        t -= period;
        frame = next;
        // A period below the timer's precision would never bring it down.
        if (!(t < before))
            break;
    } while (t > period);
    mFrameTimer = t;
    // Only the frame landed on is shown, so a long dt costs one material change at most.
    if (frame != shown)
        showFrame(frame);
    return true;
}
