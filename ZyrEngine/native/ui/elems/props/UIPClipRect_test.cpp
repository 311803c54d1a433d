/*
 * Checks the clip prop at two levels. The first tests read the renderer's list of registered
 * passes after each change to an element or its parent, so they need no drawn frame. The later
 * ones draw a frame and probe single pixels on both sides of the clip's edges, once with the prop
 * alone and once through a scroller.
 */
#include "ui/elems/props/UIPClipRect.h"

#include "graphics/render/GoldenImage.h"
#include "graphics/render/Render.h"
#include "testing/TestPaths.h"
#include "ui/elems/props/UIPButton.h"
#include "ui/elems/props/UIPScroller.h"
#include "ui/elems/props/UIPTestSupport.h"

#include <string>
#include <vector>

namespace
{
struct Pixel
{
    int r, g, b, a;
    bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Lets a failed pixel comparison print the four channel values in place of raw bytes.
std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    return out << p.r << "," << p.g << "," << p.b << "," << p.a;
}

class UIPClipRectTest : public ui_prop_test::PropTest
{
protected:
    const std::vector<LayerClipPass>& passes() const { return Render::get()->getLayerPasses().clipPasses; }

    // The one registered pass as "min..max x,y wxh".
    std::string pass() const
    {
        // With no pass or several, the count itself becomes the text, so a comparison fails with a
        // readable reason and the element access below stays in range.
        if (passes().size() != 1)
            return std::to_string(passes().size()) + " passes";
        const LayerClipPass& p = passes()[0];
        char text[96];
        snprintf(text, sizeof(text), "%d..%d %g,%g %gx%g", p.minLayer, p.maxLayer, p.rect[0], p.rect[1], p.rect[2],
                 p.rect[3]);
        return text;
    }

