/*
 * Checks static batching from the sprite setters down to the pixels: how entries are ordered,
 * which runs become batches, which changes mark them and what happens at shutdown. Batches are
 * built at the frame begin, so a test changes sprites, draws a frame and then reads the batch
 * counts, the number of draws or the image. Correct looks are proved by comparing a batched frame
 * with the same scene drawn sprite by sprite. The scene's sprites are kept in mSprites, which
 * TearDown empties before the shutdown event runs a last rebuild.
 */
#include "graphics/2d/internal/StaticBatching.h"

#include "core/Event.h"
#include "core/EventIds.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/2d/SSI/SpriteShaderInfo.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/MT/TextureMT.h"
#include "graphics/render/GoldenImage.h"
#include "graphics/render/Mesh.h"
#include "graphics/render/RenderTestFixture.h"
#include "graphics/render/Texture.h"
#include "graphics/render/View.h"
#include "metal/Png.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
using static_batching::Batch;
using static_batching::Entry;

class StaticBatchTest : public zyr_test::SceneTest
{
protected:
    // The view size is set in the constructor, so it stands before SetUp runs.
    StaticBatchTest()
    {
        mViewWidth = 128;
        mViewHeight = 96;
    }

    void SetUp() override
    {
        SceneTest::SetUp();
        mRed = checker(0xff0000ffu, 0xff000080u);
        mGreen = checker(0xff00ff00u, 0xff004000u);
    }

    void TearDown() override
    {
        for (Sprite* sprite : mSprites)
            Sprite::remove(sprite);
        mSprites.clear();
        // Removing the sprites only marked their batches; this event runs the rebuild that
        // destroys them before the scene is torn down.
        event::fireEvent(EVENT_ENGINE_SHUTDOWN, nullptr);
        SceneTest::TearDown();
    }

    Sprite* sprite(Material* material, int32_t layer, Vec2 position, Vec2 size = Vec2(16, 16))
    {
        return SceneTest::sprite(material, layer, position, size);
    }

    void removeSprite(Sprite* s)
    {
        // Taken out of the list first, so that TearDown doesn't remove the sprite again.
        mSprites.erase(std::find(mSprites.begin(), mSprites.end(), s));
        Sprite::remove(s);
    }

    void setBatching(bool on)
    {
        for (Sprite* s : mSprites)
            s->setSBatchingEnabled(on);
    }

    // One whole frame, captured; the sprites the renderer drew (batch
    // sprites included) land in mDrawn.
    mtl::Image frame()
    {
        SceneTest::frame();
        mDrawn = mSpritesCounted;
        return mainTarget();
    }

    // Counts in the order of the batch vector, where surviving batches come before rebuilt ones.
    static std::vector<int32_t> batchCounts()
    {
        std::vector<int32_t> counts;
        for (uint32_t i = 0; i < static_batching::getNumBatches(); ++i)
            counts.push_back(static_batching::getBatch(i)->count);
        return counts;
    }

    // Null both for a sprite without an entry and for an entry that no batch draws.
    static const Batch* batchOf(const Sprite* s) { return s->getBatchEntry() ? s->getBatchEntry()->batch : nullptr; }

    Material* mRed = nullptr;
    Material* mGreen = nullptr;
    // Starts at a number that no frame can give, so a test that forgets to draw fails.
    double mDrawn = -1;
};

TEST_F(StaticBatchTest, ThreeCompatibleSpritesBecomeOneMeshDrawnOnce)
{
    for (int i = 0; i < 3; ++i)
        sprite(mRed, 2, Vec2(float(10 + 30 * i), 20))->setSBatchingEnabled(true);
    EXPECT_EQ(static_batching::getNumEntries(), 3u);
    EXPECT_TRUE(static_batching::needsRebuild());
    EXPECT_EQ(static_batching::getNumBatches(), 0u);  // built at the frame begin

    frame();
    ASSERT_EQ(static_batching::getNumBatches(), 1u);
    const Batch* batch = static_batching::getBatch(0);
    EXPECT_EQ(batch->count, 3);
    EXPECT_EQ(batch->dirty, 0);
    ASSERT_NE(batch->sprite, nullptr);
    EXPECT_TRUE(batch->sprite->isMeshSprite());
    EXPECT_EQ(batch->sprite->getLayer(), 2);
    EXPECT_EQ(batch->sprite->getMeshTexture(), mRed->getTexture());
    EXPECT_EQ(batch->sprite->getShaderInfo()->getKind(), SpriteShaderInfo::kBatching);
    // Three quads of six vertices each.
    EXPECT_EQ(batch->sprite->getMesh()->getVertexCount(), 18u);
    for (const Sprite* s : mSprites)
        EXPECT_EQ(batchOf(s), batch);
    EXPECT_EQ(mDrawn, 1);  // the batch sprite only
    EXPECT_FALSE(static_batching::needsRebuild());

    // Nothing changed: the next frame keeps the batch.
    frame();
    // The same pointer: with nothing marked, the rebuild returns at once.
    EXPECT_EQ(static_batching::getBatch(0), batch);
}

