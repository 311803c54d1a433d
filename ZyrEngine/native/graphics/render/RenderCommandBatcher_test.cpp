#include "graphics/render/RenderCommandBatcher.h"

#include "core/Memory.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/2d/SSI/SSISpriteDefault.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/RenderCommandBuffer.h"
#include "graphics/render/RenderTestFixture.h"
#include "graphics/render/Texture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// The batcher's screen: a grid of 20 x 10 cells.
const Vec2 kScreen(300, 150);
const Vec2 kOrigin(0, 0);

// One command of a run: a sprite of texture 0 or 1 at (x, y), 30 x 30
// unless given, or a command that ends every batch.
struct Step
{
    enum Kind
    {
        sprite,
        clip,
        meshSprite,
        entities,
        masked,
        withPasses
    };
    Kind kind;
    int texture;
    float x, y;
    float width = 30, height = 30;
};

Step quad(int texture, float x, float y, float width = 30, float height = 30)
{
    return {Step::sprite, texture, x, y, width, height};
}

Step barrier(Step::Kind kind)
{
    return {kind, 0, 0, 0};
}

// How a test's run reaches the batcher: whole when it ends, or command by
// command as it is made, as the renderer's sprite walk hands it over.
enum class Feed
{
    whole,
    asMade
};
const Feed kFeeds[] = {Feed::whole, Feed::asMade};

const char* feedName(Feed feed)
{
    return feed == Feed::whole ? "batched whole" : "batched as made";
}

class BatcherTest : public zyr_test::SmallFrameTest
{
public:
    // A colour-matrix shader info released with the test.
    SpriteShaderInfo* colourMatrix(float saturation)
    {
        SSISpriteColorMatrix* info = SSISpriteColorMatrix::obtain();
        info->adjustColor(0, saturation, 0);
        mInfos.push_back(info);
        return info;
    }

protected:
    void SetUp() override
    {
        SmallFrameTest::SetUp();
        mQuadTextures[0] = keep(Texture::create(Texture::fmt8888, 4, 4, 0xff0000ffu, nullptr));
        mQuadTextures[1] = keep(Texture::create(Texture::fmt8888, 4, 4, 0xff00ff00u, nullptr));
        mDefault = SSISpriteDefault::obtain();
        mMask = keep(Sprite::create(keep(Material::create(mQuadTextures[0], nullptr, nullptr)), 0));
        mMask->addFlags(SPRITE_FLAG_IS_MASK);
        mBatcher.setEnabled(true);
    }

    void TearDown() override
    {
        mBuffer.setMode(RenderCommandBuffer::modeIdle);
        for (SpriteShaderInfo* info : mInfos)
            info->release();
        mDefault->release();
        SmallFrameTest::TearDown();
    }

    // Appends the steps to a fresh run; a sprite's left u is 10 x its step.
    // Fed as made, the batcher takes each sprite as it is appended, and the
    // other commands with the next sprite or at the run's end.
    void build(const std::vector<Step>& steps, Feed feed = Feed::whole)
    {
        mBuffer.setMode(RenderCommandBuffer::modeIdle);
        mBuffer.setMode(RenderCommandBuffer::modeCommandCreation);
        if (feed == Feed::asMade)
            mBatcher.beginRun(&mBuffer, kOrigin, kScreen);
        for (const Step& step : steps)
        {
            const uint32_t at = mBuffer.size();
            switch (step.kind)
            {
            case Step::clip:
                mBuffer.obtainClip().clip.push = 1;
                continue;
            case Step::meshSprite:
                mBuffer.obtainMeshSprite();
                continue;
            case Step::entities:
                mBuffer.obtainEntities();
                continue;
            default:
                break;
            }
            RenderCommand::DrawSprite& ds = mBuffer.obtainSprite().drawSprite;
            ds.texture = mQuadTextures[step.texture];
            ds.shaderInfo = mDefault;
            const float x1 = step.x + step.width, y1 = step.y + step.height;
            const float xy[8] = {step.x, step.y, x1, step.y, step.x, y1, x1, y1};
            std::copy(xy, xy + 8, ds.corners.xy);
            ds.corners.uv[0] = float(at * 10);
            ds.vertsCapacity = 6;
            if (step.kind == Step::masked)
                ds.mask = mMask;
            if (step.kind == Step::withPasses)
                ds.pass = &mPass;
            if (feed == Feed::asMade)
                mBatcher.takeSprite(render_lanes::Float4{step.x, step.y, x1, y1});
        }
    }