    static Pixel at(const mtl::Image& image, uint32_t x, uint32_t y)
    {
        // Pixels lie row by row with four bytes each: in an image 64 wide, x 20 and y 10 start at
        // byte (10 * 64 + 20) * 4 = 2640.
        const uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    static std::string golden(const char* name)
    {
        return zyr_test::sourcePath("ZyrEngine/native/ui/elems/props/testdata/") + name;
    }
};

// Layers and positions add up along the parent chain: 60 + 40 gives layer 100, depth 20 ends the
// range at 120, and (4,2) + (6,8) gives the corner 10,10.
TEST_F(UIPClipRectTest, APassCoversTheElementsLayerAndDepthAndFollowsEveryGeometryChange)
{
    UIElement* group = element("group", mPage, 60, Vec2(4, 2), Vec2(60, 40));
    UIElement* elem = element("clip", group, 40, Vec2(6, 8), Vec2(30, 20));
    UIPClipRect* clip = elem->getOrCreateProp<UIPClipRect>();
    EXPECT_EQ(clip->getPassId(), -1);
    clip->setup(20);
    EXPECT_EQ(pass(), "100..120 10,10 30x20");
    EXPECT_EQ(passes()[0].screenSpace, 1);

    struct Case
    {
        const char* what;
        std::function<void()> change;
        const char* after;
    };
    // The cases build on each other, so their order matters: every expected text includes the
    // changes made by the rows before it. The layer row, for example, gives 60 + 30 = 90, and the
    // next one drops the parent's 60 to leave 30.
    const Case cases[] = {
        {"move", [elem] { elem->setPosition(Vec2(8, 8), true); }, "100..120 12,10 30x20"},
        {"move of the parent", [group] { group->setPosition(Vec2(0, 0), true); }, "100..120 8,8 30x20"},
        {"resize", [elem] { elem->setSize(Vec2(20, 10)); }, "100..120 8,8 20x10"},
        {"rescale", [elem] { elem->setScaledSize(Vec2(40, 20), false); }, "100..120 8,8 40x20"},
        {"layer", [elem] { elem->setLayer(30); }, "90..110 8,8 40x20"},
        {"layer of the parent", [group] { group->setLayer(0); }, "30..50 8,8 40x20"},
        {"new depth", [clip] { clip->setup(3); }, "30..33 8,8 40x20"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The id is read before the change because each change is expected to leave the pass under
        // a different id, which the prop must then report.
        const int32_t before = clip->getPassId();
        c.change();
        EXPECT_EQ(pass(), c.after);
        EXPECT_NE(clip->getPassId(), before);
        EXPECT_EQ(passes()[0].id, clip->getPassId());
    }

    elem->remove();
    EXPECT_TRUE(passes().empty());
    EXPECT_EQ(clip->getPassId(), -1);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UIPClipRectTest, ADepthNeverSetClipsOnlyTheElementsOwnLayer)
{
    UIElement* elem = element("clip", mPage, 7, Vec2(1, 2), Vec2(3, 4));
    UIPClipRect* clip = elem->getOrCreateProp<UIPClipRect>();
    EXPECT_TRUE(passes().empty());  // nothing until the first change
    // The first callback registers the pass even though setup was never called; with the default
    // depth 0 the range is the single layer 7.
    elem->setPosition(Vec2(2, 2), true);
    EXPECT_EQ(pass(), "7..7 2,2 3x4");
    EXPECT_EQ(clip->getDepth(), 0);

    // After release a later change registers a new pass.
    clip->release();
    EXPECT_TRUE(passes().empty());
    elem->setSize(Vec2(5, 5));
    EXPECT_EQ(pass(), "7..7 2,2 5x5");

    // A depth that runs past the last layer ends at it.
    clip->setup(0xFFFFFFFFu);
    // Layer 7 plus a depth of INT32_MAX does not fit in an int32_t, so the upper end has to stop
    // at the maximum and not wrap to a negative layer.
    EXPECT_EQ(passes()[0].maxLayer, INT32_MAX);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UIPClipRectTest, InAFrameSpritesInTheClippedRangeAreCutToTheRectangleAndOnesAboveAreNot)
{
    frame();  // the screen size is known from the first frame
    UIElement* elem = element("clip", mPage, 10, Vec2(16, 8), Vec2(32, 24));
    // The clip covers layers 10 to 15 and the area x 16 to 48, y 8 to 32. The sprites below sit at
    // layers 0, 12 and 16 to fall under, in and over that range.
    elem->getOrCreateProp<UIPClipRect>()->setup(5);
    sprite(solid(0xff402000u), 0, Vec2(0, 0), Vec2(64, 48));    // background, below the range
    sprite(solid(0xff0000ffu), 12, Vec2(0, 0), Vec2(40, 48));   // red, inside the range
    sprite(solid(0xff00ff00u), 16, Vec2(36, 20), Vec2(28, 8));  // green, above it
    frame();
    const mtl::Image image = mainTarget();
    // The packed colours above hold red in the lowest byte, so 0xff402000 reads back as red 0,
    // green 32, blue 64.
    const Pixel background{0, 32, 64, 255}, red{255, 0, 0, 255}, green{0, 255, 0, 255};
    EXPECT_EQ(at(image, 20, 10), red);
    // This is the last red pixel: the sprite itself ends at x 40 and the clip at y 32.
    EXPECT_EQ(at(image, 39, 31), red);
    EXPECT_EQ(at(image, 8, 20), background);   // left of the rectangle
    EXPECT_EQ(at(image, 20, 4), background);   // above it
    EXPECT_EQ(at(image, 20, 40), background);  // below it
    EXPECT_EQ(at(image, 42, 12), background);  // right of the red sprite
    EXPECT_EQ(at(image, 40, 24), green);
    EXPECT_EQ(at(image, 60, 24), green);  // outside the rectangle, not clipped
    zyr_test::expectGoldenImage(image, golden("clip_rect.png"));

    // Moved, the clip goes with the element.
    elem->setPosition(Vec2(0, 0), true);
    frame();
    const mtl::Image moved = mainTarget();
    // The clip now spans x 0 to 32 and y 0 to 24, so the two probes swap roles: (8,20) was cut
    // before and shows red, while (20,30) was red and is now below the edge.
    EXPECT_EQ(at(moved, 8, 20), red);
    EXPECT_EQ(at(moved, 20, 30), background);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UIPClipRectTest, AScrollersItemsAreDrawnOnlyInsideItsViewport)
{
    frame();
    named("item_red", 0xff0000ffu);
    // The viewport spans x 8 to 40 and y 8 to 24. The item is larger at 48 by 40, so it would
    // spill over to the right and below without a clip.
    UIElement* area = element("list", mPage, 5, Vec2(8, 8), Vec2(32, 16));
    UIPScroller* scroller = area->getOrCreateProp<UIPScroller>();
    scroller->setup(UIPScroller::stVert, 2);
    UIElement* item = element("item", nullptr, 1, Vec2(0, 0), Vec2(48, 40));
    item->getOrCreateProp<UIPButton>()->setStateInfo(0, "item_red", Vec2(), Vec2(1, 1), 0xffffffffu);
    scroller->add(item);
    scroller->flush();
    frame();
    const Pixel red{255, 0, 0, 255};
    mtl::Image image = mainTarget();
    EXPECT_EQ(at(image, 10, 10), red);
    EXPECT_EQ(at(image, 39, 23), red);
    EXPECT_NE(at(image, 44, 10), red);  // the item reaches x 56, the viewport ends at 40
    EXPECT_NE(at(image, 10, 30), red);

    // Scrolled by 10, the item's top part leaves the viewport; hidden, no clip remains.
    scroller->setScrollPosition(Vec2(0, 10));
    EXPECT_EQ(item->getGlobalPositionLT(), Vec2(8, -2));
    // Hiding and showing again must leave the clip working in the next frame.
    area->setVisible(false);
    area->setVisible(true);
    frame();
    // Scrolled, the item spans y -2 to 38 and still covers both probes, so only the clip can keep
    // red away from (10,30).
    image = mainTarget();
    EXPECT_EQ(at(image, 10, 10), red);
    EXPECT_NE(at(image, 10, 30), red);
    scroller->setNeedClipRect(false);
    frame();
    // With the clip switched off, the same item shows at two points outside the viewport, which
    // proves that the earlier misses came from clipping.
    EXPECT_EQ(at(mainTarget(), 10, 30), red);
    EXPECT_EQ(at(mainTarget(), 44, 10), red);
}

}  // namespace
