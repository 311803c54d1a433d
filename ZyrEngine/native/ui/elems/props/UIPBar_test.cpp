/*
 * Checks how a progress bar lays out, cuts and recolours its three parts, mostly on a 200 by 12
 * element at (10, 20). Each test calls setup, changes the progress or the element, then reads the
 * part sprites back through getPartSprite. The expected numbers follow from one rule: a part's
 * length over the bar's length is its share, and the progress fills the shares in order from the
 * start cap. Bad arguments are checked through the recorded asserts, and lifetimes through the
 * count of sprites obtained.
 */
#include "ui/elems/props/UIPBar.h"

#include "graphics/2d/Material.h"
#include "graphics/2d/SSI/SpriteShaderInfo.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Texture.h"
#include "ui/elems/UIPropTestFixture.h"
#include "ui/elems/props/UIPMask.h"

#include <gtest/gtest.h>

namespace
{
// Builds the element, its bar property and three named materials for each test; the bar has no
// parts until a test calls setup. The caps are 10 long, which gives each a share of 10 / 200 =
// 0.05.
class UIPBarTest : public UIPropFrameTest
{
protected:
    void SetUp() override
    {
        UIPropFrameTest::SetUp();
        mElem = element("bar", mRoot, 2, Vec2(10, 20), Vec2(200, 12));
        mBar = mElem->getOrCreateProp<UIPBar>();
        mBody = named("bar_body", 64, 16);
        mStartCap = named("bar_start", 10, 12);
        mEndCap = named("bar_end", 10, 12);
    }

    Material* named(const char* name, uint32_t width, uint32_t height)
    {
        Texture* texture = keep(Texture::create(Texture::fmt8888, width, height, 0xffffffffu, nullptr));
        Material* material = keep(Material::create(texture, name, nullptr));
        // Textures may be padded to powers of two: the frame is the corner of the given size.
        mU2 = float(width) / float(texture->getWidth());
        mV2 = float(height) / float(texture->getHeight());
        material->setTexCoords(0, 0, mU2, mV2);
        return material;
    }

    Sprite* part(int32_t index) const { return mBar->getPartSprite(index); }