// Each case sets up one list of sprites and states the members per batch and the sprites drawn.
// Hidden sprites and those of alpha 0 keep their entries but add no vertices.
TEST_F(StaticBatchTest, RunsFollowTextureLayerAndDrawingFlags)
{
    struct Spec
    {
        bool green;
        int32_t layer;
        unsigned int flags;
        float alpha;
    };
    struct Case
    {
        const char* what;
        std::vector<Spec> sprites;
        std::vector<int32_t> counts;  // per batch, in batch order
        double drawn;
    };
    const Case cases[] = {
        {"a hidden member is carried without vertices",
         {{false, 0, 0, 1}, {false, 0, SPRITE_FLAG_HIDDEN, 1}, {false, 0, 0, 1}},
         {2},
         1},
        {"a hidden first entry opens no run", {{false, 0, SPRITE_FLAG_HIDDEN, 1}, {false, 0, 0, 1}}, {1}, 1},
        {"a sprite of alpha 0 gets no batch", {{false, 0, 0, 0}}, {}, 0},
        {"additive blending differs", {{false, 0, 0, 1}, {false, 0, SPRITE_FLAG_ADDITIVE, 1}}, {1, 1}, 2},
        {"nearest filtering differs", {{false, 0, 0, 1}, {false, 0, SPRITE_FLAG_NEAREST, 1}}, {1, 1}, 2},
        {"nearest unless shaking differs",
         {{false, 0, 0, 1}, {false, 0, SPRITE_FLAG_NEAREST_UNLESS_SHAKING, 1}},
         {1, 1},
         2},
        {"flipping does not part them",
         {{false, 0, 0, 1}, {false, 0, SPRITE_FLAG_FLIP_X | SPRITE_FLAG_FLIP_Y, 1}},
         {2},
         1},
        {"textures part them, same texture joins across",
         {{false, 0, 0, 1}, {true, 0, 0, 1}, {false, 0, 0, 1}},
         {2, 1},
         2},
        {"layers part them, highest first", {{false, 1, 0, 1}, {false, 0, 0, 1}, {false, 1, 0, 1}}, {2, 1}, 2},
    };
    for (const Case& c : cases)
    {
        float x = 0;
        for (const Spec& spec : c.sprites)
        {
            Sprite* s = sprite(spec.green ? mGreen : mRed, spec.layer, Vec2(x, 10));
            // Flags and alpha are set before batching is switched on, so the entry is placed by
            // its final state.
            s->addFlags(spec.flags);
            s->setAlpha(spec.alpha);
            s->setSBatchingEnabled(true);
            x += 20;
        }
        frame();
        // In the texture case, red, green, red is stored as red, red, green, which gives counts of
        // 2 and 1 instead of three batches.
        EXPECT_EQ(batchCounts(), c.counts) << c.what;
        EXPECT_EQ(mDrawn, c.drawn) << c.what;
        for (const Sprite* s : mSprites)
            EXPECT_EQ(batchOf(s) != nullptr, s->isVisible() && s->getAlpha() > 0) << c.what;
        // Empties the scene; the frame after it drops the batches, so the next case starts from
        // none.
        while (!mSprites.empty())
            removeSprite(mSprites.back());
        frame();
        EXPECT_EQ(static_batching::getNumBatches(), 0u) << c.what;
    }
}

