/*
 * Checks sprites from creation to shutdown: default state, layer sorting, static batch marks,
 * colour bytes, material sizes, masks and destruction. Most sprites come from the fixture's make,
 * which builds them on one shared material and hands them to keep, so teardown can release them.
 * The sorting tests compare the linked list read by order() with an expected list, and one of them
 * runs random changes against a model. The batching tests call static_batching::rebuild to reach
 * an unmarked state, make a change and then read needsRebuild. Expected asserts are counted
 * through mAsserts.
 */
#include "graphics/2d/Sprite.h"

#include "graphics/2d/Material.h"
#include "graphics/2d/SSI/SpriteShaderInfo.h"
#include "graphics/2d/internal/StaticBatching.h"
#include "graphics/render/RenderTestFixture.h"
#include "graphics/render/Texture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
// Holds one reference each to the texture and the material that the tests build on. Reference
// counts are compared with that in mind: mMaterial at 1 means that no sprite uses it.
class SpriteTest : public zyr_test::SmallFrameTest
{
protected:
    void SetUp() override
    {
        SmallFrameTest::SetUp();
        mTexture = Texture::create(Texture::fmt8888, 64, 64, 0xFFFFFFFFu, "sprite_tex");
        mMaterial = Material::create(mTexture, "frame", nullptr);
        mMaterial->setTexCoords(0, 0, 0.5f, 0.25f);  // 32 x 16
    }

    void TearDown() override
    {
        // Sprites go first, because they hold references to the material; the material then goes
        // before the texture it was created from.
        releaseKept();
        static_batching::rebuild();  // drops the batches of the removed sprites
        mMaterial->release();
        mTexture->release();
        SmallFrameTest::TearDown();
    }

    // The sprite is also listed in mSprites, so a test that removes one by hand must erase it
    // there too, or teardown would meet a dead pointer.
    Sprite* make(int32_t layer) { return keep(Sprite::create(mMaterial, layer)); }

    // Walks the list by _next, so it shows the forward links only; tests that care about _prev
    // check it themselves.
    static std::vector<Sprite*> order()
    {
        std::vector<Sprite*> list;
        for (Sprite* s = Sprite::_root(); s; s = s->_next())
            list.push_back(s);
        return list;
    }

    Texture* mTexture = nullptr;
    Material* mMaterial = nullptr;
};

TEST_F(SpriteTest, ConstructionTakesTheFrameSizeAndTheDefaultState)
{
    Sprite* sprite = make(2);
    EXPECT_EQ(Sprite::getNumObtained(), 1);
    EXPECT_FLOAT_EQ(sprite->getSize().x, 32);
    EXPECT_FLOAT_EQ(sprite->getSize().y, 16);
    EXPECT_EQ(sprite->getFlags(), 0u);
    EXPECT_EQ(sprite->getColorARGB(), 0xFFFFFFFFu);
    // One reference from the fixture and one taken by the sprite.
    EXPECT_EQ(mMaterial->getRefCount(), 2);
    ASSERT_NE(sprite->getShaderInfo(), nullptr);
    EXPECT_TRUE(sprite->isBatchable());
    EXPECT_FLOAT_EQ(sprite->getCenter().x, 16);
}

TEST_F(SpriteTest, SortingPutsChangedAndNewSpritesAfterTheUnchangedOnesOfTheirLayer)
{
    Sprite* a3 = make(3);
    Sprite* b4 = make(4);
    Sprite* c5 = make(5);
    Sprite* d3 = make(3);
    Sprite::sortByLayer();
    // All four are new, so only layer and creation order count.
    EXPECT_EQ(order(), (std::vector<Sprite*>{a3, d3, b4, c5}));

    c5->setLayer(3);
    Sprite* e4 = make(4);
    Sprite::sortByLayer();
    // c5 and e4 changed since the last sort, so each lands behind the unchanged sprites of its
    // layer: c5 after a3 and d3, e4 after b4.
    EXPECT_EQ(order(), (std::vector<Sprite*>{a3, d3, c5, b4, e4}));

    // Two changed sprites of one layer keep their order among themselves.
    a3->setLayer(9);
    d3->setLayer(9);
    b4->setLayer(-1);
    Sprite::sortByLayer();
    EXPECT_EQ(order(), (std::vector<Sprite*>{b4, c5, e4, a3, d3}));
    EXPECT_EQ(order().back()->_next(), nullptr);
    EXPECT_EQ(order().front()->_prev(), nullptr);
}

