#include "ui/elems/props/UIPSlider.h"

#include "graphics/2d/Material.h"
#include "graphics/2d/SSI/SpriteShaderInfo.h"
#include "graphics/2d/Sprite.h"
#include "ui/elems/props/UIPTestSupport.h"

#include <string>
#include <vector>

using ui_prop_test::touch;
using Strings = std::vector<std::string>;

namespace
{
// A 200 x 20 slider at (10, 10) with a 20 x 20 thumb (30 x 30 while held)
// and fills of 16 x 8 textures.
class UIPSliderTest : public ui_prop_test::PropTest
{
protected:
    void SetUp() override
    {
        PropTest::SetUp();
        // A screen wide enough for the slider.
        mElem = element("slider", mPage, 10, Vec2(10, 10), Vec2(200, 20));
        mSlider = mElem->getOrCreateProp<UIPSlider>();
        // Textures are stored with power-of-two sides: the thumbs are frames of 32 x 32 ones.
        mThumb = named("thumb", 0xffffffffu, 32, 32);
        mThumb->setTexCoords(0, 0, 0.625f, 0.625f);
        mHeldThumb = named("thumb_held", 0xff00ff00u, 32, 32);
        mHeldThumb->setTexCoords(0, 0, 0.9375f, 0.9375f);
        mFill1 = named("fill1", 0xff0000ffu, 16, 8);
        mFill2 = named("fill2", 0xffff0000u, 16, 8);
        mFill1->setTexCoords(0.25f, 0, 0.75f, 1);  // a frame of half the texture: 8 x 8
        mSlider->setup(UIPSlider::sltHorizontal, mThumb, mHeldThumb, mFill1, mFill2, false);
    }

    bool press(Vec2 at) { return input(touch(InputEvent::itBegan, at)); }

