#pragma once

#include "core/Vary.h"
#include "gameplay/map/StarBaseBorderVisualizators/StarBaseBorderVisualizator.h"

#include <cstdint>

class MeshSprite;
class Texture;

// The space base's view: the platforms and two rings around each on the
// grid (1 platform, 2 and 3 the rings, 99 farther off), and a frame around
// the playable square that fades in while a space platform is selected. It
// steps on the game-tools queue while it lives.
class StarBaseBorderVisualizatorSpace : public StarBaseBorderVisualizatorBase, public Vary
{
public:
    static constexpr uint8_t kPlatform = 1;
    static constexpr uint8_t kFar = 99;
    static constexpr int32_t kFrameLayer = 5900;
    static constexpr float kFrameAlpha = 0.6f;
    static constexpr float kFadeSpeed = 2.4f;  // alpha a second: a full fade in 0.25 s

    // Joins the game-tools queue.
    StarBaseBorderVisualizatorSpace();
    ~StarBaseBorderVisualizatorSpace() override;

    int32_t getKind() const override { return kSpace; }
    // The frame follows the selection alone.
    void show() override {}
    void hide() override {}
    void recreate() override;
    bool isInside(const Vec2& cell) const override;
    bool isOutsidePlatforms(const Vec2& cell) const override;
    void setAlwaysVisible(bool) override {}
    // Only the border colour: the frame's, its alpha kept.
    void setup(float duration, uint32_t fillColor, uint32_t borderColor, int32_t layerOffset) override;

    bool update(float dt) override;

    MeshSprite* getFrame() const { return mFrame; }
    uint32_t getFrameColor() const { return mFrameColor; }

private:
    // The frame's mesh sprite, made once; false when it cannot be.
    bool buildFrame();

    Texture* mTexture = nullptr;  // made with the frame, counted
    MeshSprite* mFrame = nullptr;
    bool mFrameTried = false;  // the frame is built at most once
    uint32_t mFrameColor = 0xffffffffu;
};
