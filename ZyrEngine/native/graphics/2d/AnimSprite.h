#pragma once

#include "graphics/2d/Sprite.h"

#include <cstdint>
#include <vector>

class Material;

// A sprite that shows the materials of one frames storage one after another
// at a frame rate. Frames storages are a process-wide table of material lists
// that scripts and templates fill once and many animated sprites share; each
// entry holds one material reference. The storage functions may run on any
// thread; the sprites themselves are main-thread objects.
class AnimSprite : public Sprite
{
public:
    static constexpr int32_t kMaxFramesStorages = 2048;
    static constexpr float kDefaultFrameRate = 32.0f;

    // --- module life (the renderer's start and stop) ---
    static void init();
    // Empties every storage.
    static void shutdown();

    // --- frames storages ---
    // The slot filled with the frames (each referenced), or -1 for no frames,
    // a null frame or a full table.
    static int32_t addFramesStorage(Material* const* frames, int32_t count);
    // Releases the slot's materials; the slot becomes free.
    static void removeFramesStorage(int32_t slot);
    // No reference added; null outside the table or the slot's frames.
    static Material* getStorageFrame(int32_t slot, int32_t frame);

    // --- animated sprites ---
    // Shows the slot's first frame; null for a slot outside the table or
    // without frames.
    static AnimSprite* create(int32_t slot, int32_t layer);
    static void remove(AnimSprite* sprite);
    static int32_t getNumAnimSprites();

    // Advances the animation by dt seconds. False once a non-looping
    // animation without SPRITE_FLAG_ANIM_HOLD has run past its last frame.
    bool update(float dt);
    // Shows the frame and restarts the frame timer; an index outside the
    // frames is ignored.
    void setFrame(int16_t index);
    // Frames per second; 0 (or less) stops the animation.
    void setFrameRate(float rate) { mFrameRate = rate; }
    float getFrameRate() const { return mFrameRate; }
    int16_t getCurFrame() const { return mCurFrame; }
    float getFrameTimer() const { return mFrameTimer; }
    int16_t getNumFrames() const;
    // Switches to another storage and restarts at frame 0; the same storage
    // restarts only when forced.
    void changeFrames(int32_t slot, bool force);
    int32_t getFrameStorageId() const;
    // Held on its last frame (SPRITE_FLAG_ANIM_HOLD only).
    bool isFinished() const;

protected:
    using Frames = std::vector<Material*>;

    AnimSprite(Frames* frames, Material* first, int32_t layer);
    ~AnimSprite() override;

private:
    // The frame change of setFrame and update: keeps the timer.
    void showFrame(int32_t index);

    Frames* mFrames = nullptr;  // one storage of the table; not counted
    int16_t mCurFrame = 0;
    float mFrameTimer = 0;  // seconds towards the next frame
    float mFrameRate = kDefaultFrameRate;
};