    RenderCommand::DrawSprite& sprite(uint32_t index) { return mBuffer.getCommand(index)->drawSprite; }

    void batch(const Vec2& screen = kScreen) { mBatcher.batchSprites(&mBuffer, kOrigin, screen); }

    // "1" a draw call, "2>n" merged into command n, "3".."5" the other kinds.
    std::string outcome()
    {
        std::string text;
        for (uint32_t i = 0; i < mBuffer.size(); ++i)
        {
            const RenderCommand* command = mBuffer.getCommand(i);
            if (!text.empty())
                text += ' ';
            text += std::to_string(command->type);
            if (command->type == RenderCommand::tBatchedSprite)
            {
                text += '>';
                text += std::to_string(command->batchedSprite.target);
            }
        }
        return text;
    }

    Texture* mQuadTextures[2] = {};
    SpriteShaderInfo* mDefault = nullptr;
    std::vector<SpriteShaderInfo*> mInfos;
    Sprite* mMask = nullptr;
    SpriteRenderPass mPass;
    RenderCommandBuffer mBuffer;
    RenderCommandBatcher mBatcher;
};

TEST_F(BatcherTest, SpritesOfOneTextureAndStateShareTheFirstDrawCall)
{
    for (Feed feed : kFeeds)
    {
        build({quad(0, 0, 0), quad(0, 100, 0), quad(1, 0, 100), quad(0, 200, 100), quad(1, 100, 100)}, feed);
        batch();
        EXPECT_EQ(outcome(), "1 2>0 1 2>0 2>2") << feedName(feed);
        EXPECT_EQ(sprite(0).vertsCapacity, 18u) << feedName(feed);
        EXPECT_EQ(sprite(2).vertsCapacity, 12u) << feedName(feed);

        // Merged quads follow their draw call's own in the vertex array.
        mBuffer.setMode(RenderCommandBuffer::modeCommandExecution);
        EXPECT_EQ(mBuffer.getCount(RenderCommand::tDrawSprite), 2u);
        EXPECT_EQ(mBuffer.getCount(RenderCommand::tBatchedSprite), 3u);
        uint32_t bytes = 0;
        const SpriteVertex* vertices = mBuffer.getVertexBuffer(&bytes);
        ASSERT_EQ(bytes, 30u * sizeof(SpriteVertex));
        std::vector<float> us;
        for (uint32_t i = 0; i < 30; i += 6)
            us.push_back(vertices[i].u);
        EXPECT_EQ(us, (std::vector<float>{0, 10, 30, 20, 40})) << feedName(feed);
        EXPECT_EQ(sprite(0).vertsCount, 18u);
        EXPECT_EQ(sprite(2).firstVertex, 18u);
        EXPECT_EQ(sprite(2).vertsCount, 12u);

        // A texture used once opens no batch.
        build({quad(0, 0, 0), quad(1, 100, 0)}, feed);
        batch();
        EXPECT_FALSE(sprite(0).batchable) << feedName(feed);
        EXPECT_EQ(Texture::getBatchIndex(mQuadTextures[0]), -1);
        EXPECT_EQ(Texture::getBatchUseCount(mQuadTextures[0]), 1);
    }
}