// Rounds of random changes against a model: after each sort the list is the
// previous list stably sorted by (layer, changed since the last sort).
TEST_F(SpriteTest, SortingMatchesAStableSortOfUnchangedBeforeChangedInEveryLayer)
{
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
        // The arithmetic wraps at 32 bits. The shift drops the low bits, which repeat after short
        // cycles in a generator of this kind; the result lies in 0 to n - 1.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    // model keeps the expected list order: the last sorted order with new sprites appended.
    // changed may hold a sprite twice and in any order, because only membership is asked of it.
    std::vector<Sprite*> model;
    std::vector<Sprite*> changed;
    for (int round = 0; round < 40; ++round)
    {
        changed.clear();
        bool touched = false;  // the list changed: the draw order array is out of date
        // Early rounds change most sprites, later ones a few.
        const uint32_t changes = round < 4 ? 300 : next(12);
        for (uint32_t i = 0; i < changes; ++i)
        {
            // Values 0 to 3 create, 4 to 8 set a layer and 9 removes. An empty model must create,
            // since next(0) would divide by zero.
            const uint32_t what = next(10);
            if (what < 4 || model.empty())
            {
                // Layers run from -2 to 3, so sprites often share a layer and negative layers take
                // part.
                Sprite* sprite = make(int32_t(next(6)) - 2);
                model.push_back(sprite);
                changed.push_back(sprite);
                touched = true;
            }
            else if (what < 9)
            {
                Sprite* sprite = model[next(uint32_t(model.size()))];
                const int32_t layer = int32_t(next(6)) - 2;
                // A sprite moved away and back within a round, say from 1 to 2 to 1, still counts
                // as changed and sorts behind the unchanged ones of layer 1.
                if (layer != sprite->getLayer())  // its own layer again changes nothing
                    changed.push_back(sprite), touched = true;
                sprite->setLayer(layer);
            }
            else
            {
                const size_t at = next(uint32_t(model.size()));
                Sprite* sprite = model[at];
                model.erase(model.begin() + std::ptrdiff_t(at));
                // The pointer leaves all three lists before the sprite is destroyed, since later
                // steps read sprites through them.
                std::erase(mSprites, sprite);
                std::erase(changed, sprite);
                Sprite::remove(sprite);
                touched = true;
            }
        }
        size_t drawCount = 0;
        if (touched)
        {
            // A new, moved or removed sprite makes the array unavailable at once, and it stays so
            // until the next sort.
            EXPECT_EQ(Sprite::_drawOrder(drawCount), nullptr) << "round " << round;
        }
        std::vector<Sprite*> dirty;
        for (Sprite* sprite : model)
            if (std::find(changed.begin(), changed.end(), sprite) != changed.end())
                dirty.push_back(sprite);
        // Runs even when a round made no change; the list and the array are checked in that case
        // too.
        Sprite::sortByLayer();
        std::vector<Sprite*> listed = order();
        for (Sprite* sprite : listed)
        {
            // Each forward link needs its matching backward link; order() alone would not notice a
            // wrong _prev.
            if (sprite->_next())
            {
                ASSERT_EQ(sprite->_next()->_prev(), sprite);
            }
        }
        auto isDirty = [&](Sprite* s) { return std::find(dirty.begin(), dirty.end(), s) != dirty.end(); };
        // model still holds the order from before this sort, which is what the stable sort
        // preserves. Two sprites of one layer that are both changed, or both unchanged, compare
        // equal and keep that order.
        std::stable_sort(model.begin(), model.end(), [&](Sprite* a, Sprite* b) {
            if (a->getLayer() != b->getLayer())
                return a->getLayer() < b->getLayer();
            return !isDirty(a) && isDirty(b);
        });
        ASSERT_EQ(listed, model) << "round " << round;
        // The array walked by the renderer holds the same sprites, each with its layer.
        const Sprite::DrawEntry* drawn = Sprite::_drawOrder(drawCount);
        ASSERT_NE(drawn, nullptr) << "round " << round;
        std::vector<Sprite*> arrayed;
        for (size_t i = 0; i < drawCount; ++i)
        {
            arrayed.push_back(drawn[i].sprite);
            ASSERT_EQ(drawn[i].layer, drawn[i].sprite->getLayer()) << "round " << round;
        }
        ASSERT_EQ(arrayed, listed) << "round " << round;
    }
    // Every sprite of the last sort gone, new ones in their place.
    for (Sprite* sprite : model)
    {
        std::erase(mSprites, sprite);
        Sprite::remove(sprite);
    }
    model.clear();
    for (int i = 0; i < 5; ++i)
        model.push_back(make(int32_t(next(6)) - 2));
    Sprite::sortByLayer();
    // All five are new, so the changed part of the key is the same for each and the layer alone
    // decides.
    std::stable_sort(model.begin(), model.end(), [](Sprite* a, Sprite* b) { return a->getLayer() < b->getLayer(); });
    ASSERT_EQ(order(), model);
    size_t count = 0;
    const Sprite::DrawEntry* drawn = Sprite::_drawOrder(count);
    ASSERT_NE(drawn, nullptr);
    std::vector<Sprite*> arrayed;
    for (size_t i = 0; i < count; ++i)
        arrayed.push_back(drawn[i].sprite);
    EXPECT_EQ(arrayed, model);
}