    UIElement* mElem = nullptr;
    UIPBar* mBar = nullptr;
    Material* mBody = nullptr;
    Material* mStartCap = nullptr;
    Material* mEndCap = nullptr;
    float mU2 = 1;  // the texture extent of the last material made
    float mV2 = 1;
};

TEST_F(UIPBarTest, TheMainPartAloneIsCutNotSqueezed)
{
    mBar->setup(mBody, nullptr, nullptr, UIPBar::dLeftToRight, false, 0);
    Sprite* main = part(UIPBar::pMain);
    ASSERT_NE(main, nullptr);
    EXPECT_NE(main->getMaterial(), mBody);  // its own copy
    // Progress starts at 0, so the part exists with its full thickness but no length.
    EXPECT_EQ(main->getSize(), Vec2(0, 12));
    mBar->setProgress(50);
    EXPECT_EQ(main->getPosition(), Vec2(10, 20));
    EXPECT_EQ(main->getSize(), Vec2(100, 12));
    EXPECT_FLOAT_EQ(main->getMaterial()->getUMin(), 0.0f);
    // Half of 200 leaves 100 units, and u ends at 0.5 as well, so the visible half is drawn at its
    // normal scale.
    EXPECT_FLOAT_EQ(main->getMaterial()->getUMax(), 0.5f);
    // The shared material is untouched.
    EXPECT_FLOAT_EQ(mBody->getUMax(), 1.0f);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UIPBarTest, CapsTakeTheirShareOfTheLength)
{
    mBar->setup(mBody, mStartCap, mEndCap, UIPBar::dLeftToRight, true, 0);
    EXPECT_FLOAT_EQ(mBar->getPartShare(UIPBar::pStartCap), 0.05f);
    // The body gets what the caps leave: 1 - 0.05 - 0.05 = 0.9, or 180 of the 200 units.
    EXPECT_FLOAT_EQ(mBar->getPartShare(UIPBar::pMain), 0.9f);
    mBar->setProgress(100);
    EXPECT_EQ(part(UIPBar::pStartCap)->getPosition(), Vec2(10, 20));
    EXPECT_EQ(part(UIPBar::pMain)->getPosition(), Vec2(20, 20));
    EXPECT_EQ(part(UIPBar::pMain)->getSize(), Vec2(180, 12));
    EXPECT_EQ(part(UIPBar::pEndCap)->getPosition(), Vec2(200, 20));
    EXPECT_TRUE(part(UIPBar::pMain)->hasFlag(SPRITE_FLAG_NEAREST));
    EXPECT_EQ(mBar->getRealSize(), Vec2(200, 12));

    mBar->setProgress(5);  // the start cap only, whole
    EXPECT_NEAR(part(UIPBar::pStartCap)->getSize().x, 10.0f, 1e-3f);
    EXPECT_FLOAT_EQ(part(UIPBar::pMain)->getSize().x, 0.0f);
    EXPECT_FLOAT_EQ(part(UIPBar::pEndCap)->getSize().x, 0.0f);

    mBar->setProgress(50);
    // The fill past the start cap, measured in body lengths: (0.5 - 0.05) / 0.9 = 0.5, so 90 units
    // of the body show and the real length is 10 + 90 = 100.
    const float d = (0.5f - 0.05f) / 0.9f;
    EXPECT_NEAR(part(UIPBar::pMain)->getSize().x, d * 180, 1e-3f);
    EXPECT_NEAR(part(UIPBar::pMain)->getMaterial()->getUMax(), d, 1e-5f);
    EXPECT_NEAR(mBar->getRealSize().x, 10 + d * 180, 1e-3f);
}

// Where each part lands at full progress, and which end a half-full bar cuts.
struct DirectionCase
{
    int32_t direction;
    // The caps swap ends for the reversed directions: right to left puts the start cap at x = 200
    // and the end cap at x = 10.
    Vec2 start, main, end;  // positions at 100
    Vec2 mainSize;
    // A bar that fills towards smaller coordinates keeps its far edge fixed, so the body's
    // position moves: right to left gives 20 + 90 = 110.
    Vec2 halfMainPosition;  // at 50
    float halfMainU1, halfMainU2, halfMainV1, halfMainV2;
};

TEST_F(UIPBarTest, TheFourDirectionsPlaceAndCutTheParts)
{
    // The element is 200 x 12 at (10, 20); for the vertical cases 12 x 200.
    const DirectionCase cases[] = {
        {UIPBar::dLeftToRight, {10, 20}, {20, 20}, {200, 20}, {180, 12}, {20, 20}, 0, 0.5f, 0, 1},
        {UIPBar::dRightToLeft, {200, 20}, {20, 20}, {10, 20}, {180, 12}, {110, 20}, 0.5f, 1, 0, 1},
        {UIPBar::dBottomToTop, {10, 210}, {10, 30}, {10, 20}, {12, 180}, {10, 120}, 0, 1, 0.5f, 1},
        {UIPBar::dTopToBottom, {10, 20}, {10, 30}, {10, 210}, {12, 180}, {10, 30}, 0, 1, 0, 0.5f},
    };
    // The same lengths turned upright: the caps are 10 high, so their share of 200 stays 0.05.
    Material* vBody = named("vbody", 16, 64);
    Material* vCap = named("vcap", 12, 10);
    for (const DirectionCase& c : cases)
    {
        SCOPED_TRACE(c.direction);
        const bool vertical = c.direction >= UIPBar::dBottomToTop;
        mElem->setSize(vertical ? Vec2(12, 200) : Vec2(200, 12));
        // Set before setup so that the new parts are laid out full at once; the previous case left
        // the bar at 50.
        mBar->setProgress(100);
        if (vertical)
            mBar->setup(vBody, vCap, vCap, c.direction, false, 0);
        else
            mBar->setup(mBody, mStartCap, mEndCap, c.direction, false, 0);
        EXPECT_EQ(part(UIPBar::pStartCap)->getPosition(), c.start);
        EXPECT_EQ(part(UIPBar::pMain)->getPosition(), c.main);
        EXPECT_EQ(part(UIPBar::pEndCap)->getPosition(), c.end);
        EXPECT_EQ(part(UIPBar::pMain)->getSize(), c.mainSize);

        // Half of the bar: the start cap (0.05) and exactly half of the body.
        const float mainShare = mBar->getPartShare(UIPBar::pMain);
        // With a body share of 0.9 this is 5 + 45 = 50.
        mBar->setProgress(0.05f * 100 + mainShare * 50);
        // Fetched after setup, since setup replaces the sprites and a pointer kept from the
        // previous case would be stale.
        Sprite* main = part(UIPBar::pMain);
        EXPECT_NEAR(main->getPosition().x, c.halfMainPosition.x, 1e-3f);
        EXPECT_NEAR(main->getPosition().y, c.halfMainPosition.y, 1e-3f);
        EXPECT_NEAR(vertical ? main->getSize().y : main->getSize().x, 90.0f, 1e-3f);
        const Material* m = main->getMaterial();
        EXPECT_NEAR(m->getUMin(), c.halfMainU1, 1e-5f);
        EXPECT_NEAR(m->getUMax(), c.halfMainU2, 1e-5f);
        EXPECT_NEAR(m->getVMin(), c.halfMainV1, 1e-5f);
        EXPECT_NEAR(m->getVMax(), c.halfMainV2, 1e-5f);
    }
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UIPBarTest, StepsRoundTheFillDown)
{
    mBar->setup(mBody, nullptr, nullptr, UIPBar::dLeftToRight, false, 0.25f);
    mBar->setProgress(74);
    // 0.74 holds two whole steps of 0.25, so half of the 200 units show.
    EXPECT_FLOAT_EQ(part(UIPBar::pMain)->getSize().x, 100.0f);
    mBar->setProgress(75);
    EXPECT_FLOAT_EQ(part(UIPBar::pMain)->getSize().x, 150.0f);
    mBar->setProgress(24.95f);  // within the 0.001 allowance
    // 0.2495 plus 0.001 reaches 0.25, so the first step counts as filled.
    EXPECT_FLOAT_EQ(part(UIPBar::pMain)->getSize().x, 50.0f);
}

TEST_F(UIPBarTest, ProgressIsClampedAndTinyChangesIgnored)
{
    mBar->setup(mBody, nullptr, nullptr, UIPBar::dLeftToRight, false, 0);
    mBar->setProgress(150);
    EXPECT_FLOAT_EQ(mBar->getProgress(), 100.0f);
    mBar->setProgress(-3);
    EXPECT_FLOAT_EQ(mBar->getProgress(), 0.0f);
    mBar->setProgress(40);
    mBar->setProgress(40.0005f);
    EXPECT_FLOAT_EQ(mBar->getProgress(), 40.0f);
    EXPECT_FLOAT_EQ(part(UIPBar::pMain)->getSize().x, 80.0f);
    // The layout keeps the progress across a resize.
    mElem->setSize(Vec2(100, 12));
    EXPECT_FLOAT_EQ(part(UIPBar::pMain)->getSize().x, 40.0f);
    mElem->setScaledSize(Vec2(50, 6), false);
    // Scaling by 0.5 halves the filled length from 40 to 20 and the thickness from 12 to 6.
    EXPECT_NEAR(part(UIPBar::pMain)->getSize().x, 20.0f, 1e-4f);
    EXPECT_FLOAT_EQ(part(UIPBar::pMain)->getSize().y, 6.0f);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UIPBarTest, BadSetupsAreReported)
{
    mBar->setup(mBody, nullptr, nullptr, UIPBar::dRightToLeft, false, 0);
    mBar->setup(mBody, nullptr, nullptr, 5, false, 0);
    EXPECT_EQ(mAsserts.countExpression("direction < numDirections"), 1);
    // The rejected 5 leaves the earlier direction in force.
    EXPECT_EQ(mBar->getDirection(), UIPBar::dRightToLeft);

    // The missing body and the step above 1 are both reported, yet setup goes on and still makes
    // the start cap.
    mBar->setup(nullptr, mStartCap, nullptr, UIPBar::dLeftToRight, false, 1.5f);
    EXPECT_EQ(mAsserts.countExpression("main"), 1);
    EXPECT_EQ(mAsserts.countExpression("step >= 0 && step <= 1.f"), 1);
    EXPECT_EQ(part(UIPBar::pMain), nullptr);
    EXPECT_NE(part(UIPBar::pStartCap), nullptr);

    // Without a direction nothing is placed and the real size is empty.
    UIElement* other = element("other", mRoot, 0, Vec2(0, 0), Vec2(50, 5));
    UIPBar* fresh = other->getOrCreateProp<UIPBar>();
    // 4 equals numDirections, so it is refused too and the bar keeps its initial lack of a
    // direction.
    fresh->setup(mBody, nullptr, nullptr, 4, false, 0);
    EXPECT_EQ(fresh->getRealSize(), Vec2());
}

TEST_F(UIPBarTest, ScriptSetupColourAdditiveAndElementState)
{
    const int32_t before = Sprite::getNumObtained();
    mBar->setup("bar_body", "bar_start", "bar_end", UIPBar::dLeftToRight, 0);
    EXPECT_EQ(Sprite::getNumObtained(), before + 3);
    for (int32_t i = 0; i < UIPBar::numParts; ++i)
        EXPECT_TRUE(part(i)->hasFlag(SPRITE_FLAG_NEAREST));
    // Set before the colour, so the checks below show that the 0xff alpha passed to setColor gives
    // way to the element's 0.25.
    mElem->setAlpha(0.25f, false);
    mBar->setColor(0xff00ff00u);
    mBar->setAddEffect(true);
    mElem->setLayer(9);
    mElem->setHidden(true, 1);
    for (int32_t i = 0; i < UIPBar::numParts; ++i)
    {
        EXPECT_FLOAT_EQ(part(i)->getColorG(), 1.0f);
        EXPECT_FLOAT_EQ(part(i)->getColorR(), 0.0f);
        EXPECT_FLOAT_EQ(part(i)->getAlpha(), 0.25f);
        EXPECT_TRUE(part(i)->hasFlag(SPRITE_FLAG_ADDITIVE));
        EXPECT_EQ(part(i)->getLayer(), 9);
        EXPECT_FALSE(part(i)->isVisible());
    }
    mElem->adjustColor(0.5f, 0.0f, 0.0f, false);
    EXPECT_EQ(part(UIPBar::pEndCap)->getShaderInfo()->getKind(), SpriteShaderInfo::kColorMatrix);
    // A second setup frees the first parts; removal frees the rest.
    mBar->setup(mBody, nullptr, nullptr, UIPBar::dLeftToRight, false, 0);
    EXPECT_EQ(Sprite::getNumObtained(), before + 1);
    mElem->remove();
    EXPECT_EQ(Sprite::getNumObtained(), before);
}
TEST_F(UIPBarTest, PartsTakeTheElementsMask)
{
    UIElement* window = element("window", mRoot, 1, Vec2(0, 0), Vec2(30, 30));
    UIPMask* mask = window->getOrCreateProp<UIPMask>();
    mask->setMaskSprite(Sprite::create(solid(0xffffffffu), 0));
    mBar->setup(mBody, mStartCap, mEndCap, UIPBar::dLeftToRight, false, 0);
    // The mask arrives here after the parts exist, while the setup below must hand it to a part
    // made later.
    mElem->setMaskElement(window, false);
    for (int32_t i = 0; i < UIPBar::numParts; ++i)
        EXPECT_EQ(part(i)->getMaskSprite(), mask->getMaskSprite());
    mBar->setup(mBody, nullptr, nullptr, UIPBar::dLeftToRight, false, 0);
    EXPECT_EQ(part(UIPBar::pMain)->getMaskSprite(), mask->getMaskSprite());
}
}  // namespace