TEST_F(BatcherTest, ACommandDrawnInBetweenOverTheSpriteOnTheGridKeepsItApart)
{
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        const char* outcome;
    };
    // Cells are 15.8 units wide here: a 30-unit sprite at x covers columns
    // int(x / 300 x 19) to int((x + 30) / 300 x 19).
    const Case cases[] = {
        {"another texture in between, elsewhere", {quad(0, 0, 0), quad(1, 200, 100), quad(0, 100, 0)}, "1 1 2>0"},
        {"another texture in between, over it", {quad(0, 0, 0), quad(1, 100, 0), quad(0, 105, 5)}, "1 1 1"},
        {"a neighbour sharing a grid cell only", {quad(0, 0, 100), quad(1, 66, 0), quad(0, 35, 0)}, "1 1 1"},
        {"a neighbour one cell further", {quad(0, 0, 100), quad(1, 80, 0), quad(0, 35, 0)}, "1 1 2>0"},
        // Both draw the pixel centred at x = 32.5: the one in between ends at
        // 32.55, just past the cell edge at 31.58 where the sprite begins.
        {"a sliver shared across a cell edge", {quad(0, 200, 100), quad(1, 2.55f, 0), quad(0, 31.6f, 0)}, "1 1 1"},
        {"drawn before the batch, under it", {quad(1, 100, 0), quad(0, 0, 0), quad(0, 105, 5)}, "1 1 2>1"},
        // The sprite under the merged one may not collect later sprites.
        {"the one under it loses its batch",
         {quad(1, 100, 0), quad(0, 0, 0), quad(0, 105, 5), quad(1, 200, 100)},
         "1 1 2>1 1"},
        {"a sprite opening its own batch over it", {quad(1, 0, 0), quad(0, 5, 5), quad(1, 200, 100)}, "1 1 1"},
        {"its own batch over itself", {quad(0, 0, 0), quad(0, 10, 10), quad(0, 20, 20)}, "1 2>0 2>0"},
        // The first sprite's batch is already closed when a merged sprite
        // covers it; its texture's open batch (the third sprite's) stays open.
        {"a closed batch under a merged sprite",
         {quad(0, 0, 0), quad(1, 100, 0), quad(0, 105, 5), quad(1, 200, 100), quad(1, 5, 5), quad(0, 100, 100)},
         "1 1 1 1 2>3 2>2"},
        // More than four cells across: the walk goes cell by cell.
        {"a wide sprite over another texture", {quad(0, 0, 0), quad(1, 100, 0), quad(0, 0, 5, 200, 20)}, "1 1 1"},
        {"a wide sprite clear of it", {quad(0, 0, 0), quad(1, 100, 100), quad(0, 0, 40, 250, 20)}, "1 1 2>0"},
        {"a tall sprite over another texture", {quad(0, 0, 0), quad(1, 0, 100), quad(0, 5, 0, 20, 140)}, "1 1 1"},
        // The last cells of the grid's last line.
        {"the bottom right corner", {quad(0, 270, 120), quad(1, 0, 0), quad(0, 285, 135)}, "1 1 2>0"},
        {"the bottom right corner, covered", {quad(0, 270, 120), quad(1, 280, 130), quad(0, 285, 135)}, "1 1 1"},
    };
    for (Feed feed : kFeeds)
        for (const Case& c : cases)
        {
            build(c.steps, feed);
            batch();
            EXPECT_EQ(outcome(), c.outcome) << c.what << ", " << feedName(feed);
        }
}

TEST_F(BatcherTest, BarriersEndEveryOpenBatchAndAreNeverMerged)
{
    const Step::Kind kinds[] = {Step::clip, Step::meshSprite, Step::entities, Step::masked, Step::withPasses};
    const char* outcomes[] = {"1 5 1 2>2", "1 3 1 2>2", "1 4 1 2>2", "1 1 1 2>2", "1 1 1 2>2"};
    for (Feed feed : kFeeds)
        for (size_t i = 0; i < std::size(kinds); ++i)
        {
            build({quad(0, 0, 0), barrier(kinds[i]), quad(0, 100, 0), quad(0, 200, 0)}, feed);
            batch();
            EXPECT_EQ(outcome(), outcomes[i]) << i << ", " << feedName(feed);
            EXPECT_FALSE(sprite(0).batchable) << i << ", " << feedName(feed);
        }

    // Fed as made, a barrier at the end of the run is taken when it ends.
    build({quad(0, 0, 0), quad(0, 100, 0), barrier(Step::clip)}, Feed::asMade);
    batch();
    EXPECT_EQ(outcome(), "1 2>0 5");
    EXPECT_FALSE(sprite(0).batchable);

    // Masked sprites and sprites with passes count no use of their texture.
    build({quad(0, 0, 0), barrier(Step::masked), barrier(Step::withPasses)});
    sprite(1).texture = mQuadTextures[0];
    sprite(2).texture = mQuadTextures[0];
    batch();
    EXPECT_EQ(Texture::getBatchUseCount(mQuadTextures[0]), 1);
    EXPECT_FALSE(sprite(0).batchable);
}