// Hundreds of sorts that each place a sprite between the same two: the room
// between their order keys runs out many times over, and list order must
// still decide between changed sprites of one layer, whatever order they
// changed in.
TEST_F(SpriteTest, ListOrderHoldsAfterManySortsIntoOneGap)
{
    Sprite* first = make(0);
    Sprite* last = make(1);
    Sprite::sortByLayer();
    std::vector<Sprite*> expected{first};
    for (int i = 0; i < 300; ++i)
    {
        // Each new sprite goes behind the layer 0 sprites sorted earlier and in front of last in
        // layer 1, so creation order is the expected order.
        expected.push_back(make(0));
        Sprite::sortByLayer();
    }
    expected.push_back(last);
    ASSERT_EQ(order(), expected);

    // Changed in reverse list order: they land in list order.
    Sprite* early = expected[100];
    Sprite* late = expected[250];
    late->setLayer(5);
    early->setLayer(5);
    Sprite::sortByLayer();
    // Layer 5 is above last's layer 1, so both sprites belong at the tail.
    std::erase(expected, early);
    std::erase(expected, late);
    expected.push_back(early);
    expected.push_back(late);
    EXPECT_EQ(order(), expected);
}

// The last unchanged sprite of a layer leaving it (removed or moved) hands
// the layer's end to the one before it, or the layer's end goes.
TEST_F(SpriteTest, ALayersEndMovesBackWhenItsLastSpriteLeaves)
{
    // Both ways of leaving run through the same steps; only the sprites expected in layer 7
    // differ.
    struct Case
    {
        const char* what;
        bool remove;  // else moved to layer 7
    };
    for (const Case& c : {Case{"removed", true}, Case{"moved away", false}})
    {
        Sprite* a1 = make(1);
        Sprite* b1 = make(1);
        Sprite* c2 = make(2);
        Sprite* d0 = make(0);
        Sprite::sortByLayer();
        ASSERT_EQ(order(), (std::vector<Sprite*>{d0, a1, b1, c2})) << c.what;
        auto leave = [&](Sprite* s) {
            if (c.remove)
            {
                std::erase(mSprites, s);
                Sprite::remove(s);
            }
            else
                s->setLayer(7);
        };
        // b1 was the last of layer 1, so e1 has to be placed behind a1.
        leave(b1);
        Sprite* e1 = make(1);
        Sprite::sortByLayer();
        std::vector<Sprite*> expected{d0, a1, e1, c2};
        // A moved sprite is still listed, at the tail, as 7 is the highest layer here.
        if (!c.remove)
            expected.push_back(b1);
        EXPECT_EQ(order(), expected) << c.what;

        // With layer 1 emptied, a new one follows layer 0's last.
        leave(a1);
        leave(e1);
        Sprite* f1 = make(1);
        Sprite::sortByLayer();
        expected = {d0, f1, c2};
        // b1 reached layer 7 in the sort before, so it is unchanged now and stands ahead of a1 and
        // e1, which have just arrived.
        if (!c.remove)
            expected.insert(expected.end(), {b1, a1, e1});
        EXPECT_EQ(order(), expected) << c.what;
        releaseKept();
        // The next case expects exact lists, so nothing may be left over from this one.
        ASSERT_EQ(Sprite::_root(), nullptr);
    }
}

