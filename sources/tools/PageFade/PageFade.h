#pragma once

#include "core/Vary.h"

#include <cstdint>

class Sprite;

// The black full-screen cover of a full page: a fade-in darkens the screen
// from clear to black, a fade-out clears it again. It runs in the root's
// update queue while fading and tells its listener when a fade ends. A new
// start during a fade continues from the current darkness. The fader belongs
// to its page, not to the queue. Main thread only.
class PageFader : public Vary
{
public:
    enum Status : int32_t
    {
        sIdle = 0,
        sFadeIn = 1,   // clear to black
        sFadeOut = 2,  // black to clear
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        // `status` is the fade that ended: sFadeIn or sFadeOut.
        virtual void onFadeDone(int32_t status) = 0;
    };

    // The covers' material, made from a black texture when no cover holds it.
    static constexpr const char* kMaterialName = "_fade_mat_";
    // Just below the topmost layer, over every page and popup.
    static constexpr int32_t kCoverLayer = 0x7ffffff5;

    explicit PageFader(Listener* listener);
    ~PageFader() override;

    void fadeIn(float seconds) { start(sFadeIn, seconds); }
    void fadeOut(float seconds) { start(sFadeOut, seconds); }
    bool isFading() const { return mStatus > sIdle; }
    int32_t getStatus() const { return mStatus; }
    // The cover takes the renderer's screen size.
    void onScreenResized();

    // Null until the first fade, or when no material could be had.
    Sprite* getCover() const { return mCover; }

    bool update(float dt) override;

private:
    void start(int32_t status, float seconds);
    // Elapsed over duration, 1 for a duration of 0 or less, within 0..1.
    float progress() const;
    void createCover();
    void finish();

    int32_t mStatus = sIdle;
    float mDuration = 0.0f;  // seconds of the running fade
    float mElapsed = 0.0f;   // seconds into it
    Sprite* mCover = nullptr;
    Listener* mListener;  // not owned
};