// Follows the insertion walk, which starts at the tail. The sprites are created out of order on
// purpose, so that entries must go to the head, to the tail and between others.
TEST_F(StaticBatchTest, EntriesKeepLayersDescendingAndCompatibleSpritesTogether)
{
    Sprite* a1 = sprite(mRed, 1, Vec2(0, 0));
    Sprite* b1 = sprite(mGreen, 1, Vec2(0, 0));
    Sprite* a1second = sprite(mRed, 1, Vec2(0, 0));
    Sprite* a3 = sprite(mRed, 3, Vec2(0, 0));
    Sprite* b0 = sprite(mGreen, 0, Vec2(0, 0));
    Sprite* b1second = sprite(mGreen, 1, Vec2(0, 0));
    setBatching(true);
    std::vector<Sprite*> order;
    for (const Entry* e = static_batching::firstEntry(); e; e = e->next)
    {
        order.push_back(e->sprite);
        if (e->next)
        {
            EXPECT_EQ(e->next->prev, e);
        }
    }
    // a1second passes b1 and stops at a1. a3 finds only lower layers and becomes the head.
    // b1second skips b0 and joins b1.
    EXPECT_EQ(order, (std::vector<Sprite*>{a3, a1, a1second, b1, b1second, b0}));

    // A layer change moves the entry to the end of its new layer's compatible group.
    a3->setLayer(1);
    order.clear();
    for (const Entry* e = static_batching::firstEntry(); e; e = e->next)
        order.push_back(e->sprite);
    // a3 leaves the head, passes the green entries of layer 1 and stops behind a1second, the last
    // red one there.
    EXPECT_EQ(order, (std::vector<Sprite*>{a1, a1second, a3, b1, b1second, b0}));
    frame();
    EXPECT_EQ(batchCounts(), (std::vector<int32_t>{3, 2, 1}));
}

// Each frame pair: the scene drawn sprite by sprite, then batched.
TEST_F(StaticBatchTest, ABatchedFrameDrawsTheSamePixelsWithFewerDraws)
{
    // A cut-out of the texture and an offset, so that the baked texture coordinates and the
    // shifted quad are compared too.
    Material* offset = checker(0xffff0000u, 0xff800000u);
    offset->setTexCoords(0.25f, 0, 1, 0.75f);
    offset->setOffset(3, -2);
    // Layer 0 under layer 1; nothing of one texture overlaps another texture
    // of its own layer, since batches of a layer draw one after the other.
    sprite(mRed, 0, Vec2(4, 4), Vec2(30, 24))->setAngle(25);
    sprite(mRed, 0, Vec2(40, 6), Vec2(20, 30))->addFlags(SPRITE_FLAG_FLIP_X);
    Sprite* tinted = sprite(mRed, 0, Vec2(70, 10), Vec2(24, 24));
    tinted->setColorRGBA(0.5f, 1, 0.25f, 0.6f);
    // Scaled around its centre, the 24 x 24 sprite covers 36 x 18.
    tinted->setScale(Vec2(1.5f, 0.75f));
    sprite(offset, 0, Vec2(20, 60), Vec2(30, 20))->addFlags(SPRITE_FLAG_FLIP_Y);
    sprite(mGreen, 1, Vec2(15, 15), Vec2(40, 40))->addFlags(SPRITE_FLAG_ADDITIVE);
    sprite(mGreen, 1, Vec2(60, 40), Vec2(40, 40))->addFlags(SPRITE_FLAG_ADDITIVE);
    sprite(mGreen, 1, Vec2(90, 70), Vec2(20, 20))->addFlags(SPRITE_FLAG_NEAREST);
    Sprite* hud = sprite(mRed, 2, Vec2(100, 2), Vec2(20, 10));
    hud->addFlags(SPRITE_FLAG_SCREEN_SPACE);
    hud->setAngle(-15);

    struct Case
    {
        const char* what;
        Vec2 viewMove;
        Vec2 offsetBy;
    };
    const Case cases[] = {
        {"view at rest", Vec2(0, 0), Vec2(0, 0)},
        {"view moved and shaken: the screen-space sprite stays", Vec2(-12, 7), Vec2(3, -4)},
    };
    View2D* view = Render::get()->getView2D();
    frame();  // the first frame's resize centres the view
    const Vec2 rest = view->getPosition();
    for (const Case& c : cases)
    {
        view->setPosition(rest + c.viewMove);
        view->setOffset(c.offsetBy);
        // Needed from the second case on, where the first has left batching switched on.
        setBatching(false);
        const mtl::Image direct = frame();
        const double directDraws = mDrawn;
        setBatching(true);
        const mtl::Image batched = frame();
        // Each of the eight sprites is a draw of its own.
        EXPECT_EQ(directDraws, 8) << c.what;
        // The three red ones of layer 0 and the two additive green ones merge, which saves three
        // draws.
        EXPECT_EQ(mDrawn, 5) << c.what;  // red, offset, green additive, green nearest, screen-space
        EXPECT_EQ(static_batching::getNumBatches(), 5u) << c.what;
        // One step per channel is let through for rounding, as the batch's corners are computed
        // before the mesh is made.
        EXPECT_LE(zyr_test::maxChannelDifference(direct, batched), 1) << c.what;
    }
    view->setPosition(rest);
    view->setOffset(Vec2(0, 0));
}