TEST_F(BatcherTest, AnyStateDifferenceClosesTheOpenBatch)
{
    struct Case
    {
        const char* what;
        void (*change)(RenderCommand::DrawSprite& ds, BatcherTest& test);
        bool merged;
    };
    const Case cases[] = {
        {"nothing", [](RenderCommand::DrawSprite&, BatcherTest&) {}, true},
        {"blend", [](RenderCommand::DrawSprite& ds, BatcherTest&) { ds.blendMode = 1; }, false},
        {"filter min", [](RenderCommand::DrawSprite& ds, BatcherTest&) { ds.filterMin = 1; }, false},
        {"filter mag", [](RenderCommand::DrawSprite& ds, BatcherTest&) { ds.filterMag = 1; }, false},
        {"wrap s", [](RenderCommand::DrawSprite& ds, BatcherTest&) { ds.wrapS = 1; }, false},
        {"wrap t", [](RenderCommand::DrawSprite& ds, BatcherTest&) { ds.wrapT = 2; }, false},
        {"another shader set", [](RenderCommand::DrawSprite& ds, BatcherTest& t) { ds.shaderInfo = t.colourMatrix(1); },
         false},
        {"no shader info", [](RenderCommand::DrawSprite& ds, BatcherTest&) { ds.shaderInfo = nullptr; }, false},
    };
    for (const Case& c : cases)
    {
        build({quad(0, 0, 0), quad(0, 100, 0)});
        c.change(sprite(1), *this);
        batch();
        EXPECT_EQ(outcome(), c.merged ? "1 2>0" : "1 1") << c.what;
    }

    // Equal colour matrices share a call, different ones do not.
    build({quad(0, 0, 0), quad(0, 100, 0), quad(0, 200, 0)});
    sprite(0).shaderInfo = colourMatrix(0.5f);
    sprite(1).shaderInfo = colourMatrix(0.5f);
    sprite(2).shaderInfo = colourMatrix(0.25f);
    batch();
    EXPECT_EQ(outcome(), "1 2>0 1");

    // The differing sprite closed the first batch: the third cannot go back to it.
    build({quad(0, 0, 0), quad(0, 100, 0), quad(0, 200, 0)});
    sprite(1).blendMode = 1;
    batch();
    EXPECT_EQ(outcome(), "1 1 1");
}

TEST_F(BatcherTest, NothingIsMergedWhenDisabledOrWithoutAGrid)
{
    const std::vector<Step> steps = {quad(0, 0, 0), quad(0, 100, 0)};

    RenderCommandBatcher fresh;
    build(steps);
    fresh.batchSprites(&mBuffer, kOrigin, kScreen);
    EXPECT_EQ(outcome(), "1 1");

    // A screen narrower than one cell.
    build(steps);
    batch(Vec2(14, 150));
    EXPECT_EQ(outcome(), "1 1");

    // The grid cannot be allocated this frame: the run stays unbatched.
    build(steps);
    zyr_memory::setAllocator([](size_t) -> void* { return nullptr; });
    batch(Vec2(600, 300));
    zyr_memory::setAllocator(nullptr);
    EXPECT_EQ(outcome(), "1 1");

    // The next frame allocates again, and a smaller screen reuses the grid.
    build(steps);
    batch(Vec2(600, 300));
    EXPECT_EQ(outcome(), "1 2>0");
    build({quad(0, 0, 0), quad(1, 100, 0), quad(0, 105, 5)});
    batch();
    EXPECT_EQ(outcome(), "1 1 1");
}
}  // namespace
