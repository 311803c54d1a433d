/*
 * Lays backgrounds made of 10 x 10 materials over a 100 x 50 element and checks each part's
 * position and size, first with all nine parts and then with some left out. Further tests cover
 * the name format and its capacity, the lifetime of the sprites across setups, and the element
 * state that the parts take over. Each test makes its materials under a prefix of its own before
 * calling setup, which finds them by name, so leaving out a suffix is how a test leaves out a
 * part.
 */
#include "ui/elems/props/UIPScaledBg.h"

#include "graphics/2d/Material.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Texture.h"
#include "ui/elems/UIPropTestFixture.h"
#include "ui/elems/props/UIPMask.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class UIPScaledBgTest : public UIPropFrameTest
{
protected:
    void SetUp() override
    {
        UIPropFrameTest::SetUp();
        // With parts of 10 this leaves 80 x 30 for the centre, and layer 3 differs from 0 so that
        // taking over the layer can be seen.
        mElem = element("bg", mRoot, 3, Vec2(0, 0), Vec2(100, 50));
        mBg = mElem->getOrCreateProp<UIPScaledBg>();
    }

    // A 10 x 10 material "<prefix>_<suffix>" for each listed part.
    void makeParts(const char* prefix, std::initializer_list<const char*> suffixes)
    {
        for (const char* suffix : suffixes)
        {
            // Has to match what the formats of the form "prefix_%s" produce, since setup looks
            // materials up by exactly this name.
            const std::string name = std::string(prefix) + "_" + suffix;
            Texture* texture = keep(Texture::create(Texture::fmt8888, 10, 10, 0xffffffffu, nullptr));
            Material* material = keep(Material::create(texture, name.c_str(), nullptr));
            // Textures may be padded to powers of two: the frame is the 10 x 10 corner.
            material->setTexCoords(0, 0, 10.0f / float(texture->getWidth()), 10.0f / float(texture->getHeight()));
        }
    }

    Sprite* part(int32_t index) const { return mBg->getPartSprite(index); }

    UIElement* mElem = nullptr;
    UIPScaledBg* mBg = nullptr;
};

struct Placement
{
    int32_t part;
    Vec2 position;
    Vec2 size;
};

void expectPlacements(const UIPScaledBg* bg, std::initializer_list<Placement> placements)
{
    for (const Placement& p : placements)
    {
        Sprite* sprite = bg->getPartSprite(p.part);
        // A failed ASSERT leaves only this helper: the placements after it go unchecked, but the
        // calling test runs on.
        ASSERT_NE(sprite, nullptr) << UIPScaledBg::kSuffixes[p.part];
        EXPECT_EQ(sprite->getPosition(), p.position) << UIPScaledBg::kSuffixes[p.part];
        EXPECT_EQ(sprite->getSize(), p.size) << UIPScaledBg::kSuffixes[p.part];
    }
}

TEST_F(UIPScaledBgTest, NineTenPixelPartsAreLaidOverTheElement)
{
    makeParts("nine", {"lt", "ct", "rt", "lc", "c", "rc", "lb", "cb", "rb"});
    mBg->setup("nine_%s", true);
    expectPlacements(mBg, {
                              {UIPScaledBg::pLeftTop, Vec2(0, 0), Vec2(10, 10)},
                              {UIPScaledBg::pCenterTop, Vec2(10, 0), Vec2(80, 10)},
                              {UIPScaledBg::pRightTop, Vec2(90, 0), Vec2(10, 10)},
                              {UIPScaledBg::pLeftCenter, Vec2(0, 10), Vec2(10, 30)},
                              {UIPScaledBg::pCenter, Vec2(10, 10), Vec2(80, 30)},
                              {UIPScaledBg::pRightCenter, Vec2(90, 10), Vec2(10, 30)},
                              {UIPScaledBg::pLeftBottom, Vec2(0, 40), Vec2(10, 10)},
                              {UIPScaledBg::pCenterBottom, Vec2(10, 40), Vec2(80, 10)},
                              {UIPScaledBg::pRightBottom, Vec2(90, 40), Vec2(10, 10)},
                          });
    // Nearest was asked for in setup, and the layer comes from the element.
    for (int32_t i = 0; i < UIPScaledBg::numParts; ++i)
    {
        EXPECT_TRUE(part(i)->hasFlag(SPRITE_FLAG_NEAREST));
        EXPECT_EQ(part(i)->getLayer(), 3);
    }
    EXPECT_EQ(mAsserts.count(), 0u);

    // The layout follows moves and resizes of the element.
    mElem->setPosition(Vec2(5, 2), true);
    mElem->setSize(Vec2(60, 40));
    // The element now spans x 5..65 and y 2..42. The top edge is 60 - 20 = 40 wide from x 15, the
    // last corner starts at (65 - 10, 42 - 10), and the centre is 32 - 12 = 20 high.
    expectPlacements(mBg, {
                              {UIPScaledBg::pCenterTop, Vec2(15, 2), Vec2(40, 10)},
                              {UIPScaledBg::pRightBottom, Vec2(55, 32), Vec2(10, 10)},
                              {UIPScaledBg::pCenter, Vec2(15, 12), Vec2(40, 20)},
                          });
}

