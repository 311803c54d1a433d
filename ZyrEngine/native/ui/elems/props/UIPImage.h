#pragma once

#include "ui/elems/props/UIProp.h"

#include <cstdint>

class Material;
class Sprite;

// One picture in a UI element: a sprite that follows the element's global
// top-left, size, layer, visibility, alpha, colour adjustment and mask. The
// sprite is made by the first material and owned by the prop. The setters
// store their value even without a sprite; only the additive and nearest
// flags are applied again to a sprite made later.
class UIPImage : public UIProp
{
public:
    static constexpr int32_t kType = uiptImage;

    explicit UIPImage(UIElement* owner);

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

    // Replaces the sprite (the old one is destroyed) and brings the new one
    // in line with the element; null leaves the prop without sprite.
    virtual void setSprite(Sprite* sprite);
    // Null does nothing. With resize the element takes the frame's size.
    virtual void setMaterial(Material* material, bool resize);
    // A name without material is logged with the element's path and the
    // running script's call stack; the picture stays.
    virtual void setMaterial(const char* name, bool resize);

    Material* getMaterial() const;
    Sprite* getImageSprite() const { return mSprite; }
    void setAddEffect(bool additive);
    void setNearestFiltering(bool nearest);
    void setFlipX(bool flip);
    void setFlipY(bool flip);
    bool getAddEffect() const { return mAdditive != 0; }
    bool getNearestFiltering() const { return mNearest != 0; }
    bool getFlipX() const { return mFlipX != 0; }
    bool getFlipY() const { return mFlipY != 0; }
    // 0xAARRGGBB; the alpha is then replaced by the element's.
    void setColor(uint32_t argb);
    void setAngle(float angle);
    float getAngle() const { return mAngle; }
    // False without sprite or for a mesh sprite.
    bool adjustColor(float hue, float saturation, float brightness);

protected:
    ~UIPImage() override;

private:
    void destroySprite();
    void attachMask();

    Sprite* mSprite = nullptr;
    uint8_t mAdditive = 0;
    uint8_t mNearest = 0;
    uint8_t mFlipX = 0;
    uint8_t mFlipY = 0;
    float mAngle = 0.0f;
};
