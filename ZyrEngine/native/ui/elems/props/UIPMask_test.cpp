/*
 * Exercises the mask prop from both ends: its list of dependents, called directly and through
 * setMaskElement, and its sprite, which has to follow the element and reach the image sprites of
 * the masked elements. Sprite counts show when a replaced mask is destroyed, and a rendered frame
 * shows the clipping itself. The fixture's assert capture doubles as a check that ordinary use
 * reports nothing.
 */
#include "ui/elems/props/UIPMask.h"

#include "ui/elems/UIPropTestFixture.h"
#include "ui/elems/props/UIPImage.h"
#include "testing/TestPaths.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class UIPMaskTest : public UIPropFrameTest
{
protected:
    void SetUp() override
    {
        UIPropFrameTest::SetUp();
        // Covers x 16..48 and y 8..40, on layer 3; the sprite and pixel checks below rest on these
        // numbers.
        mMaskElem = element("window", mRoot, 3, Vec2(16, 8), Vec2(32, 32));
        mMask = mMaskElem->getOrCreateProp<UIPMask>();
    }

    // A white sprite for the mask prop to take.
    Sprite* maskSprite() { return Sprite::create(solid(0xffffffffu), 0); }

    UIElement* mMaskElem = nullptr;
    UIPMask* mMask = nullptr;
};

TEST_F(UIPMaskTest, ElementsAddedTwiceOrRemovedWhenAbsentAreReported)
{
    UIElement* a = element("a", mRoot, 0, Vec2(), Vec2(1, 1));
    UIElement* b = element("b", mRoot, 0, Vec2(), Vec2(1, 1));
    UIElement* c = element("c", mRoot, 0, Vec2(), Vec2(1, 1));
    // Called straight on the prop, without setMaskElement, to reach the checks for wrong use.
    mMask->addDependedElement(a);
    mMask->addDependedElement(a);
    // The count is looked up by the text of the checked expression, so renaming a variable in that
    // condition breaks this line.
    EXPECT_EQ(mAsserts.countExpression("it == mDependedElement.end()"), 1);
    mMask->addDependedElement(b);
    mMask->addDependedElement(c);
    mMask->removeDependedElement(b);
    EXPECT_EQ(mMask->getDependedElements(), (std::vector<UIElement*>{a, c}));
    mMask->removeDependedElement(b);
    EXPECT_EQ(mAsserts.countExpression("it != mDependedElement.end()"), 1);
    mMask->addDependedElement(nullptr);
    mMask->removeDependedElement(nullptr);
    // One report from each of the two methods, and the list stays as it was.
    EXPECT_EQ(mAsserts.countExpression("elem"), 2);
    EXPECT_EQ(mMask->getDependedElements(), (std::vector<UIElement*>{a, c}));
    // The elements never named the mask themselves, so their entries are taken out by hand.
    mMask->removeDependedElement(a);
    mMask->removeDependedElement(c);
}