TEST_F(UIPScaledBgTest, TheTopRowAloneAndAMissingTopCorner)
{
    makeParts("top", {"lt", "ct", "rt"});
    mBg->setup("top_%s", false);
    // Only the three top parts are demanded by the check in setup, so the other six may be absent
    // without a report.
    EXPECT_EQ(mAsserts.count(), 0u);
    expectPlacements(mBg, {
                              {UIPScaledBg::pLeftTop, Vec2(0, 0), Vec2(10, 10)},
                              {UIPScaledBg::pCenterTop, Vec2(10, 0), Vec2(80, 10)},
                              {UIPScaledBg::pRightTop, Vec2(90, 0), Vec2(10, 10)},
                          });
    for (int32_t i = UIPScaledBg::pLeftCenter; i < UIPScaledBg::numParts; ++i)
        EXPECT_EQ(part(i), nullptr);

    // Without "rt" the check is reported and the others are still laid out:
    // the centre top reaches the right edge, the left centre starts below lt.
    makeParts("nort", {"lt", "ct", "lc", "c", "rc", "lb", "cb", "rb"});
    mBg->setup("nort_%s", false);
    EXPECT_EQ(mAsserts.countExpression("lt && ct && rt"), 1);
    EXPECT_EQ(part(UIPScaledBg::pRightTop), nullptr);
    // An absent right top counts as 0 wide, so the centre top gets 100 - 10 = 90, and the right
    // bottom, which lines up with that column, starts at x 100. The right centre takes its start
    // of 10 from the centre top's height. The centre is as wide as the wider of the two row edges,
    // 90 against 80.
    expectPlacements(mBg, {
                              {UIPScaledBg::pCenterTop, Vec2(10, 0), Vec2(90, 10)},
                              {UIPScaledBg::pLeftCenter, Vec2(0, 10), Vec2(10, 30)},
                              {UIPScaledBg::pRightCenter, Vec2(90, 10), Vec2(10, 30)},
                              {UIPScaledBg::pRightBottom, Vec2(100, 40), Vec2(10, 10)},
                              {UIPScaledBg::pCenter, Vec2(10, 10), Vec2(90, 30)},
                          });
}

TEST_F(UIPScaledBgTest, TheCentreFromTheSideEdgesWhenTheRowEdgesAreMissing)
{
    // Without "cb" the centre cannot be measured from the row edges, which sends layout to the
    // side edges instead.
    makeParts("sides", {"lt", "ct", "rt", "lc", "c", "rc"});
    mBg->setup("sides_%s", false);
    // The edges run to the bottom (no bottom parts); the centre spans between them.
    expectPlacements(mBg, {
                              {UIPScaledBg::pLeftCenter, Vec2(0, 10), Vec2(10, 40)},
                              {UIPScaledBg::pCenter, Vec2(10, 10), Vec2(80, 40)},
                          });
}

TEST_F(UIPScaledBgTest, ScalingScalesEveryPartBeforeTheLayout)
{
    makeParts("sc", {"lt", "ct", "rt", "lc", "c", "rc", "lb", "cb", "rb"});
    mBg->setup("sc_%s", false);
    // The scale is 2 across and 1 down, so the corners become 20 x 10 and the top edge 200 - 20 -
    // 20 = 160. A layout from unscaled corners would give 180.
    mElem->setScaledSize(Vec2(200, 50), false);
    expectPlacements(mBg, {
                              {UIPScaledBg::pLeftTop, Vec2(0, 0), Vec2(20, 10)},
                              {UIPScaledBg::pCenterTop, Vec2(20, 0), Vec2(160, 10)},
                              {UIPScaledBg::pRightTop, Vec2(180, 0), Vec2(20, 10)},
                              {UIPScaledBg::pLeftCenter, Vec2(0, 10), Vec2(20, 30)},
                              {UIPScaledBg::pRightBottom, Vec2(180, 40), Vec2(20, 10)},
                          });
}

TEST_F(UIPScaledBgTest, ASecondSetupReplacesThePartsAndRemovalFreesThem)
{
    makeParts("first", {"lt", "ct", "rt"});
    makeParts("second", {"lt", "ct", "rt", "c"});
    const int32_t before = Sprite::getNumObtained();
    mBg->setup("first_%s", false);
    EXPECT_EQ(Sprite::getNumObtained(), before + 3);
    mBg->setup("second_%s", false);
    // Four and not seven: the first three sprites are destroyed before the new ones are made.
    EXPECT_EQ(Sprite::getNumObtained(), before + 4);
    EXPECT_STREQ(part(UIPScaledBg::pLeftTop)->getMaterial()->getName(), "second_lt");
    // Removing the element releases the prop, and its sprites go with it.
    mElem->remove();
    EXPECT_EQ(Sprite::getNumObtained(), before);
}