// One member of a batch of three is changed while a lone sprite on another layer looks on. Each
// case states which batches become dirty at once, and how many members and draws the next frame
// has.
TEST_F(StaticBatchTest, ChangesRebuildTheTouchedBatchOnly)
{
    struct Case
    {
        const char* what;
        std::function<void(Sprite*)> change;
        bool marks;                   // the member's batch is dirty right after the change
        bool touchesOther;            // the other layer's batch is dirty too
        std::vector<int32_t> counts;  // after the next frame, sorted
        double drawn;
    };
    const Case cases[] = {
        {"colour", [](Sprite* s) { s->setColorR(0.25f); }, true, false, {1, 3}, 2},
        {"position by 0.0005",
         [](Sprite* s) { s->setPosition(s->getPosition() + Vec2(0.0005f, 0)); },
         false,
         false,
         {1, 3},
         2},
        {"position by 10", [](Sprite* s) { s->setPosition(s->getPosition() + Vec2(10, 0)); }, true, false, {1, 3}, 2},
        {"hidden", [](Sprite* s) { s->setVisible(false); }, true, false, {1, 2}, 2},
        {"to the other batch's layer", [](Sprite* s) { s->setLayer(1); }, true, true, {2, 2}, 2},
        {"another texture", [this](Sprite* s) { s->setMaterial(mGreen, false); }, true, false, {1, 1, 2}, 3},
        {"a colour-matrix shader info ends its batching",
         [](Sprite* s) {
             SSISpriteColorMatrix* info = SSISpriteColorMatrix::obtain();
             info->adjustColor(1.0f, 0.5f, 0);
             s->setShaderInfo(info);
             info->release();
             // The entry is gone as soon as the info is set, not at the next frame. The sprite is
             // then drawn directly, which makes three draws with the two batches.
             EXPECT_EQ(s->getBatchEntry(), nullptr);
         },
         true,
         false,
         {1, 2},
         3},
        {"batching disabled", [](Sprite* s) { s->setSBatchingEnabled(false); }, true, false, {1, 2}, 3},
        {"destroyed", [this](Sprite* s) { removeSprite(s); }, true, false, {1, 2}, 2},
    };
    for (const Case& c : cases)
    {
        Sprite* member = nullptr;
        for (int i = 0; i < 3; ++i)
            member = sprite(mRed, 0, Vec2(float(8 + 36 * i), 20), Vec2(24, 24));
        // Rotated, so that the rebuilt mesh has to get the angle right as well.
        member->setAngle(10);
        Sprite* bystander = sprite(mRed, 1, Vec2(30, 60), Vec2(40, 20));
        setBatching(true);
        // Builds both batches and clears the marks, so whatever is dirty later comes from the
        // change alone.
        frame();
        const Batch* memberBatch = batchOf(member);
        const Batch* otherBatch = batchOf(bystander);
        ASSERT_NE(memberBatch, nullptr) << c.what;
        ASSERT_NE(otherBatch, nullptr) << c.what;

        c.change(member);
        // The old batch can still be read here, since batches are freed only in the rebuild at the
        // next frame begin. After that frame its pointer must not be followed.
        EXPECT_EQ(memberBatch->dirty != 0, c.marks) << c.what;
        EXPECT_EQ(static_batching::needsRebuild(), c.marks) << c.what;
        EXPECT_EQ(otherBatch->dirty != 0, c.touchesOther) << c.what;
        const mtl::Image batched = frame();
        std::vector<int32_t> counts = batchCounts();
        // Sorted because a kept batch moves ahead of the rebuilt one.
        std::sort(counts.begin(), counts.end());
        EXPECT_EQ(counts, c.counts) << c.what;
        EXPECT_EQ(mDrawn, c.drawn) << c.what;
        if (!c.touchesOther)
        {
            EXPECT_EQ(batchOf(bystander), otherBatch) << c.what << ": the untouched batch is kept";
        }

        // The rebuilt batches show the change: the same pixels as drawn directly.
        setBatching(false);
        const mtl::Image direct = frame();
        EXPECT_LE(zyr_test::maxChannelDifference(direct, batched), 1) << c.what;
        while (!mSprites.empty())
            removeSprite(mSprites.back());
        frame();
    }
}

