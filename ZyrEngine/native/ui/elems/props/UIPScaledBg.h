#pragma once

#include "common/SimpleString.h"
#include "ui/elems/props/UIProp.h"

#include <cstdint>

class Material;
class Sprite;

// A nine-part background over the element: four corners that keep their
// pixel size, four edges stretched along one axis and a centre that fills
// the rest. Each part is a sprite of its own material, owned by the prop;
// a missing material leaves its part out.
class UIPScaledBg : public UIProp
{
public:
    static constexpr int32_t kType = uiptScaledBg;

    enum Part : int32_t
    {
        pLeftTop = 0,
        pCenterTop = 1,
        pRightTop = 2,
        pLeftCenter = 3,
        pCenter = 4,
        pRightCenter = 5,
        pLeftBottom = 6,
        pCenterBottom = 7,
        pRightBottom = 8,
        numParts = 9,
    };
    // The material-name suffix of each part, in part order.
    static const char* const kSuffixes[numParts];

    explicit UIPScaledBg(UIElement* owner);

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

    // Looks each part's material up by the name format with the part's
    // suffix in place of its "%s", then builds the parts.
    void setup(const char* nameFormat, bool nearest);
    // Replaces the parts by sprites of these materials (null: no part).
    void setup(Material* const materials[numParts], bool nearest);
    // 0xAARRGGBB on every part; the alpha is then the element's.
    void setColor(uint32_t argb);

    Sprite* getPartSprite(int32_t part) const { return part >= 0 && part < numParts ? mParts[part] : nullptr; }

    // The name format with "%s" replaced by the suffix and "%%" by "%";
    // any other "%" stays as written (the format comes from scripts). False
    // when the name did not fit: it is then cut at the capacity.
    static bool formatPartName(const char* nameFormat, const char* suffix, SimpleString<64>& out);

protected:
    ~UIPScaledBg() override;

private:
    void destroyParts();
    void layout();

    Sprite* mParts[numParts] = {};
};