TEST_F(UIPMaskTest, MaskedElementsRegisterAndRemovingTheMaskElementClearsEveryOne)
{
    UIElement* panel = element("panel", mRoot, 5, Vec2(), Vec2(64, 48));
    UIElement* child = element("child", panel, 0, Vec2(), Vec2(8, 8));
    UIElement* other = element("other", mRoot, 5, Vec2(), Vec2(8, 8));
    // With true the child is masked along with its panel, and it registers after the panel; other
    // asks for itself alone.
    panel->setMaskElement(mMaskElem, true);
    other->setMaskElement(mMaskElem, false);
    EXPECT_EQ(mMask->getDependedElements(), (std::vector<UIElement*>{panel, child, other}));

    other->remove();  // a masked element that goes leaves the list
    EXPECT_EQ(mMask->getDependedElements(), (std::vector<UIElement*>{panel, child}));
    child->setMaskElement(nullptr, false);
    EXPECT_EQ(mMask->getDependedElements(), (std::vector<UIElement*>{panel}));
    // Back in the list, so removing the mask element has two entries to clear, a parent and its
    // child.
    child->setMaskElement(mMaskElem, false);

    mMaskElem->remove();
    EXPECT_EQ(panel->getMaskElement(), nullptr);
    EXPECT_EQ(child->getMaskElement(), nullptr);
    EXPECT_TRUE(mMask->getDependedElements().empty());
    // Had release and setMaskElement both tried to take out the same entry, the second removal
    // would have been reported here.
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UIPMaskTest, TheMaskSpriteFollowsItsElementAndReachesTheMaskedSprites)
{
    // Masked before the mask sprite exists, so its image can only get the sprite later through
    // onMaskChanged.
    UIElement* early = element("early", mRoot, 5, Vec2(), Vec2(64, 48));
    UIPImage* earlyImage = early->getOrCreateProp<UIPImage>();
    earlyImage->setMaterial(solid(0xff0000ffu), false);
    early->setMaskElement(mMaskElem, false);
    EXPECT_EQ(earlyImage->getImageSprite()->getMaskSprite(), nullptr);  // no mask sprite yet

    // The sprite is created on layer 0 and takes position, size and layer from the element as it
    // is handed over.
    mMask->setMaskSprite(maskSprite());
    const std::shared_ptr<Sprite>& mask = mMask->getMaskSprite();
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(mask->hasFlag(SPRITE_FLAG_IS_MASK | SPRITE_FLAG_SCREEN_SPACE));
    EXPECT_TRUE(mask->isKeptByOwner());  // no script may destroy it under the mask
    // No batch entry, as the mask is kept out of static batching.
    EXPECT_EQ(mask->getBatchEntry(), nullptr);
    EXPECT_EQ(mask->getPosition(), Vec2(16, 8));
    EXPECT_EQ(mask->getSize(), Vec2(32, 32));
    EXPECT_EQ(mask->getLayer(), 3);
    EXPECT_EQ(earlyImage->getImageSprite()->getMaskSprite(), mask);

    // An image made later takes it from the start.
    UIElement* late = element("late", mRoot, 5, Vec2(), Vec2(8, 8));
    late->setMaskElement(mMaskElem, false);
    UIPImage* lateImage = late->getOrCreateProp<UIPImage>();
    lateImage->setMaterial(solid(0xff00ff00u), false);
    EXPECT_EQ(lateImage->getImageSprite()->getMaskSprite(), mask);

    mMaskElem->setPosition(Vec2(20, 4), true);
    mMaskElem->setSize(Vec2(16, 24));
    mMaskElem->setLayer(7);
    EXPECT_EQ(mask->getPosition(), Vec2(20, 4));
    EXPECT_EQ(mask->getSize(), Vec2(16, 24));
    EXPECT_EQ(mask->getLayer(), 7);
    mMaskElem->setScaledSize(Vec2(32, 48), false);
    // The element doubles from 16 x 24, and the mask copies the element's new size.
    EXPECT_EQ(mask->getSize(), Vec2(32, 48));

    // Removing the mask element takes the mask off every masked sprite.
    mMaskElem->remove();
    EXPECT_EQ(earlyImage->getImageSprite()->getMaskSprite(), nullptr);
    EXPECT_EQ(lateImage->getImageSprite()->getMaskSprite(), nullptr);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UIPMaskTest, ANewOrClearedMaskSpriteReplacesTheOldOneEverywhere)
{
    UIElement* masked = element("masked", mRoot, 5, Vec2(), Vec2(8, 8));
    UIPImage* image = masked->getOrCreateProp<UIPImage>();
    image->setMaterial(solid(0xff0000ffu), false);
    masked->setMaskElement(mMaskElem, false);
    mMask->setMaskSprite(maskSprite());
    // Taken with one mask alive. Replacing it adds a sprite and frees one, so an equal count also
    // proves that the image's sprite gave up its reference to the old mask.
    const int32_t sprites = Sprite::getNumObtained();
    mMask->setMaskSprite(maskSprite());
    EXPECT_EQ(Sprite::getNumObtained(), sprites);  // the old one went
    EXPECT_EQ(image->getImageSprite()->getMaskSprite(), mMask->getMaskSprite());
    mMask->setMaskSprite(nullptr);
    EXPECT_EQ(image->getImageSprite()->getMaskSprite(), nullptr);
    EXPECT_EQ(Sprite::getNumObtained(), sprites - 1);
}

TEST_F(UIPMaskTest, AMaskedImageShowsOnlyInsideTheMask)
{
    // In these colour words red is the lowest byte, so 0xffff0000 is blue and 0xff0000ff red.
    sprite(solid(0xffff0000u), 0, Vec2(0, 0), Vec2(64, 48));  // blue background
    mMask->setMaskSprite(maskSprite());
    UIElement* masked = element("masked", mRoot, 5, Vec2(0, 0), Vec2(64, 48));
    masked->setMaskElement(mMaskElem, false);
    masked->getOrCreateProp<UIPImage>()->setMaterial(solid(0xff0000ffu), false);
    frame();
    const mtl::Image image = mainTarget();
    auto pixel = [&](uint32_t x, uint32_t y) {
        // Four bytes to a pixel, rows stored one after another; alpha is left out of the
        // comparison.
        const uint8_t* p = &image.rgba[(y * image.width + x) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // The image covers the whole background, so only the mask decides the colour: x 8 lies left of
    // 16 and y 44 below 40, and both show the background.
    EXPECT_EQ(pixel(30, 20), (std::vector<int>{255, 0, 0})) << "inside the mask";
    EXPECT_EQ(pixel(8, 20), (std::vector<int>{0, 0, 255})) << "left of the mask";
    EXPECT_EQ(pixel(30, 44), (std::vector<int>{0, 0, 255})) << "below the mask";
    expectGolden(zyr_test::sourcePath("ZyrEngine/native/ui/testdata/masked_image.png"));
    EXPECT_EQ(mAsserts.count(), 0u);
}
}  // namespace
