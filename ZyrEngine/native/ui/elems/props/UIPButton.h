#pragma once

#include "math/Rect.h"
#include "math/Vec2.h"
#include "ui/elems/props/UIProp.h"

#include <cstdint>

class Material;
class Sprite;

// Turns an element into a button: one of four looks, each with its own
// material, offset, scale and colour; touches become press, release and
// click events (kind 2); a check-box mode; drags reported instead of clicks;
// a blinking additive copy of the image; a click sound.
class UIPButton : public UIProp
{
public:
    static constexpr int32_t kType = uiptButton;

    // Visual states.
    enum State : uint32_t
    {
        bsNormal = 0,
        bsPressed = 1,
        bsDisabled = 2,
        bsChecked = 3,
    };
    static constexpr uint32_t numStates = 4;

    struct Mode
    {
        enum : uint32_t
        {
            Button = 0,
            CheckBox = 1,  // a click toggles the checked flag
            Radio = 2,     // refused by setMode
            Num = 3,
        };
    };

    enum Event : unsigned
    {
        evClicked = 1,
        evPressed = 2,  // parameter 1: hovered in; 2: a click ended while hovered
        evDragStarted = 3,
        evDragMoved = 4,  // parameter: the step, packed as UIPScroller::packPair
        evDragEnded = 5,
        evReleased = 6,  // parameter 1: hovered out; 2: a press began while hovered
        evChecked = 7,
        evUnchecked = 8,
    };

    enum Curve : int32_t
    {
        bcLinear = 0,
        bcEaseIn = 1,
        bcEaseOut = 2,
        bcStep = 3,
    };

    // The element's top-left may move this far (squared) during a press
    // before the press no longer clicks (a scroller moved it).
    static constexpr float kPressMoveLimitSq = 400.0f;

    // Plays a named game sound; true when it played. The UI passes a null context.
    using SoundPlayer = bool (*)(const char* templateName, void* context);
    // The player of the click sound "click", shared by every button; none
    // plays nothing. The game-sound module installs GameSound::playByName.
    static void setClickSoundPlayer(SoundPlayer player);
    static SoundPlayer getClickSoundPlayer();

    explicit UIPButton(UIElement* owner) : UIProp(owner, true) {}

    // An empty or null name means no material; an unknown one is logged.
    void setStateInfo(int state, const char* materialName, const Vec2& offset, const Vec2& scale, unsigned colour);
    bool setMode(int mode);
    uint32_t getMode() const { return mMode; }
    bool getChecked() const { return mChecked != 0; }
    void setChecked(bool checked);
    void setDragEnabled(bool enabled) { mDragEnabled = enabled ? 1 : 0; }
    void setAdditionalSpace(const Vec2& space) { mAdditionalSpace = space; }
    const Vec2& getAdditionalSpace() const { return mAdditionalSpace; }
    void withAddImage(bool with) { mWithAddImage = with ? 1 : 0; }
    void setMouseMoveEventDisabled(bool disabled) { mMouseMoveEventsDisabled = disabled ? 1 : 0; }
    // Switched on, the element takes the normal state's material frame size.
    void setSizeFromNormalState(bool on);
    // fadeIn and fadeOut in seconds; times 0 blinks for ever.
    void startBlink(float fadeIn, float fadeOut, int times);
    void stopBlink();
    bool isBlinking() const { return mBlinkFadeIn > 0; }
    void setBlinkInterpolate(int curve);
    void buttonHighlightVisibility(bool visible);
    void setFlag(int flag, bool on);
    Sprite* getImageSprite() const { return mMainSprite; }
    Sprite* getAddSprite() const { return mAddSprite; }
    uint32_t getVisualState() const { return mState; }
    bool isPressed() const { return mPressed != 0; }
    bool isHovered() const { return mHovered != 0; }
    bool isDragging() const { return mDragging != 0; }
    // The touch rectangle: the input rectangle grown by the additional space,
    // cut to the mask element's and to the enclosing scroll area.
    Rect getTouchRect() const;

    int32_t getType() const override { return kType; }
    void onPositionChanged(const Vec2& globalLT) override;
    void onSizeChanged(const Vec2& size) override;
    void onScaleChanged(const Vec2& factor) override;
    void onVisibilityChanged(bool visible) override;
    void onLayerChanged(int32_t globalLayer) override;
    void onAlphaChanged(float alpha) override;
    void onDisabledChanged(bool disabled) override;
    void onColorAdjusted(float hue, float saturation, float brightness) override;
    void onMaskChanged(std::shared_ptr<Sprite> maskSprite) override;
    bool handleInput(const InputEvent& event) override;
    // The blink.
    void update(float dt) override;
    void release() override;

    // The blink curves, t from 0 to 1.
    virtual float linear(float t) const;
    virtual float easeIn(float t) const;
    virtual float easeOut(float t) const;
    virtual float step(float t) const;

protected:
    ~UIPButton() override;

private:
    struct StateInfo
    {
        Material* material = nullptr;  // one reference held
        Vec2 offset{0, 0};
        Vec2 scale{1, 1};
        uint32_t colour = 0xFFFFFFFFu;
    };

    // Shows state S; nothing when it is shown already unless forced.
    // takeBack false: the current state's offset and scale are off already.
    void setVisualState(uint32_t state, bool force, bool takeBack = true);
    void takeBackLook(const StateInfo& info);
    void applyLook(const StateInfo& info);
    void applySizeFromNormalState();
    // Sends a prop event; false when a listener removed the element.
    bool send(unsigned event, long parameter);
    bool inside(const Vec2& point) const;
    bool movedSincePress() const;
    void reset();
    bool click();
    float curve(float t) const;
    float spriteAlpha() const;

    Sprite* mMainSprite = nullptr;
    Sprite* mAddSprite = nullptr;  // the additive highlight copy
    uint32_t mState = bsNormal;
    Vec2 mAdditionalSpace;
    uint8_t mSizeFromNormalState = 0;
    uint32_t mMode = Mode::Button;
    uint8_t mChecked = 0;
    uint8_t mDragEnabled = 0;
    uint8_t mDragging = 0;
    Vec2 mLastDragPosition;        // touch 0 at the last drag event
    Vec2 mDragSum;                 // the integer drag steps since the press
    float mDragThreshold = 10.0f;  // a drag starts once the squared drag sum is above it
    StateInfo mStateInfos[numStates];
    uint8_t mPressed = 0;
    uint8_t mHovered = 0;
    Vec2 mPressPosition;  // the element's global top-left when the press began
    uint8_t mWithAddImage = 0;
    float mAddAlpha = 1.0f;
    float mBlinkFadeIn = 0;   // seconds; above 0 while blinking
    float mBlinkFadeOut = 0;  // seconds
    float mBlinkTime = 0;     // in the current phase
    int32_t mBlinkPhase = 0;  // even phases fade in; counts up to 0, or for ever from 0
    int32_t mBlinkCurve = bcStep;
    uint8_t mMouseMoveEventsDisabled = 0;  // only began, moved and ended are handled
};