TEST_F(SpriteTest, SmallChangesAndHiddenSpritesLeaveTheBatchAlone)
{
    struct Case
    {
        const char* what;
        std::function<void(Sprite*)> change;
        bool hidden;
        // 1 when the change must leave the batches in need of a rebuild, 0 when it must not. The
        // position rows show the threshold: a move by 0.0005 is ignored, one by 0.001 counts. The
        // rows named "always" pass the value the sprite already has and still expect a mark.
        int marks;
    };
    const Case cases[] = {
        {"position by 0.0005", [](Sprite* s) { s->setPosition(Vec2(0.0005f, 0)); }, false, 0},
        {"position by 0.001", [](Sprite* s) { s->setPosition(Vec2(0, 0.001f)); }, false, 1},
        {"position on a hidden sprite", [](Sprite* s) { s->setPosition(Vec2(50, 50)); }, true, 0},
        {"size", [](Sprite* s) { s->setSize(Vec2(33, 16)); }, false, 1},
        {"scale by 0.0005", [](Sprite* s) { s->setScale(Vec2(1.0005f, 1)); }, false, 0},
        {"angle", [](Sprite* s) { s->setAngle(10); }, false, 1},
        {"alpha by 0.0005", [](Sprite* s) { s->setAlpha(0.9995f); }, false, 0},
        {"red", [](Sprite* s) { s->setColorR(0.5f); }, false, 1},
        {"alpha on a hidden sprite", [](Sprite* s) { s->setAlpha(0.5f); }, true, 0},
        {"rgba always", [](Sprite* s) { s->setColorRGBA(1, 1, 1, 1); }, false, 1},
        {"argb always", [](Sprite* s) { s->setColorARGB(0xFFFFFFFF); }, false, 1},
        {"material always", [this](Sprite* s) { s->setMaterial(mMaterial, false); }, false, 1},
        {"same layer", [](Sprite* s) { s->setLayer(0); }, false, 0},
        {"flag on a hidden sprite", [](Sprite* s) { s->addFlags(SPRITE_FLAG_FLIP_X); }, true, 0},
        {"flag already set", [](Sprite* s) { s->addFlags(SPRITE_FLAG_IS_MASK); }, false, 0},
        {"flag removed", [](Sprite* s) { s->removeFlags(SPRITE_FLAG_IS_MASK); }, false, 1},
        {"flag word unchanged", [](Sprite* s) { s->setFlags(SPRITE_FLAG_IS_MASK); }, false, 0},
    };
    for (const Case& c : cases)
    {
        Sprite* sprite = make(0);
        sprite->setSBatchingEnabled(true);
        ASSERT_NE(sprite->getBatchEntry(), nullptr) << c.what;
        // These rows need the flag in place beforehand. The text is compared through std::string
        // because == on two char pointers would compare addresses.
        if (c.what == std::string("flag already set") || c.what == std::string("flag removed") ||
            c.what == std::string("flag word unchanged"))
            sprite->addFlags(SPRITE_FLAG_IS_MASK);
        if (c.hidden)
            sprite->setVisible(false);
        // The setup above can mark the batches as well; rebuilding clears that, so the check after
        // c.change sees only the change itself.
        static_batching::rebuild();
        ASSERT_FALSE(static_batching::needsRebuild()) << c.what;
        c.change(sprite);
        EXPECT_EQ(static_batching::needsRebuild(), c.marks == 1) << c.what;
    }
}

TEST_F(SpriteTest, LayerChangesMoveTheEntryAndVisibilityChangesMark)
{
    Sprite* other = make(5);
    other->setSBatchingEnabled(true);
    Sprite* sprite = make(1);
    sprite->setLayer(2);
    EXPECT_EQ(static_batching::getNumEntries(), 1u);  // no entry, nothing to tell
    sprite->setSBatchingEnabled(true);
    EXPECT_EQ(static_batching::getNumEntries(), 2u);
    EXPECT_EQ(static_batching::firstEntry()->sprite, other);  // layers descend
    static_batching::rebuild();
    // Going from layer 2 to 6 takes the sprite past other at 5, so its entry must become the
    // first.
    sprite->setLayer(6);
    EXPECT_TRUE(static_batching::needsRebuild());
    EXPECT_EQ(static_batching::firstEntry()->sprite, sprite);
    EXPECT_EQ(static_batching::firstEntry()->next->sprite, other);
    static_batching::rebuild();
    // The sprite is already visible, so this must not mark; the next call really changes the
    // state.
    sprite->setVisible(true);
    EXPECT_FALSE(static_batching::needsRebuild());
    sprite->setVisible(false);
    EXPECT_TRUE(static_batching::needsRebuild());
    EXPECT_FALSE(sprite->isVisible());
    sprite->setShaderInfo(nullptr);  // not batchable any more
    EXPECT_EQ(sprite->getBatchEntry(), nullptr);
    EXPECT_EQ(static_batching::getNumEntries(), 1u);
    // Without shader info the request makes no entry, so only other's remains.
    sprite->setSBatchingEnabled(true);
    EXPECT_EQ(static_batching::getNumEntries(), 1u);
}

