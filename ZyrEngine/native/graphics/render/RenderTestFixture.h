#pragma once

#include "core/ClockSource.h"
#include "core/Event.h"
#include "core/Time.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/GoldenImage.h"
#include "graphics/render/MT/TextureMT.h"
#include "graphics/render/Render.h"
#include "graphics/render/Texture.h"
#include "math/Vec2.h"
#include "metal/Png.h"
#include "metal/Validation.h"
#include "metal/FrameState.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zyr_test
{
// The software GPU's view, a virtual clock, the event bus and a started
// renderer; GPU validation reports fail the test.
class RenderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mtl::setValidationHandler([this](const std::string& m) { mValidation.push_back(m); });
        zyr_time::init();
        event::enable();
        if (mMakeView)
            mView = mtl::FrameState::create(mViewWidth, mViewHeight);
        if (mStartRenderer)
        {
            ASSERT_TRUE(Render::init(1));
        }
    }

    void TearDown() override
    {
        Render::shutdown();
        mView.reset();
        event::disableAndClear();
        zyr_time::shutdown();
        mtl::setValidationHandler(nullptr);
        if (!mExpectValidation && !mValidation.empty())
            ADD_FAILURE() << mValidation.front();
    }

    // Frames are rasterised in software: small views keep them quick.
    uint32_t mViewWidth = 2048;
    uint32_t mViewHeight = 1536;
    bool mMakeView = true;
    bool mStartRenderer = true;
    bool mExpectValidation = false;
    std::vector<std::string> mValidation;
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    LogCapture mLog;
    AssertCapture mAsserts;
    std::shared_ptr<mtl::FrameState> mView;
};

// Resizes the started renderer to the view's drawable at each frame start.
inline void followViewSize(mtl::FrameState& view)
{
    Render* render = Render::get();
    view.setResizeHandler([render](uint32_t w, uint32_t h) { render->resize(int32_t(w), int32_t(h)); });
}

inline mtl::Image captureTarget(Texture* texture)
{
    return mtl::captureTexture(*static_cast<TextureMT*>(texture)->getMTLTexture());
}

// A renderer following the view's size whose frames run as the platform
// drives them; the sprites, materials and textures kept are released at the end.
class SceneTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        if (mView && Render::get())
            followViewSize(*mView);
    }

    void TearDown() override
    {
        releaseKept();
        RenderTest::TearDown();
    }

    // Removes the sprites, then releases the materials and the textures kept so far.
    void releaseKept()
    {
        for (Sprite* sprite : mSprites)
            Sprite::remove(sprite);
        for (Material* material : mMaterials)
            material->release();
        for (Texture* texture : mTextures)
            texture->release();
        mSprites.clear();
        mMaterials.clear();
        mTextures.clear();
    }

    Sprite* keep(Sprite* sprite)
    {
        mSprites.push_back(sprite);
        return sprite;
    }

    Material* keep(Material* material)
    {
        mMaterials.push_back(material);
        return material;
    }

    Texture* keep(Texture* texture)
    {
        mTextures.push_back(texture);
        return texture;
    }

    // A material of the whole texture; both are kept.
    Material* materialOf(Texture* texture) { return keep(Material::create(keep(texture), nullptr, nullptr)); }

    // A 4 x 4 texture of one colour; texel bytes from the least significant: R, G, B, A.
    Material* solid(uint32_t colour) { return materialOf(Texture::create(Texture::fmt8888, 4, 4, colour, nullptr)); }

    // A 4 x 4 texture of two colours in a checker board.
    Material* checker(uint32_t a, uint32_t b)
    {
        std::vector<uint32_t> texels(16);
        for (uint32_t i = 0; i < 16; ++i)
            texels[i] = ((i % 4) + (i / 4)) % 2 ? a : b;
        return materialOf(Texture::create(Texture::fmt8888, 4, 4, texels.data(), 64, nullptr));
    }

    Sprite* sprite(Material* material, int32_t layer, Vec2 position, Vec2 size)
    {
        Sprite* s = keep(Sprite::create(material, layer));
        s->setPosition(position);
        s->setSize(size);
        return s;
    }

    // The view's frame start, the renderer's begin; the caller draws.
    void beginFrame()
    {
        mView->startFrame();
        Render::get()->beginFrame();
    }

    void endFrame()
    {
        Render::get()->endFrame();
        mView->finishFrame();
    }

    // One whole frame; its sprite and draw command counts are kept.
    void frame()
    {
        beginFrame();
        Render* render = Render::get();
        render->draw();
        mSpritesCounted = render->getFrameStats().values[FrameStats::stSprites];
        mDrawsCounted = render->getFrameStats().values[FrameStats::stDrawCommands];
        afterDraw();
        endFrame();
    }

    // What a fixture draws or reads after the renderer's draw, before the frame ends.
    virtual void afterDraw() {}

    static mtl::Image mainTarget() { return captureTarget(Render::get()->getMainRT()); }

    // Compares the main target with the reference PNG at path.
    static void expectGolden(const std::string& path) { expectGoldenImage(mainTarget(), path); }

    std::vector<Sprite*> mSprites;
    std::vector<Material*> mMaterials;
    std::vector<Texture*> mTextures;
    double mSpritesCounted = -1;
    double mDrawsCounted = -1;
};

// A renderer on a 64 x 48 view.
class SmallFrameTest : public SceneTest
{
protected:
    SmallFrameTest()
    {
        mViewWidth = 64;
        mViewHeight = 48;
    }
};
}  // namespace zyr_test
