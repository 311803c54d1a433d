#pragma once

#include "math/Vec2.h"
#include "ui/elems/props/UIProp.h"

#include <cstdint>

class Material;
class Sprite;

// A thumb that the player drags along the element, with an optional fill
// part before and after it, and a position held as a whole percentage.
// Reports press, change and release through the element's prop events
// (kind 6). The thumb sits two layers above the element, the fills one.
class UIPSlider : public UIProp
{
public:
    static constexpr int32_t kType = uiptSlider;

    enum SliderType : int32_t
    {
        sltHorizontal = 0,
        sltVertical = 1,
    };
    static constexpr int32_t numSliderTypes = 2;

    enum Event : unsigned
    {
        evPressed = 1,
        evReleased = 2,
        evPositionChanged = 3,  // parameter: the new position
    };

    static constexpr int32_t kThumbLayerOffset = 2;
    static constexpr int32_t kFillLayerOffset = 1;

    explicit UIPSlider(UIElement* owner) : UIProp(owner, true) {}

    // Replaces the materials and sprites and lays the slider out. Each fill
    // draws a copy of its material, so that cropping it touches no other
    // sprite. Any material may be null; a bad type changes nothing.
    void setup(int32_t sliderType, Material* thumb, Material* pressedThumb, Material* firstFill, Material* secondFill,
               bool nearest);
    // a: units along the slider from the element's start; true when the
    // position changed.
    bool setSliderPosition(float a);
    // The thumb centre's offset along the slider.
    int32_t getSliderPosition() const;
    void setSliderPercent(int32_t percent);
    int32_t getSliderPercent() const { return mPosition; }
    int32_t getSliderType() const { return mSliderType; }
    bool isHeld() const { return mHeld != 0; }
    Sprite* getThumbSprite() const { return mThumb; }
    Sprite* getFirstFillSprite() const { return mFirstFill; }
    Sprite* getSecondFillSprite() const { return mSecondFill; }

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
    void release() override;

protected:
    ~UIPSlider() override;

private:
    void layout();
    // The element's and the thumb's length along the slider, in whole units.
    int32_t length() const;
    int32_t thumbLength() const;
    bool inside(const Vec2& point) const;
    float offsetAlong(const Vec2& point) const;
    // Moves to the touch; false when a listener removed the element.
    bool follow(const Vec2& point);
    // A fill sprite of a copy of material; null for no material.
    Sprite* createFill(Material* material, bool nearest, float& fullWidth, float& textureWidth);
    void showThumb(Material* material);
    bool send(unsigned event, long parameter);
    template <class F>
    void forEachSprite(F&& f);

    int32_t mSliderType = sltHorizontal;
    Sprite* mThumb = nullptr;
    Material* mThumbMaterial = nullptr;         // one reference; shown while not held
    Material* mPressedThumbMaterial = nullptr;  // one reference; shown while held
    Sprite* mFirstFill = nullptr;               // before the thumb
    float mFirstFillWidth = 0;                  // at setup, scaled with the element
    float mFirstFillTextureWidth = 0;           // X2 - X1 of its material copy
    Sprite* mSecondFill = nullptr;              // after the thumb
    float mSecondFillWidth = 0;
    float mSecondFillTextureWidth = 0;
    int32_t mPosition = 0;  // 0 to 100
    uint8_t mHeld = 0;
    Vec2 mTouchPosition;  // the holding touch at the last event
};
