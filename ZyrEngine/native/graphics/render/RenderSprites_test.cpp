#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/MT/TextureMT.h"
#include "graphics/render/RenderCommandBuffer.h"
#include "graphics/render/RenderTestFixture.h"
#include "graphics/render/Texture.h"
#include "metal/Png.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using zyr_test::RenderTest;

// Set ZYR_REGENERATE_GOLDEN=1 to rewrite the reference frames.
bool regenerating()
{
    const char* value = std::getenv("ZYR_REGENERATE_GOLDEN");
    return value && std::strcmp(value, "1") == 0;
}

std::string goldenPath(const char* name)
{
    return std::string(ZYR_RENDER_TESTDATA) + "/" + name;
}

// The largest difference of any channel; the sizes must agree.
int maxChannelDifference(const mtl::Image& a, const mtl::Image& b)
{
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
        return 256;
    int worst = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        worst = std::max(worst, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return worst;
}

class SpriteFrameTest : public RenderTest
{
protected:
    SpriteFrameTest()
    {
        mViewWidth = 1024;
        mViewHeight = 768;
    }

    void SetUp() override
    {
        RenderTest::SetUp();
        Render* render = Render::get();
        mView->setResizeHandler([render](uint32_t w, uint32_t h) { render->resize(int32_t(w), int32_t(h)); });
    }

    void TearDown() override
    {
        for (Sprite* sprite : mSprites)
            Sprite::remove(sprite);
        for (Material* material : mMaterials)
            material->release();
        for (Texture* texture : mTextures)
            texture->release();
        RenderTest::TearDown();
    }

    // A 4 x 4 texture of two colours in a checker board.
    Material* checker(uint32_t a, uint32_t b)
    {
        std::vector<uint32_t> texels(16);
        for (uint32_t i = 0; i < 16; ++i)
            texels[i] = ((i % 4) + (i / 4)) % 2 ? a : b;
        Texture* texture = Texture::create(Texture::fmt8888, 4, 4, texels.data(), 64, nullptr);
        mTextures.push_back(texture);
        Material* material = Material::create(texture, nullptr, nullptr);
        mMaterials.push_back(material);
        return material;
    }

    Sprite* sprite(Material* material, int32_t layer, Vec2 position, Vec2 size)
    {
        Sprite* s = Sprite::create(material, layer);
        s->setPosition(position);
        s->setSize(size);
        mSprites.push_back(s);
        return s;
    }

    void frame()
    {
        Render* render = Render::get();
        mView->startFrame();
        render->beginFrame();
        render->draw();
        mSpritesCounted = render->getFrameStats().values[FrameStats::stSprites];
        mDrawsCounted = render->getFrameStats().values[FrameStats::stDrawCommands];
        render->endFrame();
        mView->finishFrame();
    }

    mtl::Image mainTarget()
    {
        return mtl::captureTexture(*static_cast<TextureMT*>(Render::get()->getMainRT())->getMTLTexture());
    }

    void expectGolden(const char* name)
    {
        const mtl::Image frame = mainTarget();
        if (regenerating())
        {
            ASSERT_TRUE(mtl::writePng(frame, goldenPath(name)));
        }
        mtl::Image reference;
        ASSERT_TRUE(mtl::readPng(goldenPath(name), reference)) << goldenPath(name);
        EXPECT_LE(maxChannelDifference(frame, reference), 1) << name;
    }

    std::vector<Sprite*> mSprites;
    std::vector<Material*> mMaterials;
    std::vector<Texture*> mTextures;
    double mSpritesCounted = -1;
    double mDrawsCounted = -1;
};

TEST_F(SpriteFrameTest, ThreeSpritesMakeTheReferenceFrame)
{
    Material* red = checker(0xff0000ffu, 0xff000080u);
    Material* green = checker(0xff00ff00u, 0xff004000u);
    Material* blue = checker(0xffff0000u, 0xff800000u);
    // Drawn in layer order: the rotated one under the additive one.
    sprite(green, 2, Vec2(300, 200), Vec2(300, 300))->addFlags(SPRITE_FLAG_ADDITIVE);
    sprite(red, 1, Vec2(200, 150), Vec2(300, 300))->setAngle(30);
    sprite(blue, 2, Vec2(600, 300), Vec2(256, 256))->addFlags(SPRITE_FLAG_NEAREST);
    frame();
    EXPECT_EQ(mSpritesCounted, 3);
    EXPECT_EQ(mDrawsCounted, 3);
    EXPECT_EQ(mAsserts.count(), 0u);
    expectGolden("three_sprites.png");
}

TEST_F(SpriteFrameTest, SkipRulesLeaveOnlyVisibleSpritesInTheRun)
{
    Material* red = checker(0xff0000ffu, 0xff000080u);
    struct Case
    {
        const char* what;
        Vec2 position;
        float alpha;
        unsigned int flags;
        Vec2 scale;
        bool drawn;
    };
    const Case cases[] = {
        {"plain", Vec2(10, 10), 1, 0, Vec2(1, 1), true},
        {"alpha at the threshold", Vec2(10, 10), 0.001f, 0, Vec2(1, 1), false},
        {"alpha just above it", Vec2(10, 10), 0.0011f, 0, Vec2(1, 1), true},
        {"hidden", Vec2(10, 10), 1, SPRITE_FLAG_HIDDEN, Vec2(1, 1), false},
        {"a mask", Vec2(10, 10), 1, SPRITE_FLAG_IS_MASK, Vec2(1, 1), false},
        {"scale x 0", Vec2(10, 10), 1, 0, Vec2(0, 1), false},
        {"touching the right edge", Vec2(1024, 10), 1, 0, Vec2(1, 1), true},
        {"just beyond the right edge", Vec2(1024.5f, 10), 1, 0, Vec2(1, 1), false},
        {"touching the top edge", Vec2(10, -20), 1, 0, Vec2(1, 1), true},
    };
    for (const Case& c : cases)
    {
        Sprite* s = sprite(red, 0, c.position, Vec2(20, 20));
        s->setAlpha(c.alpha);
        s->addFlags(c.flags);
        s->setScale(c.scale);
        frame();
        EXPECT_EQ(mSpritesCounted, c.drawn ? 1 : 0) << c.what;
        EXPECT_EQ(mDrawsCounted, c.drawn ? 1 : 0) << c.what;
        Sprite::remove(s);
        mSprites.pop_back();
    }
}

TEST_F(SpriteFrameTest, StateBytesFollowTheFlagsAndTheShakingSwitch)
{
    Material* red = checker(0xff0000ffu, 0xff000080u);
    Sprite* s = sprite(red, 0, Vec2(10, 10), Vec2(20, 20));
    Render* render = Render::get();
    RenderCommandBuffer* buffer = render->getCommandBuffer();
    struct Case
    {
        unsigned int flags;
        int32_t shaking;
        uint8_t filterMin, filterMag, blend, wrapS, wrapT;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0},
        {SPRITE_FLAG_NEAREST, 1, 1, 1, 0, 0, 0},
        {SPRITE_FLAG_NEAREST_UNLESS_SHAKING, 0, 0, 1, 0, 0, 0},
        {SPRITE_FLAG_NEAREST_UNLESS_SHAKING, 1, 0, 0, 0, 0, 0},
        {SPRITE_FLAG_ADDITIVE | SPRITE_FLAG_WRAP_S_REPEAT | SPRITE_FLAG_WRAP_T_MIRROR, 0, 0, 0, 1, 1, 2},
        {SPRITE_FLAG_WRAP_S_REPEAT | SPRITE_FLAG_WRAP_S_MIRROR | SPRITE_FLAG_WRAP_T_REPEAT, 0, 0, 0, 0, 1, 1},
    };
    mView->startFrame();
    render->beginFrame();
    for (const Case& c : cases)
    {
        s->setFlags(c.flags);
        render->setShaking(c.shaking);
        render->drawSprites(INT_MIN, INT_MAX);
        ASSERT_EQ(buffer->size(), 1u);
        const RenderCommand::DrawSprite& ds = buffer->getCommand(0)->drawSprite;
        EXPECT_EQ(ds.filterMin, c.filterMin) << c.flags;
        EXPECT_EQ(ds.filterMag, c.filterMag) << c.flags;
        EXPECT_EQ(ds.blendMode, c.blend) << c.flags;
        EXPECT_EQ(ds.wrapS, c.wrapS) << c.flags;
        EXPECT_EQ(ds.wrapT, c.wrapT) << c.flags;
        buffer->setMode(RenderCommandBuffer::modeIdle);
    }
    render->setShaking(0);
    render->endFrame();
    mView->finishFrame();
}