// A sprite that starts out hidden has an entry but no batch, so its setter has no batch to mark.
// The rebuild itself has to find the neighbour.
TEST_F(StaticBatchTest, ASpriteThatBecomesDrawableJoinsItsNeighboursBatch)
{
    sprite(mRed, 0, Vec2(8, 8));
    Sprite* hidden = sprite(mRed, 0, Vec2(40, 8));
    sprite(mRed, 0, Vec2(72, 8));
    hidden->setVisible(false);
    setBatching(true);
    frame();
    // Two members although the list holds three entries: the hidden one in the middle is passed
    // over without splitting the run.
    ASSERT_EQ(batchCounts(), (std::vector<int32_t>{2}));
    const Batch* before = static_batching::getBatch(0);
    EXPECT_EQ(batchOf(hidden), nullptr);

    // Its entry has no batch: the neighbour's batch is rebuilt with it.
    hidden->setVisible(true);
    // Only the request for a rebuild is set so far; the neighbour is marked during the rebuild.
    EXPECT_EQ(before->dirty, 0);
    const mtl::Image batched = frame();
    EXPECT_EQ(batchCounts(), (std::vector<int32_t>{3}));
    EXPECT_EQ(mDrawn, 1);
    setBatching(false);
    EXPECT_LE(zyr_test::maxChannelDifference(frame(), batched), 1);
}

// Sprites with a colour-matrix info or none at all are turned away when batching is switched on,
// so they never reach the entry list.
TEST_F(StaticBatchTest, SpritesThatCannotBeBatchedGetNoEntry)
{
    Sprite* hue = sprite(mRed, 0, Vec2(0, 0));
    SSISpriteColorMatrix* info = SSISpriteColorMatrix::obtain();
    hue->setShaderInfo(info);
    info->release();
    hue->setSBatchingEnabled(true);
    EXPECT_EQ(hue->getBatchEntry(), nullptr);

    Sprite* bare = sprite(mRed, 0, Vec2(0, 0));
    bare->setShaderInfo(nullptr);
    bare->setSBatchingEnabled(true);
    EXPECT_EQ(bare->getBatchEntry(), nullptr);
    EXPECT_EQ(static_batching::getNumEntries(), 0u);

    // A batch sprite refuses to join a batch itself.
    Sprite* plain = sprite(mRed, 0, Vec2(0, 0));
    plain->setSBatchingEnabled(true);
    frame();
    ASSERT_EQ(static_batching::getNumBatches(), 1u);
    // The batch sprite is an ordinary member of the sprite list, so a caller could get hold of it
    // and try this.
    Sprite* batchSprite = static_batching::getBatch(0)->sprite;
    batchSprite->setSBatchingEnabled(true);
    // The attempt is reported, and the one entry counted below is still that of the plain sprite.
    EXPECT_EQ(mAsserts.countExpression("Not available!"), 1);
    EXPECT_EQ(batchSprite->getBatchEntry(), nullptr);
    EXPECT_EQ(static_batching::getNumEntries(), 1u);
}

TEST_F(StaticBatchTest, NullEntriesAreReported)
{
    static_batching::removeSprite(nullptr);
    static_batching::markDirty(nullptr);
    static_batching::relink(nullptr);
    // relink reports through markDirty and then returns, so three calls give three reports of the
    // same expression.
    EXPECT_EQ(mAsserts.countExpression("info"), 3);
    EXPECT_EQ(static_batching::getNumEntries(), 0u);
}

TEST(StaticBatching, ANullSpriteIsFatal)
{
    // The death test matches its pattern against stderr, so the log is sent there first. No
    // fixture is needed, as the check comes before any list is touched.
    EXPECT_DEATH(
        {
            zyr_test::logToStderr();
            static_batching::addSprite(nullptr);
        },
        "sprite");
}