TEST_F(SpriteTest, ColourConvertsBetweenArgbAndComponents)
{
    Sprite* sprite = make(0);
    sprite->setColorARGB(0x80FF0000);
    EXPECT_FLOAT_EQ(sprite->getColorR(), 1);
    EXPECT_FLOAT_EQ(sprite->getColorG(), 0);
    EXPECT_FLOAT_EQ(sprite->getColorB(), 0);
    EXPECT_FLOAT_EQ(sprite->getAlpha(), 128.0f / 255.0f);
    sprite->setColorRGBA(1, 0.5f, 0, 1);
    // 0.5 * 255 is 127.5 and the byte drops the fraction, giving 0x7F.
    EXPECT_EQ(sprite->getColorARGB(), 0xFFFF7F00u);
    // An alpha of -1 is not clamped to 0 the way the green below is; alpha reads 1 afterwards.
    sprite->setColorRGBA(0.2f, 0.2f, 0.2f, -1);
    EXPECT_FLOAT_EQ(sprite->getAlpha(), 1);
    sprite->setColorRGBA(2, -1, 0, 1);  // out of range: clamped bytes
    EXPECT_EQ(sprite->getColorARGB(), 0xFFFF0000u);
    // A component that is not a number gives a 0 byte, the others theirs.
    const float nan = std::nanf("");
    const struct
    {
        float r, g, b, a;
        uint32_t argb;
    } notNumbers[] = {
        {nan, 1, 1, 1, 0xFF00FFFFu}, {1, nan, 1, 1, 0xFFFF00FFu},         {1, 1, nan, 1, 0xFFFFFF00u},
        {1, 1, 1, nan, 0x00FFFFFFu}, {-nan, 0.5f, nan, nan, 0x00007F00u},
    };
    for (const auto& c : notNumbers)
    {
        // The colour call gets a plain alpha of 1 and c.a goes through setAlpha, so both setters
        // meet values that are not numbers.
        sprite->setColorRGBA(c.r, c.g, c.b, 1);
        sprite->setAlpha(c.a);
        EXPECT_EQ(sprite->getColorARGB(), c.argb) << c.r << ' ' << c.g << ' ' << c.b << ' ' << c.a;
    }
}

// A material's frame in whole pixels, from any texture coordinates a script
// may set: reversed or not-a-number spans give 0, never a wrapped size.
TEST_F(SpriteTest, TheFrameSizeOfAnyTextureCoordinatesIsWholeAndNotNegative)
{
    const float nan = std::nanf("");
    // On the 64-texel texture 0.51 gives 32.64 and 1/3 gives 21.33, cut to 32 and 21. A span of 4
    // gives 256, so sizes are not limited to the texture's own.
    const struct
    {
        float u1, v1, u2, v2;
        Vec2 size;
    } cases[] = {
        {0, 0, 0.5f, 0.25f, Vec2(32, 16)}, {0, 0, 0.51f, 1.0f / 3, Vec2(32, 21)}, {0.5f, 0, 0, 0.25f, Vec2(0, 16)},
        {0, 1, 1, 0, Vec2(64, 0)},         {0, 0, nan, 0.25f, Vec2(0, 16)},       {0, 0, 4, 2, Vec2(256, 128)},
    };
    Material* material = Material::create(mTexture, "coords", nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.u1 << " " << c.v1 << " " << c.u2 << " " << c.v2);
        material->setTexCoords(c.u1, c.v1, c.u2, c.v2);
        const Vec2 size = Sprite::materialFrameSize(material);
        EXPECT_FLOAT_EQ(size.x, c.size.x);
        EXPECT_FLOAT_EQ(size.y, c.size.y);
    }
    material->release();
}

