/*
 * Checks the prop base class together with the element that owns it, in two fixtures. The first
 * needs no renderer and covers slots, list order, input, notices and removal, mostly by comparing
 * the shared trace that the test props write to. The second starts a renderer and inspects the
 * sprites that createSprite returns: layer, alpha, visibility, colour matrix and mask. The trace
 * is shared by all props, so tests clear it right before the step they compare.
 */
#include "ui/elems/props/UIProp.h"

#include "app/InputEvent.h"
#include "core/Vary.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/render/RenderTestFixture.h"
#include "testing/LogCapture.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/UITestFixture.h"
#include "ui/elems/UITestProps.h"
#include "ui/elems/props/SpriteColorMatrix.h"
#include "ui/elems/props/UIPropHooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using ui_test::ButtonProp;
using ui_test::ImageProp;
using ui_test::MaskProp;
using ui_test::TextProp;
using ui_test::trace;

namespace
{
// The UI root without a renderer.
class UIPropTest : public ui_test::UIRootTest
{
protected:
    void SetUp() override
    {
        UIRootTest::SetUp();
        // A scene element: the last argument decides whether it is in screen space.
        mElem = UIElement::create("elem", mRoot, 0, false);
    }

    UIElement* mElem = nullptr;
};

// Offers the event to the element's props as the input walk does: in list
// order, until one takes it.
UIProp* offer(UIElement* elem, const InputEvent& event)
{
    for (UIProp* prop = elem->getFirstProp(); prop; prop = prop->getNext())
    {
        if (prop->handleInput(event))
            return prop;
    }
    return nullptr;
}

// A prop of no particular kind with the default operations.
class PlainProp : public UIProp
{
public:
    // Borrows the user-data slot only because a prop needs some valid type id; it holds no value.
    static constexpr int32_t kType = uiptUserData;
    explicit PlainProp(UIElement* owner) : UIProp(owner, false) {}
    int32_t getType() const override { return kType; }
    void release() override {}
};

// Built outside any element, so it is freed by the test itself.
class OrphanProp : public PlainProp
{
public:
    using PlainProp::PlainProp;
    ~OrphanProp() override = default;
};

TEST_F(UIPropTest, EachTypeHasOneSlotAndTheNewestPropLeadsTheList)
{
    ImageProp* image = mElem->getOrCreateProp<ImageProp>();
    // A second request finds the slot filled and returns the same object instead of building
    // another.
    EXPECT_EQ(mElem->getOrCreateProp<ImageProp>(), image);
    // The image prop does not handle input, so the element's answer turns true only once the
    // button is added.
    EXPECT_FALSE(mElem->hasPropsThatCanHandleInput());
    ButtonProp* button = mElem->getOrCreateProp<ButtonProp>();
    EXPECT_TRUE(mElem->hasPropsThatCanHandleInput());
    TextProp* text = mElem->getOrCreateProp<TextProp>();

    // New props go to the front: image, button, text in order of creation reads text, button,
    // image from the head.
    EXPECT_EQ(mElem->getFirstProp(), text);
    EXPECT_EQ(text->getNext(), button);
    EXPECT_EQ(button->getNext(), image);
    EXPECT_EQ(image->getNext(), nullptr);
    EXPECT_EQ(image->getOwner(), mElem);

    EXPECT_TRUE(mElem->hasProp(uiptImage));
    EXPECT_TRUE(mElem->hasProp(uiptButton));
    EXPECT_FALSE(mElem->hasProp(uiptMask));
    EXPECT_EQ(mElem->getProp(uiptText), text);
    EXPECT_EQ(mElem->getMaskProp(), nullptr);
    MaskProp* mask = mElem->getOrCreateProp<MaskProp>();
    EXPECT_EQ(mElem->getMaskProp(), mask);
    // Has to stand before the lookup below, which raises a report on purpose.
    EXPECT_EQ(mAsserts.count(), 0u);

    // uiptNumSlots is the first id past the slots, so the lookup reports the range check and
    // returns null.
    EXPECT_EQ(mElem->getProp(uiptNumSlots), nullptr);
    EXPECT_EQ(mAsserts.countExpression("type >= 0 && type < uiptNumSlots"), 1);
}

TEST_F(UIPropTest, ChangesReachThePropsNewestFirst)
{
    // onNotice runs after the prop has traced the operation, so each marker names the prop that
    // wrote the entry before it.
    mElem->getOrCreateProp<ImageProp>()->onNotice = [] { trace().push_back("(image)"); };
    mElem->getOrCreateProp<TextProp>()->onNotice = [] { trace().push_back("(text)"); };
    trace().clear();
    mElem->setDisabled(true, false);
    mElem->adjustColor(0.5f, 0.0f, 0.0f, false);
    EXPECT_EQ(trace(), (std::vector<std::string>{"elem disabled 1", "(text)", "elem disabled 1", "(image)",
                                                 "elem color 0.5,0,0", "(text)", "elem color 0.5,0,0", "(image)"}));
}

TEST_F(UIPropTest, TheNewerPropIsOfferedInputFirstAndTheFirstTakerEndsTheOffer)
{
    ImageProp* image = mElem->getOrCreateProp<ImageProp>();
    ButtonProp* button = mElem->getOrCreateProp<ButtonProp>();
    InputEvent event;

    trace().clear();
    // Two entries show that both props were asked and both declined.
    EXPECT_EQ(offer(mElem, event), nullptr);
    EXPECT_EQ(trace(), (std::vector<std::string>{"elem input", "elem input"}));

    // Both would now take the event. The single trace entry proves that the image, second in the
    // list, was never asked.
    button->mTakesInput = true;
    image->mTakesInput = true;
    trace().clear();
    EXPECT_EQ(offer(mElem, event), button);
    EXPECT_EQ(trace(), (std::vector<std::string>{"elem input"}));
}

TEST_F(UIPropTest, TheBaseOperationsDoNothingAndTakeNoInput)
{
    PlainProp* prop = mElem->getOrCreateProp<PlainProp>();
    InputEvent event;
    EXPECT_FALSE(prop->handleInput(event));
    // These changes are sent to a prop that overrides none of the notices; it must come through
    // with its owner intact.
    mElem->setAlpha(0.5f, true);
    mElem->setVisible(false);
    mElem->update(0.1f);
    EXPECT_EQ(prop->getOwner(), mElem);
    EXPECT_FALSE(mElem->hasPropsThatCanHandleInput());
}

TEST_F(UIPropTest, ANullOwnerIsReportedAndThePropIsStillBuilt)
{
    OrphanProp prop(nullptr);
    // The constructor's check is counted by the text of its expression, so renaming its parameter
    // breaks this line.
    EXPECT_EQ(mAsserts.countExpression("owner"), 1);
    EXPECT_EQ(prop.getOwner(), nullptr);
    EXPECT_FALSE(prop.handlesInput());
    // Without an owner there is nothing to take a sprite's state from.
    EXPECT_EQ(prop.createSprite(nullptr, 0), nullptr);
    // createSprite checks the material before the owner, so the null material is what gets
    // reported here.
    EXPECT_EQ(mAsserts.countExpression("material"), 1);
}

TEST_F(UIPropTest, AnOwnerRemovedDuringANoticeIsSeenAsGoneAndThePropLivesToTheNextFrame)
{
    ImageProp* older = mElem->getOrCreateProp<ImageProp>();
    ButtonProp* handler = mElem->getOrCreateProp<ButtonProp>();
    UIElement* elem = mElem;
    bool ownerGone = false;
    // Runs inside handleInput of the very prop whose owner it removes. Removal detaches at once,
    // so getOwner is already null on the next line, while the object itself stays valid to read.
    handler->onNotice = [&] {
        elem->remove();
        ownerGone = handler->getOwner() == nullptr;
    };

    trace().clear();
    InputEvent event;
    handler->handleInput(event);
    EXPECT_TRUE(ownerGone);
    EXPECT_TRUE(handler->mReleased);
    EXPECT_TRUE(older->mReleased);
    EXPECT_EQ(older->getOwner(), nullptr);

    // A removal from inside a notice stops it: the older prop hears nothing more.
    UIElement* other = UIElement::create("other", UIElement::getRoot(), 0, false);
    // Created first, so it comes second in the list, behind the text prop that removes the
    // element.
    ImageProp* first = other->getOrCreateProp<ImageProp>();
    TextProp* head = other->getOrCreateProp<TextProp>();
    head->onNotice = [other] { other->remove(); };
    trace().clear();
    // The text prop hears the alpha and removes the element, which releases both props.
    // "owner=set" shows that release runs before the owner is forgotten, and no second alpha entry
    // follows because the image is no longer told.
    other->setAlpha(0.5f, true);
    EXPECT_EQ(trace(),
              (std::vector<std::string>{"other alpha 0.5", "other release owner=set", "other release owner=set"}));
    EXPECT_TRUE(first->mReleased);

    trace().clear();
    // Stands for the next frame: the deferred deletion now frees all four props, two from each
    // element, in the order the elements were removed.
    vary::update(0.02f);
    EXPECT_EQ(trace(), (std::vector<std::string>{"elem prop deleted", "elem prop deleted", "other prop deleted",
                                                 "other prop deleted"}));
}

// A started renderer on a small view, the UI root and a mask hook that hands
// out the sprite of the test's mask.
class UIPropSpriteTest : public zyr_test::SmallFrameTest
{
protected:
    void SetUp() override
    {
        SmallFrameTest::SetUp();
        trace().clear();
        ui_test::startUI();
        mMaterial = solid(0xff00ff00);
        // Sprite::remove is the deleter, so the sprite goes away with the last reference rather
        // than through delete.
        msMaskSprite = std::shared_ptr<Sprite>(Sprite::create(mMaterial, 0), Sprite::remove);
        UIPropHooks hooks;
        // The hook is a plain function pointer, so the lambda cannot capture; that is why the mask
        // sprite is a static member.
        hooks.maskSprite = [](UIProp*) { return msMaskSprite; };
        // Replaces the whole table, leaving the layout and rich-text entries empty for these
        // tests.
        ui_set_prop_hooks(hooks);
        mElem = UIElement::create("elem", UIElement::getRoot(), 20, true);
    }