TEST_F(StaticBatchTest, WithoutRoomForAMeshTheSpritesAreDrawnOneByOne)
{
    std::vector<Mesh*> filler;
    // Takes meshes until none can be made, so that the batch's own mesh is refused.
    while (Mesh* mesh = Mesh::createMesh())
        filler.push_back(mesh);
    Sprite* a = sprite(mRed, 0, Vec2(10, 10));
    sprite(mRed, 0, Vec2(40, 10));
    setBatching(true);
    const mtl::Image refused = frame();
    // The failed batch is freed and never listed, and its entries let go of it, so both sprites
    // are drawn directly.
    EXPECT_EQ(static_batching::getNumBatches(), 0u);
    EXPECT_EQ(mLog.count("Couldn't create the mesh of a static batch of 2 sprites"), 1);
    EXPECT_EQ(mDrawn, 2);
    for (const Sprite* s : mSprites)
        EXPECT_EQ(batchOf(s), nullptr);

    // Makes room again. This alone changes nothing, because the failed rebuild cleared its
    // request.
    for (Mesh* mesh : filler)
        mesh->release();
    a->setColorRGBA(1, 1, 1, 1);  // marks always: any mark retries
    // Not a single channel may differ between the frame drawn directly and the batched one.
    EXPECT_EQ(zyr_test::maxChannelDifference(refused, frame()), 0);
    EXPECT_EQ(batchCounts(), (std::vector<int32_t>{2}));
    EXPECT_EQ(mDrawn, 1);
}

// Only a start after a stop begins again: a second start while sprites live
// is refused, and their entries and batches stay and draw.
TEST_F(StaticBatchTest, ASecondStartWhileSpritesLiveKeepsTheirBatches)
{
    sprite(mRed, 0, Vec2(10, 10))->setSBatchingEnabled(true);
    sprite(mRed, 0, Vec2(40, 10))->setSBatchingEnabled(true);
    const mtl::Image before = frame();
    ASSERT_EQ(static_batching::getNumEntries(), 2u);
    ASSERT_EQ(static_batching::getNumBatches(), 1u);
    // Had this reached static_batching::init, its leading shutdown would have freed the entries
    // and batches that the live sprites still use.
    Sprite::init();
    EXPECT_EQ(mLog.count("Sprite::init: the sprites are started already"), 1);
    EXPECT_EQ(static_batching::getNumEntries(), 2u);
    EXPECT_EQ(static_batching::getNumBatches(), 1u);
    EXPECT_EQ(zyr_test::maxChannelDifference(before, frame()), 0);
}

// Two parties can destroy a batch sprite, the rebuild and the sprite module. The test lets each of
// them take one.
TEST_F(StaticBatchTest, ShutdownDestroysEachBatchSpriteOnce)
{
    sprite(mRed, 0, Vec2(10, 10))->setSBatchingEnabled(true);
    sprite(mGreen, 0, Vec2(40, 10))->setSBatchingEnabled(true);
    frame();
    ASSERT_EQ(static_batching::getNumBatches(), 2u);

    // The engine's shutdown event drops the batches of removed sprites, so
    // none is left for the sprite module to find.
    removeSprite(mSprites.back());
    // The removal marked the green batch, so the rebuild run by this event destroys it; the red
    // one is clean and stays.
    event::fireEvent(EVENT_ENGINE_SHUTDOWN, nullptr);
    EXPECT_EQ(static_batching::getNumBatches(), 1u);
    EXPECT_EQ(Sprite::getNumObtained(), 2);  // one member, one batch sprite

    // Forgotten ones: the member and its batch sprite are destroyed once each.
    mSprites.clear();
    Sprite::shutdown();
    EXPECT_EQ(mAsserts.countExpression("Forgotten sprites found!"), 1);
    // The member and its batch sprite are both counted as forgotten.
    EXPECT_EQ(mAsserts.reports().back().info, "count: 2");
    EXPECT_EQ(Sprite::getNumObtained(), 0);
    EXPECT_EQ(static_batching::getNumBatches(), 0u);
    EXPECT_EQ(static_batching::getNumEntries(), 0u);
    // Back to a single reference: no destroyed sprite still holds the material.
    EXPECT_EQ(mRed->getRefCount(), 1);
    // Starts the sprites again, so that TearDown finds the module running.
    Sprite::init();
}
}  // namespace