TEST_F(UIPScaledBgTest, PartNamesTakeOnlyTheSuffixFromTheFormat)
{
    // Together with one character of format it makes exactly 63, the longest name that fits.
    const std::string long62(62, 'n');
    const struct
    {
        const char* format;
        const char* suffix;
        std::string name;
        bool fits;
    } cases[] = {
        {"frame_%s", "lt", "frame_lt", true},
        {"100%%_%s_%d", "cb", "100%_cb_%d", true},  // "%d" is no argument
        {nullptr, "c", "", true},
        // 63 characters fill the name; one more is cut, in the format or
        // in the suffix put in its place.
        {"n%s", long62.c_str(), "n" + long62, true},
        {"nn%s", long62.c_str(), "nn" + long62.substr(1), false},
        {"%s_tail_that_does_not_fit", long62.c_str(), long62 + "_", false},
    };
    for (const auto& c : cases)
    {
        // Filled beforehand, so the null format shows that the output is cleared and not left as
        // it was.
        SimpleString<64> name("old");
        EXPECT_EQ(UIPScaledBg::formatPartName(c.format, c.suffix, name), c.fits) << c.name;
        EXPECT_EQ(std::string(name.c_str()), c.name);
    }
}

// A format too long for the part names (a script's) is one report, however
// far past the capacity it goes; the parts are the materials of the cut names.
TEST_F(UIPScaledBgTest, AFormatTooLongIsReportedOnce)
{
    // 61 characters plus "_" leave room for one more, so "lt" is cut to "l". The centre top
    // becomes "_c" and the right top "_r", for which no material is made.
    const std::string prefix(61, 'p');
    makeParts(prefix.c_str(), {"l"});  // "<61 p>_l", the cut of the left top name
    zyr_test::AssertCapture asserts;
    // The 300 characters at the end make sure that all nine names are cut, even that of the
    // centre, whose suffix has a single letter.
    mBg->setup((prefix + "_%s" + std::string(300, 'x')).c_str(), false);
    EXPECT_EQ(asserts.count(), 2u);  // the cut names, and the missing centre and right top
    EXPECT_EQ(asserts.countExpression("fits"), 1);
    ASSERT_NE(part(UIPScaledBg::pLeftTop), nullptr);
    EXPECT_EQ(std::string(part(UIPScaledBg::pLeftTop)->getMaterial()->getName()), prefix + "_l");
    EXPECT_EQ(part(UIPScaledBg::pCenterTop), nullptr);
}

TEST_F(UIPScaledBgTest, PartsFollowTheElementsStateAndColour)
{
    makeParts("st", {"lt", "ct", "rt", "c"});
    mBg->setup("st_%s", false);
    mElem->setAlpha(0.5f, false);
    // The alpha byte 0x80 would give 128 / 255, about 0.502, so the check for 0.5 below passes
    // only if the element's alpha wins over the colour's.
    mBg->setColor(0x80ff0000u);
    mElem->setLayer(7);
    mElem->setVisible(false);
    mElem->adjustColor(0.3f, 0.2f, 0.1f, false);
    // A reference matrix given the same adjustment. The comparison below is byte for byte, so the
    // sprites must have gone through the same arithmetic exactly once.
    SSISpriteColorMatrix* expected = SSISpriteColorMatrix::obtain();
    expected->adjustColor(0.3f, 0.2f, 0.1f);
    // The indices of the four parts made above; the side edges and the bottom row do not exist
    // here.
    for (int32_t i : {0, 1, 2, 4})
    {
        Sprite* sprite = part(i);
        EXPECT_FLOAT_EQ(sprite->getColorR(), 1.0f);
        EXPECT_FLOAT_EQ(sprite->getColorG(), 0.0f);
        EXPECT_FLOAT_EQ(sprite->getAlpha(), 0.5f);
        EXPECT_EQ(sprite->getLayer(), 7);
        EXPECT_FALSE(sprite->isVisible());
        SpriteShaderInfo* info = sprite->getShaderInfo();
        ASSERT_EQ(info->getKind(), SpriteShaderInfo::kColorMatrix);
        EXPECT_EQ(
            memcmp(&static_cast<SSISpriteColorMatrix*>(info)->getMatrix(), &expected->getMatrix(), sizeof(Matrix4)), 0);
    }
    expected->release();
}
TEST_F(UIPScaledBgTest, PartsTakeTheElementsMask)
{
    UIElement* window = element("window", mRoot, 1, Vec2(0, 0), Vec2(30, 30));
    UIPMask* mask = window->getOrCreateProp<UIPMask>();
    mask->setMaskSprite(Sprite::create(solid(0xffffffffu), 0));
    makeParts("mk", {"lt", "ct", "rt"});
    mBg->setup("mk_%s", false);
    // The parts already exist, so the mask reaches them through onMaskChanged.
    mElem->setMaskElement(window, false);
    for (int32_t i : {0, 1, 2})
        EXPECT_EQ(part(i)->getMaskSprite(), mask->getMaskSprite());
    // Parts made later take the mask at once.
    mBg->setup("mk_%s", false);
    EXPECT_EQ(part(UIPScaledBg::pCenterTop)->getMaskSprite(), mask->getMaskSprite());
    mElem->setMaskElement(nullptr, false);
    // Taking the mask off must also reach the sprites of the second setup.
    EXPECT_EQ(part(UIPScaledBg::pCenterTop)->getMaskSprite(), nullptr);
}
}  // namespace