TEST_F(SpriteFrameTest, PassesOnceHandsThePassListToOneFrameOnly)
{
    Material* red = checker(0xff0000ffu, 0xff000080u);
    Sprite* s = sprite(red, 0, Vec2(10, 10), Vec2(20, 20));
    s->addRenderPass(new SpriteRenderPass);
    s->addFlags(SPRITE_FLAG_PASSES_ONCE);
    Render* render = Render::get();
    mView->startFrame();
    render->beginFrame();
    std::vector<bool> carried;
    for (int i = 0; i < 2; ++i)
    {
        render->drawSprites(INT_MIN, INT_MAX);
        carried.push_back(render->getCommandBuffer()->getCommand(0)->drawSprite.pass != nullptr);
        render->getCommandBuffer()->setMode(RenderCommandBuffer::modeIdle);
    }
    render->endFrame();
    mView->finishFrame();
    EXPECT_EQ(carried, (std::vector<bool>{true, false}));
    EXPECT_TRUE(s->hasFlag(SPRITE_FLAG_PASSES_DONE));
    EXPECT_FALSE(s->hasFlag(SPRITE_FLAG_PASSES_ONCE));
}

TEST_F(SpriteFrameTest, ASplitLayerDrawsTwoRunsInLayerOrder)
{
    Material* red = checker(0xff0000ffu, 0xff0000ffu);
    Material* green = checker(0xff00ff00u, 0xff00ff00u);
    // Same place: the second run's sprite must end on top.
    sprite(green, 101, Vec2(0, 0), Vec2(64, 64));
    sprite(red, 100, Vec2(0, 0), Vec2(64, 64));
    Render::get()->setSplitLayer(100);
    frame();
    EXPECT_EQ(mSpritesCounted, 2);
    EXPECT_EQ(mDrawsCounted, 2);
    const mtl::Image image = mainTarget();
    const size_t centre = (size_t(32) * image.width + 32) * 4;
    EXPECT_EQ(image.rgba[centre + 0], 0);
    EXPECT_EQ(image.rgba[centre + 1], 255);
}
}  // namespace