    void TearDown() override
    {
        ui_test::stopUI();
        // Being static, the sprite would outlive the test; it is dropped here, before the base
        // fixture's teardown.
        msMaskSprite.reset();
        SmallFrameTest::TearDown();
    }

    // The prop's sprite, removed by the fixture.
    Sprite* spriteOf(UIProp* prop, int32_t layerOffset) { return keep(prop->createSprite(mMaterial, layerOffset)); }

    static std::shared_ptr<Sprite> msMaskSprite;
    Material* mMaterial = nullptr;
    UIElement* mElem = nullptr;
};

std::shared_ptr<Sprite> UIPropSpriteTest::msMaskSprite;

bool sameMatrix(const Matrix4& a, const Matrix4& b)
{
    // Compares bits, not values within a tolerance, so both matrices must come from the same
    // calculation on the same inputs.
    return memcmp(&a, &b, sizeof(Matrix4)) == 0;
}

TEST_F(UIPropSpriteTest, ANewSpriteTakesTheOwnersLayerAlphaVisibilityAndScreenSpace)
{
    UIElement* child = UIElement::create("child", mElem, 3, false);
    child->setAlphaRate(0.5f, false);
    child->setAlpha(0.6f, false);
    ImageProp* prop = child->getOrCreateProp<ImageProp>();

    Sprite* sprite = spriteOf(prop, 2);
    ASSERT_NE(sprite, nullptr);
    // 20 of the parent, 3 of the child and the offset of 2.
    EXPECT_EQ(sprite->getLayer(), 25);
    EXPECT_FLOAT_EQ(sprite->getAlpha(), 0.6f);  // the rate is left out
    EXPECT_TRUE(sprite->isVisible());
    EXPECT_FALSE(sprite->hasFlag(SPRITE_FLAG_SCREEN_SPACE));
    EXPECT_EQ(sprite->getPosition(), child->getGlobalPositionLT());

    // The next alpha change sends alpha times rate.
    trace().clear();
    // 0.8 times the rate of 0.5 gives 0.4, unlike the sprite above, which got the bare alpha.
    child->setAlpha(0.8f, false);
    EXPECT_EQ(trace(), (std::vector<std::string>{"child alpha 0.4"}));

    // Hiding the parent is enough: the child counts as hidden and its new sprite starts invisible.
    mElem->setHidden(true, 0x1);
    Sprite* hidden = spriteOf(prop, 0);
    EXPECT_FALSE(hidden->isVisible());
    // Lifts the same bit again, so that the next sprite can be invisible only because of
    // setVisible.
    mElem->setHidden(false, 0x1);
    child->setVisible(false);
    EXPECT_FALSE(spriteOf(prop, 0)->isVisible());

    Sprite* screen = spriteOf(mElem->getOrCreateProp<ImageProp>(), 0);
    EXPECT_TRUE(screen->hasFlag(SPRITE_FLAG_SCREEN_SPACE));
    EXPECT_EQ(screen->getLayer(), 20);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UIPropSpriteTest, OnlyAColourAdjustedOwnerGivesItsSpritesTheColourMatrix)
{
    ImageProp* prop = mElem->getOrCreateProp<ImageProp>();
    // Created before the adjustment, as the counterpart to the tinted sprite below.
    Sprite* plain = spriteOf(prop, 0);
    EXPECT_EQ(plain->getShaderInfo()->getKind(), SpriteShaderInfo::kDefault);

    mElem->adjustColor(0.5f, 0.25f, 0.1f, false);
    Sprite* tinted = spriteOf(prop, 0);
    SpriteShaderInfo* info = tinted->getShaderInfo();
    ASSERT_EQ(info->getKind(), SpriteShaderInfo::kColorMatrix);
    EXPECT_EQ(info->getRefCount(), 1);  // the sprite holds the only reference

    // Built by hand from the same three values. No sprite holds this one, so the test has to
    // release it itself.
    SSISpriteColorMatrix* expected = SSISpriteColorMatrix::obtain();
    ASSERT_NE(expected, nullptr);
    expected->adjustColor(0.5f, 0.25f, 0.1f);
    EXPECT_TRUE(sameMatrix(static_cast<SSISpriteColorMatrix*>(info)->getMatrix(), expected->getMatrix()));
    expected->release();
}

TEST_F(UIPropSpriteTest, TheColourMatrixOfASpriteIsReusedOrInstalledOnce)
{
    Sprite* sprite = keep(Sprite::create(mMaterial, 0));
    SpriteShaderInfo* installed = getSpriteColorMatrix(sprite);
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(sprite->getShaderInfo(), installed);
    EXPECT_EQ(installed->getRefCount(), 1);
    // The second call finds the matrix already on the sprite; the unchanged count shows that it
    // hands out no extra reference.
    EXPECT_EQ(getSpriteColorMatrix(sprite), installed);
    EXPECT_EQ(installed->getRefCount(), 1);

    // Without the shader set there is none: the sprite keeps its own info.
    SSISpriteColorMatrix::shutdown();
    Sprite* other = keep(Sprite::create(mMaterial, 0));
    EXPECT_EQ(getSpriteColorMatrix(other), nullptr);
    EXPECT_EQ(other->getShaderInfo()->getKind(), SpriteShaderInfo::kDefault);
    EXPECT_TRUE(mLog.contains("Fail to obtain"));
}

TEST_F(UIPropSpriteTest, SpritesTakeTheMaskSpriteExceptThoseOfTheMaskPropItself)
{
    // The mask element needs a mask prop, while the sprite it yields comes from the fixture's
    // hook.
    UIElement* maskElem = UIElement::create("mask", UIElement::getRoot(), 0, true);
    maskElem->getOrCreateProp<MaskProp>();
    mElem->setMaskElement(maskElem, false);

    Sprite* masked = spriteOf(mElem->getOrCreateProp<ImageProp>(), 0);
    EXPECT_EQ(masked->getMaskSprite(), msMaskSprite);
    // The owner still has its mask element here, so only the type test in syncSprite keeps this
    // sprite unmasked.
    Sprite* ownMask = spriteOf(mElem->getOrCreateProp<MaskProp>(), 0);
    EXPECT_EQ(ownMask->getMaskSprite(), nullptr);

    // The image prop is the same one as before; a sprite created after the mask element is cleared
    // gets no mask.
    mElem->setMaskElement(nullptr, false);
    EXPECT_EQ(spriteOf(mElem->getOrCreateProp<ImageProp>(), 0)->getMaskSprite(), nullptr);
}

TEST_F(UIPropSpriteTest, AMissingMaterialIsReportedAndGivesNoSprite)
{
    ImageProp* prop = mElem->getOrCreateProp<ImageProp>();
    // An unchanged count shows that the call gave up before any sprite was obtained.
    const int32_t before = Sprite::getNumObtained();
    EXPECT_EQ(prop->createSprite(nullptr, 0), nullptr);
    EXPECT_EQ(mAsserts.countExpression("material"), 1);
    EXPECT_EQ(Sprite::getNumObtained(), before);
}

}  // namespace