TEST_F(SpriteTest, ResizingToAMaterialKeepsTheCentre)
{
    Material* big = Material::create(mTexture, "big", nullptr);
    big->setTexCoords(0, 0, 20.0f / 64, 30.0f / 64);
    big->setOffset(2, 3);
    Sprite* sprite = make(0);
    sprite->setSize(Vec2(10, 10));
    sprite->setMaterial(big, true);
    // The centre of 10 x 10 at 0, 0 is 5, 5; a 20 x 30 sprite around it starts at 5 - 10 and 5 -
    // 15.
    EXPECT_FLOAT_EQ(sprite->getPosition().x, -5);
    EXPECT_FLOAT_EQ(sprite->getPosition().y, -10);
    EXPECT_FLOAT_EQ(sprite->getSize().x, 20);
    EXPECT_FLOAT_EQ(sprite->getSize().y, 30);
    EXPECT_FLOAT_EQ(sprite->getMaterialOffset().y, 3);

    Sprite* empty = make(0);
    // With a width of 0 the resize does not recentre: x stays 0, where centring would give -10.
    empty->setSize(Vec2(0, 10));
    EXPECT_TRUE(empty->setMaterialByName("big", true));
    EXPECT_FLOAT_EQ(empty->getPosition().x, 0);
    EXPECT_FLOAT_EQ(empty->getSize().y, 30);

    // The material already held stays alive.
    EXPECT_EQ(big->getRefCount(), 3);
    // The three references are the test's, sprite's and empty's. Setting the held material again
    // must leave the count alone; dropping the old one before taking the new one could destroy it
    // when the sprite holds the last reference.
    sprite->setMaterial(big, false);
    EXPECT_EQ(big->getRefCount(), 3);
    big->release();
    // The two sprites keep it alive once the test's own reference is gone. Both have left
    // mMaterial, which is back to the fixture's reference.
    EXPECT_EQ(Material::get("big"), big);
    EXPECT_EQ(mMaterial->getRefCount(), 1);
}

TEST_F(SpriteTest, MasksAreCheckedWithoutRefusal)
{
    // Owned by the shared pointer and not passed to keep, so the deleter is the one place that
    // removes this sprite.
    auto mask = std::shared_ptr<Sprite>(Sprite::create(mMaterial, 0), [](Sprite* s) { Sprite::remove(s); });
    Sprite* sprite = make(0);
    sprite->setMaskSprite(mask);
    // The missing flag is only reported; the mask is set all the same.
    EXPECT_EQ(mAsserts.countExpression("mask->hasFlag(SPRITE_FLAG_IS_MASK)"), 1);
    EXPECT_EQ(sprite->getMaskSprite(), mask);
    mask->addFlags(SPRITE_FLAG_IS_MASK);
    mAsserts.clear();
    mask->setMaskSprite(nullptr);
    // Passing null still reports when the sprite is itself a mask.
    EXPECT_EQ(mAsserts.countExpression("!this->hasFlag(SPRITE_FLAG_IS_MASK)"), 1);
    sprite->setSBatchingEnabled(true);
    sprite->setMaskSprite(mask);
    EXPECT_EQ(mAsserts.countExpression("!mBatchEntry"), 1);
    sprite->setMaskSprite(nullptr);
    // The sprite must have dropped its share, so that the mask is destroyed when this test ends,
    // before teardown releases the material.
    EXPECT_EQ(mask.use_count(), 1);
}

TEST_F(SpriteTest, DestructionReleasesPassesAndShutdownDestroysForgottenSprites)
{
    Sprite* sprite = make(0);
    Texture* target = Texture::createRT("pass_rt");
    auto* pass = new SpriteRenderPass;
    // The test does not release target itself: the pass takes over the creation reference and
    // gives it up when the sprite is destroyed, so find returns null below.
    pass->renderTarget = target;
    sprite->addRenderPass(pass);
    Sprite::remove(sprite);
    mSprites.clear();
    EXPECT_EQ(Texture::find("pass_rt"), nullptr);

    // Made without keep, so that shutdown finds two live sprites.
    Sprite::create(mMaterial, 1);
    Sprite::create(mMaterial, 2);
    Sprite::shutdown();
    // Stops the test when nothing was reported, since back() below needs at least one report.
    ASSERT_EQ(mAsserts.countExpression("Forgotten sprites found!"), 1);
    EXPECT_EQ(mAsserts.reports().back().info, "count: 2");
    EXPECT_EQ(Sprite::_root(), nullptr);
    EXPECT_EQ(Sprite::getNumObtained(), 0);
    EXPECT_EQ(mMaterial->getRefCount(), 1);
    // Undoes the shutdown before teardown runs.
    Sprite::init();
}
}  // namespace
