#pragma once

#include "ui/elems/props/UIProp.h"

#include <cstdint>

class Material;
class Sprite;

// A progress bar: a start cap, a body and an end cap laid end to end over
// the element in one of four directions and cropped together as the
// progress goes from 0 to 100, optionally in whole steps. Each part draws a
// copy of its material whose texture region is cut with the part, so the
// picture is cut rather than squeezed.
class UIPBar : public UIProp
{
public:
    static constexpr int32_t kType = uiptBar;

    enum Direction : int32_t
    {
        dLeftToRight = 0,
        dRightToLeft = 1,
        dBottomToTop = 2,
        dTopToBottom = 3,
        numDirections = 4,  // also "no direction yet"
    };
    enum PartIndex : int32_t
    {
        pStartCap = 0,
        pMain = 1,
        pEndCap = 2,
        numParts = 3,
    };

    explicit UIPBar(UIElement* owner);

    int32_t getType() const override { return kType; }
    void onPositionChanged(const Vec2& globalLT) override;
    void onSizeChanged(const Vec2& size) override;
    void onScaleChanged(const Vec2& factor) override;
    void onVisibilityChanged(bool visible) override;
    void onLayerChanged(int32_t globalLayer) override;
    void onAlphaChanged(float alpha) override;
    void onColorAdjusted(float hue, float saturation, float brightness) override;
    void onMaskChanged(std::shared_ptr<Sprite> maskSprite) override;
    void release() override;

    // Replaces the three parts (a null material leaves its part out). A
    // direction above 3 is reported and the previous one kept; the step (a
    // fraction of the whole bar, 0 for a smooth fill) is stored as given.
    void setup(Material* main, Material* startCap, Material* endCap, int32_t direction, bool nearest, float step);
    // The scripts' form: materials by name, nearest filtering on.
    void setup(const char* mainName, const char* startCapName, const char* endCapName, int32_t direction, float step);
    // Clamped to [0, 100]; a change below 0.001 does nothing.
    void setProgress(float progress);
    float getProgress() const { return mProgress; }
    int32_t getDirection() const { return mDirection; }
    float getStep() const { return mStep; }
    // 0xAARRGGBB on every part; the alpha is then the element's.
    void setColor(uint32_t argb);
    void setAddEffect(bool additive);
    bool getAddEffect() const { return mAdditive != 0; }
    // Along the bar the parts' current lengths summed, across it the last
    // part's thickness; (0, 0) without a direction.
    Vec2 getRealSize() const;

    Sprite* getPartSprite(int32_t part) const { return part >= 0 && part < numParts ? mParts[part].sprite : nullptr; }
    float getPartShare(int32_t part) const { return part >= 0 && part < numParts ? mParts[part].share : 0.0f; }

protected:
    ~UIPBar() override;

private:
    struct Part
    {
        Sprite* sprite = nullptr;  // owned; its material is the part's own copy
        float share = 0;           // fraction of the whole bar length
        float baseX = 0;           // x after the last layout
        float fullWidth = 0;       // width at full progress
        float textureWidth = 0;    // u extent of the material at setup
        float baseY = 0;
        float fullHeight = 0;
        float textureHeight = 0;
        float u1 = 0;  // the material's region at setup, which the crop starts from
        float v1 = 0;
    };

    void destroyParts();
    void layout();
    void applyProgress(float progress);
    bool horizontal() const { return mDirection == dLeftToRight || mDirection == dRightToLeft; }

    Part mParts[numParts];
    float mProgress = 0;
    int32_t mDirection = numDirections;
    float mStep = 0;
    uint8_t mAdditive = 0;
};