    UIElement* mElem = nullptr;
    UIPSlider* mSlider = nullptr;
    Material* mThumb = nullptr;
    Material* mHeldThumb = nullptr;
    Material* mFill1 = nullptr;
    Material* mFill2 = nullptr;
};

TEST_F(UIPSliderTest, ThePositionIsAWholePercentageOfTheThumbsTravel)
{
    struct Case
    {
        float a;
        int32_t position;
    };
    // The thumb's centre travels from 10 to 190.
    const Case cases[] = {{10, 0}, {190, 100}, {100, 50}, {5, 0}, {250, 100}, {-40, 0}, {27.9f, 9}, {11.7f, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.a);
        mSlider->setSliderPosition(c.a);
        EXPECT_EQ(mSlider->getSliderPercent(), c.position);
    }
    mSlider->setSliderPosition(100);
    EXPECT_FALSE(mSlider->setSliderPosition(100.5f));  // the same position: no change
    EXPECT_EQ(mSlider->getSliderPosition(), 100);
    EXPECT_TRUE(mSlider->setSliderPosition(190));
    EXPECT_EQ(mSlider->getSliderPosition(), 190);

    // setSliderPercent goes through setSliderPosition and does nothing for the current value.
    mSlider->setSliderPercent(50);
    EXPECT_EQ(mSlider->getSliderPercent(), 50);
    EXPECT_EQ(mSlider->getSliderPosition(), 100);
    mSlider->setSliderPercent(0);
    EXPECT_EQ(mSlider->getSliderPosition(), 10);

    // A vertical slider measures along y.
    UIElement* column = element("column", mPage, 0, Vec2(0, 0), Vec2(20, 120));
    UIPSlider* vertical = column->getOrCreateProp<UIPSlider>();
    vertical->setup(UIPSlider::sltVertical, mThumb, nullptr, nullptr, nullptr, false);
    EXPECT_TRUE(vertical->setSliderPosition(60));
    EXPECT_EQ(vertical->getSliderPercent(), 50);
    EXPECT_EQ(vertical->getThumbSprite()->getPosition(), Vec2(0, 50));

    // No thumb: the whole length is the travel. A thumb as long as the
    // slider leaves none: the position stays 0.
    UIElement* bare = element("bare", mPage, 0, Vec2(0, 0), Vec2(50, 20));
    UIPSlider* plain = bare->getOrCreateProp<UIPSlider>();
    EXPECT_TRUE(plain->setSliderPosition(25));
    EXPECT_EQ(plain->getSliderPercent(), 50);
    bare->setSize(Vec2(20, 20));
    plain->setup(UIPSlider::sltHorizontal, mThumb, nullptr, nullptr, nullptr, false);
    EXPECT_TRUE(plain->setSliderPosition(15));
    EXPECT_EQ(plain->getSliderPercent(), 0);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UIPSliderTest, TheThumbAndTheFillsAreLaidOutAndTheFillsCropTheirOwnMaterialCopies)
{
    Sprite* thumb = mSlider->getThumbSprite();
    Sprite* first = mSlider->getFirstFillSprite();
    Sprite* second = mSlider->getSecondFillSprite();
    ASSERT_NE(thumb, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Thumb above the fills from the start.
    EXPECT_EQ(thumb->getLayer(), 12);
    EXPECT_EQ(first->getLayer(), 11);
    EXPECT_EQ(second->getLayer(), 11);
    EXPECT_NE(first->getMaterial(), mFill1);
    EXPECT_NE(second->getMaterial(), mFill2);
    EXPECT_EQ(first->getMaterial()->getTexture(), mFill1->getTexture());

    mSlider->setSliderPosition(55);  // 25 %: the thumb centre at 10 + 45 = 55
    EXPECT_EQ(mSlider->getSliderPercent(), 25);
    EXPECT_EQ(thumb->getPosition(), Vec2(10 + 45, 10));
    EXPECT_EQ(first->getPosition(), Vec2(10, 16));  // 8 high, centred in 20
    EXPECT_EQ(first->getSize(), Vec2(55, 8));
    EXPECT_EQ(second->getPosition(), Vec2(65, 16));
    EXPECT_EQ(second->getSize(), Vec2(145, 8));
    // The first fill shows 25 % of its frame from the left, the second 75 % up to its right.
    EXPECT_FLOAT_EQ(first->getMaterial()->getUMin(), 0.25f);
    EXPECT_FLOAT_EQ(first->getMaterial()->getUMax(), 0.25f + 0.25f * 0.5f);
    EXPECT_FLOAT_EQ(second->getMaterial()->getUMin(), 1 - 0.75f);
    EXPECT_FLOAT_EQ(second->getMaterial()->getUMax(), 1.0f);
    // The originals are untouched.
    EXPECT_FLOAT_EQ(mFill1->getUMax(), 0.75f);
    EXPECT_FLOAT_EQ(mFill2->getUMin(), 0.0f);

    // Moves, layer changes, rescaling and the element's state reach the sprites.
    mElem->setPosition(Vec2(0, 0), true);
    EXPECT_EQ(thumb->getPosition(), Vec2(45, 0));
    mElem->setLayer(20);
    EXPECT_EQ(thumb->getLayer(), 22);
    EXPECT_EQ(first->getLayer(), 21);
    mElem->setScaledSize(Vec2(400, 40), false);
    EXPECT_EQ(thumb->getSize(), Vec2(40, 40));
    EXPECT_EQ(first->getSize(), Vec2(int(0.25f * 360 + 20), 16));
    mElem->setAlpha(0.5f, false);
    mElem->setVisible(false);
    for (Sprite* s : {thumb, first, second})
    {
        EXPECT_FLOAT_EQ(s->getAlpha(), 0.5f);
        EXPECT_FALSE(s->isVisible());
    }

    mElem->adjustColor(0.5f, 0.25f, 0.1f, false);
    for (Sprite* s : {thumb, first, second})
        EXPECT_EQ(s->getShaderInfo()->getKind(), SpriteShaderInfo::kColorMatrix);

    // The nearest flag goes on the fills.
    mSlider->setup(UIPSlider::sltHorizontal, mThumb, mHeldThumb, mFill1, nullptr, true);
    EXPECT_TRUE(mSlider->getFirstFillSprite()->hasFlag(SPRITE_FLAG_NEAREST));
    EXPECT_EQ(mSlider->getSecondFillSprite(), nullptr);
}

TEST_F(UIPSliderTest, ATouchInsideTakesTheThumbAndReportsPressChangeAndRelease)
{
    EXPECT_FALSE(press(Vec2(5, 15)));  // outside
    EXPECT_FALSE(mSlider->isHeld());
    EXPECT_EQ(events(), Strings{});

    EXPECT_TRUE(press(Vec2(110, 15)));
    EXPECT_EQ(events(), (Strings{"slider 6/1(0)", "slider 6/3(50)"}));
    EXPECT_TRUE(mSlider->isHeld());
    EXPECT_EQ(mSlider->getThumbSprite()->getMaterial(), mHeldThumb);
    EXPECT_EQ(mSlider->getThumbSprite()->getSize(), Vec2(30, 30));
    EXPECT_FALSE(press(Vec2(120, 15)));  // already held

    // A move of the holding touch, also outside the element.
    EXPECT_TRUE(input(touch(InputEvent::itMoved, Vec2(300, 40), Vec2(110, 15))));
    EXPECT_EQ(events(), (Strings{"slider 6/3(100)"}));
    EXPECT_TRUE(input(touch(InputEvent::itMoved, Vec2(301, 40), Vec2(300.5f, 40))));  // no change
    EXPECT_EQ(events(), Strings{});
    // Another touch far from it and outside is not the holding one.
    EXPECT_FALSE(input(touch(InputEvent::itMoved, Vec2(300, 60), Vec2(250, 60))));

    // The end: the position from the touch, then released; reported as not handled.
    // The normal thumb is back before the position is taken: (55 - 10) / 180.
    EXPECT_FALSE(input(touch(InputEvent::itEnded, Vec2(65, 15), Vec2(301, 40))));
    EXPECT_EQ(events(), (Strings{"slider 6/3(25)", "slider 6/2(0)"}));
    EXPECT_FALSE(mSlider->isHeld());
    EXPECT_EQ(mSlider->getThumbSprite()->getMaterial(), mThumb);
    EXPECT_EQ(mSlider->getThumbSprite()->getSize(), Vec2(20, 20));
    EXPECT_FALSE(input(touch(InputEvent::itEnded, Vec2(60, 15))));
    EXPECT_EQ(events(), Strings{});

    // A press at the current position sends no change; the held thumb is
    // 30 long: (58 - 15) / 170 is 25 %.
    press(Vec2(68, 15));
    EXPECT_EQ(mSlider->getSliderPercent(), 25);
    EXPECT_EQ(events(), (Strings{"slider 6/1(0)"}));
    // Other event types are not taken.
    EXPECT_FALSE(input(ui_prop_test::wheel(Vec2(55, 15), Vec2(0, 3))));
    EXPECT_FALSE(mSlider->handleInput(touch(InputEvent::itPointerOver, Vec2(55, 15))));
}

TEST_F(UIPSliderTest, AnElementRemovedDuringTheChangeStopsTheSliderAndTheEndIsTaken)
{
    press(Vec2(110, 15));
    events();
    mRecorder.onEvent = [](UIElement* source, int, int event) {
        if (event == UIPSlider::evPositionChanged)
            source->remove();
    };
    EXPECT_TRUE(mSlider->handleInput(touch(InputEvent::itEnded, Vec2(30, 15), Vec2(110, 15))));
    EXPECT_EQ(events(), (Strings{"slider 6/3(5)"}));
    EXPECT_EQ(mSlider->getOwner(), nullptr);
    EXPECT_EQ(mSlider->getThumbSprite(), nullptr);

    // Removed on the pressed event: nothing more.
    UIElement* other = element("other", mPage, 0, Vec2(0, 0), Vec2(100, 20));
    UIPSlider* slider = other->getOrCreateProp<UIPSlider>();
    mRecorder.onEvent = [](UIElement* source, int, int) { source->remove(); };
    EXPECT_TRUE(slider->handleInput(touch(InputEvent::itBegan, Vec2(80, 10))));
    EXPECT_EQ(events(), (Strings{"other 6/1(0)"}));
    EXPECT_EQ(slider->getSliderPercent(), 0);
}

TEST_F(UIPSliderTest, DisablingWhileHeldSendsReleased)
{
    press(Vec2(110, 15));
    events();
    mElem->setDisabled(true, false);
    EXPECT_EQ(events(), (Strings{"slider 6/2(0)"}));
    EXPECT_FALSE(mSlider->isHeld());
    EXPECT_EQ(mSlider->getThumbSprite()->getMaterial(), mThumb);
    mElem->setDisabled(false, false);
    mElem->setDisabled(true, false);
    EXPECT_EQ(events(), Strings{});
}

TEST_F(UIPSliderTest, SetupWithAnUnknownTypeIsReportedAndChangesNothing)
{
    mSlider->setSliderPosition(100);
    Sprite* thumb = mSlider->getThumbSprite();
    Sprite* first = mSlider->getFirstFillSprite();
    mSlider->setup(2, mHeldThumb, nullptr, nullptr, nullptr, true);
    EXPECT_EQ(mAsserts.countExpression("sliderType < numSliderTypes"), 1);
    EXPECT_EQ(mSlider->getSliderType(), UIPSlider::sltHorizontal);
    EXPECT_EQ(mSlider->getThumbSprite(), thumb);
    EXPECT_EQ(thumb->getMaterial(), mThumb);
    EXPECT_EQ(mSlider->getFirstFillSprite(), first);
    EXPECT_NE(mSlider->getSecondFillSprite(), nullptr);
    EXPECT_EQ(mSlider->getSliderPercent(), 50);

    // A new set-up replaces every sprite; the removal of the element frees them all.
    const int32_t before = Sprite::getNumObtained();
    mSlider->setup(UIPSlider::sltHorizontal, mThumb, nullptr, mFill1, nullptr, false);
    EXPECT_EQ(Sprite::getNumObtained(), before - 1);
    const uint32_t materials = Material::getNumMaterials();
    mElem->remove();
    EXPECT_EQ(Sprite::getNumObtained(), before - 3);
    EXPECT_EQ(Material::getNumMaterials(), materials - 1);  // the fill's copy went with its sprite
}

}  // namespace
