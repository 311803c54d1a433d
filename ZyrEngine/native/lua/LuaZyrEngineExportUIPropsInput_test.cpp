/*
 * Drives the input props through real Lua code and checks the outcome on the C++ side, in the log,
 * in the recorded assertions and in rendered pixels. The fixtures build a small element tree, push
 * its props into Lua as globals and run snippets with eval, which gives back the result, or the
 * error message, as text. Separate fixtures add a scroller with two loose items, a scripted
 * slider, bar and label, and a text edit with recording platform callbacks. Snippets within a test
 * build on each other's state, so their order matters.
 */
#include "lua/LuaZyrEngineExport.h"

#include "app/InputEvent.h"
#include "core/PlatformCallbacks.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Render.h"
#include "graphics/text/TextRenderer.h"
#include "lua/LuaZyrEngineExportUIPropsTest.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/UIPBar.h"
#include "ui/elems/props/UIPButton.h"
#include "ui/elems/props/UIPClipRect.h"
#include "ui/elems/props/UIPImage.h"
#include "ui/elems/props/UIPScaledBg.h"
#include "ui/elems/props/UIPScreenResizable.h"
#include "ui/elems/props/UIPScroller.h"
#include "ui/elems/props/UIPSlider.h"
#include "ui/elems/props/UIPText.h"
#include "ui/elems/props/UIPTextEdit.h"
#include "ui/elems/props/UIPTouchWall.h"

#include <filesystem>
#include <string>
#include <vector>

namespace
{
using LuaUIInputPropsTest = zyr_test::LuaUIPropsFixture;
using zyr_test::kRed;

// The number of children of an element.
int childCount(const UIElement* element)
{
    // Direct children are counted by walking the sibling chain; grandchildren don't count. The
    // tests use it to show that a repeated setup adds no second container.
    int n = 0;
    for (const UIElement* c = element->getFirstChild(); c; c = c->getNext())
        ++n;
    return n;
}

int propCount(const UIElement* element)
{
    // Walks the element's own chain of props, which shows whether a push made a new prop or found
    // the existing one.
    int n = 0;
    for (const UIProp* p = element->getFirstProp(); p; p = p->getNext())
        ++n;
    return n;
}

TEST_F(LuaUIInputPropsTest, ClassesArePublishedWithTheirMethods)
{
    // The expected number of methods stands next to the list of names. The names catch a method
    // that is gone, and the count catches one that was added without being listed here.
    const struct
    {
        const char* name;
        const char* methods;
        uint32_t count;
        uint32_t actual;
    } classes[] = {
        {"UIPScroller",
         "setup add remove removeAll flush flushAndArrange setScrollPosition getScrollPosition "
         "setScrollPercent "
         "getScrollPercent forceStop getScrollType getFirstChild getContainer setTouched setNeedClipRect "
         "setAdditionalSpace",
         17, luaZyr::LuaType<UIPScroller>::luaClass().getNumMethods()},
        {"UIPSlider", "setup setSliderPosition getSliderPosition setSliderPercent getSliderPercent", 5,
         luaZyr::LuaType<UIPSlider>::luaClass().getNumMethods()},
        {"UIPTextEdit",
         "setup startEdit getText setText getHolder setHolder setCapitalize setCorrectOffset "
         "setShiftRootForEditState",
         9, luaZyr::LuaType<UIPTextEdit>::luaClass().getNumMethods()},
        {"UIPTouchWall", "setDisabled", 1, luaZyr::LuaType<UIPTouchWall>::luaClass().getNumMethods()},
        {"UIPClipRect", "setup", 1, luaZyr::LuaType<UIPClipRect>::luaClass().getNumMethods()},
    };
    for (const auto& c : classes)
    {
        SCOPED_TRACE(c.name);
        // Three properties in one answer: the global is the very table the registry holds as the
        // metatable, __index points back at it so that objects find their methods, and it has its
        // own __gc. If one of the comparisons fails, the text is "false" and not "function".
        EXPECT_EQ(eval(std::string("return ") + c.name + " == debug.getregistry().luaL_" + c.name + " and " + c.name +
                       ".__index == " + c.name + " and type(rawget(" + c.name + ", '__gc'))"),
                  "function");
        // Splits the list at its spaces and collects the names that have no function in the class
        // table. rawget keeps inherited entries out, and a failure prints the missing names
        // themselves.
        EXPECT_EQ(eval(std::string("local missing = {} for m in string.gmatch('") + c.methods +
                       "', '%S+') do if type(rawget(" + c.name +
                       ", m)) ~= 'function' then missing[#missing + 1] = m end end "
                       "return table.concat(missing, ' ')"),
                  "");
        EXPECT_EQ(c.actual, c.count);
    }
    // No constants for the scroll, slider or keyboard types.
    EXPECT_EQ(eval("local n = 0 for k, v in pairs(UIPScroller) do if type(v) == 'number' then n = n + 1 end end "
                   "return n"),
              "0");
}

// Each kind of prop, made on first use, is pushed with its own class; asking
// again gives a new script object of the same prop.
TEST_F(LuaUIInputPropsTest, EveryPropKindIsPushedWithItsOwnClass)
{
    // The element starts without props, so the counts that follow come from the pushes alone.
    UIElement* fresh = UIElement::create("fresh", mPage, 0, true);
    pushProp<UIPImage>("p", fresh);
    EXPECT_EQ(propCount(fresh), 1);
    EXPECT_FALSE(fresh->hasPropsThatCanHandleInput());
    pushProp<UIPText>("p", fresh);
    // The text was made after the image and yet stands first in the chain.
    EXPECT_EQ(fresh->getFirstProp()->getType(), UIPText::kType);
    EXPECT_EQ(fresh->getFirstProp()->getNext()->getType(), UIPImage::kType);
    EXPECT_FALSE(fresh->hasPropsThatCanHandleInput());
    pushProp<UIPScroller>("p", fresh);
    // The image and the text left this false; the scroller is the first prop here that can take
    // input.
    EXPECT_TRUE(fresh->hasPropsThatCanHandleInput());

    UIPButton* button = pushProp<UIPButton>("a", fresh);
    pushProp<UIPButton>("b", fresh);
    // Image, text, scroller and button make four. The second push of the button found the existing
    // one, or this would be five.
    EXPECT_EQ(propCount(fresh), 4);
    // rawequal compares the two script objects themselves, past an __eq that could make them look
    // the same.
    EXPECT_EQ(eval("return rawequal(a, b)"), "false");
    lua_State* L = luaZyr::getState();
    for (const char* name : {"a", "b"})
    {
        // Each global is put on the stack, read back as a C++ pointer and popped, so the stack is
        // level again for the next name.
        lua_getglobal(L, name);
        EXPECT_EQ(luaZyr::fromLua<UIPButton*>(L, -1), button) << name;
        lua_pop(L, 1);
    }
    // The mode is set through one object and read through the other, which works because the state
    // lives in the shared prop.
    EXPECT_EQ(eval("a:setMode(1) return b:getMode()"), "1");

    // The names must match the globals pushed below, less their "_obj" ending, since the loop
    // builds both the global's and the class's name from them.
    const char* kinds[] = {"UIPImage",     "UIPText",     "UIPButton",         "UIPBar",
                           "UIPScaledBg",  "UIPScroller", "UIPSlider",         "UIPTextEdit",
                           "UIPTouchWall", "UIPClipRect", "UIPScreenResizable"};
    UIElement* all = UIElement::create("all", mPage, 0, true);
    pushProp<UIPImage>("UIPImage_obj", all);
    pushProp<UIPText>("UIPText_obj", all);
    pushProp<UIPButton>("UIPButton_obj", all);
    pushProp<UIPBar>("UIPBar_obj", all);
    pushProp<UIPScaledBg>("UIPScaledBg_obj", all);
    pushProp<UIPScroller>("UIPScroller_obj", all);
    pushProp<UIPSlider>("UIPSlider_obj", all);
    pushProp<UIPTextEdit>("UIPTextEdit_obj", all);
    pushProp<UIPTouchWall>("UIPTouchWall_obj", all);
    pushProp<UIPClipRect>("UIPClipRect_obj", all);
    pushProp<UIPScreenResizable>("UIPScreenResizable_obj", all);
    EXPECT_EQ(propCount(all), 11);
    for (const char* kind : kinds)
        EXPECT_EQ(eval(std::string("return getmetatable(") + kind + "_obj) == " + kind), "true") << kind;
    // An object of one kind is refused by the methods of another.
    const std::string error = eval("return UIPScroller.getScrollType(UIPSlider_obj)");
    // A wrong object in slot 1 raises a Lua error, unlike a wrong later argument, which is logged
    // and replaced. The message says "userdata" because it gives the Lua type of the value and not
    // its class.
    EXPECT_NE(error.find("bad argument #1 to 'getScrollType' (luaL_UIPScroller expected, got userdata)"),
              std::string::npos)
        << error;
}

// ---- Scroller --------------------------------------------------------------------

// The element "list" (32 x 16 at 8, 8) with a scroller pushed as `scroller`, and
// the items "i1", "i2" (30 x 10, outside the tree) pushed as `i1`, `i2`.
class LuaUIScrollerTest : public zyr_test::LuaUIPropsFixture
{
protected:
    void SetUp() override
    {
        // The base goes first because it makes the page that the list is attached to.
        LuaUIPropsFixture::SetUp();
        mList = element("list", mPage, 5, Vec2(8, 8), Vec2(32, 16));
        mScroller = pushProp<UIPScroller>("scroller", mList);
        // The items get no parent, so they belong to nobody until a test adds them to the
        // scroller.
        mItems[0] = element("i1", nullptr, 1, Vec2(0, 0), Vec2(30, 10));
        mItems[1] = element("i2", nullptr, 1, Vec2(0, 0), Vec2(30, 10));
        pushElement("i1", mItems[0]);
        pushElement("i2", mItems[1]);
    }

    void TearDown() override
    {
        // Items outside the tree don't go away with the page and are removed by hand. One that has
        // a parent goes with it, and one that removeAll(true) already removed must not be removed
        // twice. This has to happen before the base takes the page down.
        for (UIElement* item : mItems)
            if (!item->getParent() && !item->isRemoved())
                item->remove();
        LuaUIPropsFixture::TearDown();
    }

    UIElement* mList = nullptr;
    UIPScroller* mScroller = nullptr;
    UIElement* mItems[2] = {};
};

TEST_F(LuaUIScrollerTest, SetupMakesOneContainerAndKeepsAValidType)
{
    // The scroller exists here but has no container yet, so the nil stands for a null pointer and
    // not for a missing object.
    EXPECT_EQ(eval("return scroller:getContainer()"), "nil");
    EXPECT_EQ(eval("return scroller:getFirstChild()"), "nil");
    eval("scroller:setup(1, 2)");
    EXPECT_EQ(eval("local c = scroller:getContainer() return getmetatable(c) == UIElement"), "true");
    ASSERT_NE(mScroller->getContainer(), nullptr);
    EXPECT_STREQ(mScroller->getContainer()->getCharName(), "_container");
    EXPECT_EQ(mScroller->getContainer()->getParent(), mList);
    // The 2 given to setup is kept as it is; the clamp changes just the values past INT32_MAX.
    EXPECT_EQ(mScroller->getLayerRange(), 2);
    EXPECT_EQ(eval("return scroller:getScrollType()"), "1");

    // A second setup adds no child; a type of 3 is refused and the old one kept.
    eval("scroller:setup(3, 4)");
    // Still one child: the second setup used the container of the first, although its type was
    // refused.
    EXPECT_EQ(childCount(mList), 1);
    EXPECT_EQ(mAsserts.countExpression("scrollType < numScrollTypes"), 1);
    EXPECT_EQ(eval("return scroller:getScrollType()"), "1");
    // The refusal covers the type alone. The layer range of the same call is taken over, so it
    // goes from 2 to 4.
    EXPECT_EQ(mScroller->getLayerRange(), 4);

    // Not a number: the reader's line, and type 0.
    mLog.clear();
    eval("scroller:setup('vertical', 0)");
    EXPECT_EQ(mLog.count("function must return a number, actual return type is [string]\n"), 1);
    // The type was 1 before, so this shows that the 0 from the reader was really applied and not
    // refused like the 3.
    EXPECT_EQ(mScroller->getScrollType(), UIPScroller::stHorz);

    // A range past the signed numbers covers every layer above, as the clip prop's depth does.
    eval("scroller:setup(0, 0xFFFFFFFF)");
    // Without the clamp in scroller_setup the range would have arrived as -1.
    EXPECT_EQ(mScroller->getLayerRange(), INT32_MAX);
    EXPECT_EQ(childCount(mList), 1);
}

TEST_F(LuaUIScrollerTest, ItemsGoIntoTheContainerAndScroll)
{
    eval("scroller:setup(0, 0)");
    UIElement* container = mScroller->getContainer();
    eval("scroller:add(i1) scroller:add(i2) scroller:flushAndArrange(Vec2(4, 0), false)");
    EXPECT_EQ(mItems[0]->getParent(), container);
    EXPECT_EQ(mItems[1]->getParent(), container);
    // The first item is 30 wide and the spacing adds 4, so the second starts 34 to its right.
    EXPECT_EQ(mItems[1]->getPosition().x - mItems[0]->getPosition().x, 34.0f);
    // eval gives back text, but this check needs the element's pointer, so the snippet is run by
    // hand and its result read from the stack. lua_settop then clears the stack for the later
    // snippets.
    lua_State* L = luaZyr::getState();
    luaL_loadstring(L, "return scroller:getFirstChild()");
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(luaZyr::fromLua<UIElement*>(L, -1), mItems[0]);
    lua_settop(L, 0);

    // 64 units of content in a 32-unit viewport: half way is 16.
    const struct
    {
        const char* code;
        const char* expected;
    } cases[] = {
        {"scroller:setScrollPosition(Vec2(16, 0)) local p = scroller:getScrollPosition() return p.x .. ' ' "
         ".. p.y",
         "16 0"},
        {"return scroller:getScrollPercent()", "50"},
        {"scroller:setScrollPercent(100) return scroller:getScrollPosition().x", "32"},
        {"scroller:setScrollPercent(0) return scroller:getScrollPercent()", "0"},
    };
    // The rows share one scroller and run in order: the 50 in the second row is the position 16
    // left by the first, out of a scrollable 64 - 32 = 32. The same 32 is the position at 100
    // percent.
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.code), c.expected) << c.code;

    eval("scroller:setTouched(true) scroller:setAdditionalSpace(Vec2(2, 3)) scroller:forceStop()");
    EXPECT_TRUE(mScroller->isTouched());
    EXPECT_EQ(mScroller->getVelocity(), Vec2());
    // -1 means that the scroller has no clip pass. It has one after setup without asking, and
    // setNeedClipRect(false) takes it away.
    EXPECT_NE(mScroller->getClipPassId(), -1);
    eval("scroller:setNeedClipRect(false)");
    EXPECT_EQ(mScroller->getClipPassId(), -1);

    eval("scroller:remove(i1)");
    EXPECT_EQ(mItems[0]->getParent(), nullptr);
    // The zero covers the whole test so far, so the report expected next can come from nothing but
    // the second remove.
    EXPECT_EQ(mAsserts.count(), 0u);
    // Not in the container: the prop's report, and nothing happens.
    eval("scroller:remove(i1)");
    EXPECT_EQ(mAsserts.count(), 1u);
    eval("scroller:removeAll(false)");
    EXPECT_EQ(mItems[1]->getParent(), nullptr);
    // Taken out but not removed, so the same item can be added again in the next step.
    EXPECT_FALSE(mItems[1]->isRemoved());
    eval("scroller:add(i2) scroller:removeAll(true)");
    // With true the item is gone as an element, and TearDown skips it because of this flag.
    EXPECT_TRUE(mItems[1]->isRemoved());
    EXPECT_EQ(eval("scroller:flush() return scroller:getFirstChild()"), "nil");
}

TEST_F(LuaUIScrollerTest, AnItemThatIsNotAnElementIsReportedAndReadAsNull)
{
    // The container has to exist first, since its child count is what shows that nothing was
    // added.
    eval("scroller:setup(0, 0)");
    pushProp<UIPImage>("image");
    const struct
    {
        const char* item;
        const char* line;
    } cases[] = {
        {"image", "function must return a userdata of class [UIElement], actual class is [UIPImage], index: 2\n"},
        {"'i1'", "function must return a userdata [string], index: 2\n"},
        {"nil", nullptr},
    };
    // Log and assertions are cleared for each row, so a count of 1 belongs to that row alone. The
    // row with nil has no line to look for.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.item);
        mLog.clear();
        mAsserts.clear();
        eval(std::string("scroller:add(") + c.item + ")");
        if (c.line)
        {
            EXPECT_EQ(mLog.count(c.line), 1);
        }
        // The null item is the prop's report.
        EXPECT_EQ(mAsserts.count(), 1u);
        // A null item is reported and then dropped, so the container stays empty in each of the
        // three cases.
        EXPECT_EQ(childCount(mScroller->getContainer()), 0);
    }
}

// ---- Slider, touch wall and clip rectangle -----------------------------------------

TEST_F(LuaUIInputPropsTest, TheSliderTakesItsMaterialsByNameAndMoves)
{
    // The width of 100 is the base of the positions below: the thumb's travel ends 8 units in from
    // either side, at 8 and 92.
    mElement->setSize(Vec2(100, 10));
    UIPSlider* slider = pushProp<UIPSlider>("slider");
    colour("thumb", 0xFFFF0000u);
    colour("fill", 0xFF00FF00u);
    // Four cases of a name in one call: 'thumb' and 'fill' are known, 'nothing' is unknown and ''
    // is empty. The last two turn into null materials, and for the last one this shows as a
    // missing second fill sprite.
    eval("slider:setup(0, 'thumb', 'nothing', 'fill', '', false)");
    ASSERT_NE(slider->getThumbSprite(), nullptr);
    EXPECT_EQ(slider->getThumbSprite()->getMaterial(), Material::get("thumb"));
    EXPECT_NE(slider->getFirstFillSprite(), nullptr);
    EXPECT_EQ(slider->getSecondFillSprite(), nullptr);

    const struct
    {
        const char* code;
        const char* expected;
    } cases[] = {
        {"return slider:getSliderPercent()", "0"},
        {"slider:setSliderPercent(50) return slider:getSliderPercent()", "50"},
        {"slider:setSliderPosition(8) return slider:getSliderPercent()", "0"},
        {"slider:setSliderPosition(92) return slider:getSliderPercent()", "100"},
    };
    // Position and percent describe the same state: position 8 gives 0 percent and 92 gives 100.
    // The rows leave the thumb at the right end, hence the new percent after the loop.
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.code), c.expected) << c.code;
    eval("slider:setSliderPercent(50)");
    EXPECT_EQ(eval("return slider:getSliderPosition()"), std::to_string(slider->getSliderPosition()));
    // Half of the travel from 8 to 92 is 42, and 8 + 42 = 50.
    EXPECT_EQ(slider->getSliderPosition(), 50);
    EXPECT_EQ(mAsserts.count(), 0u);

    // A type that is not a number is 0 after the reader's line; a bad one changes nothing.
    mLog.clear();
    eval("slider:setup('vertical', 'fill', '', '', '', true)");
    EXPECT_EQ(mLog.count("function must return a number, actual return type is [string]\n"), 1);
    // The new thumb material proves that the call went through with type 0.
    EXPECT_EQ(slider->getThumbSprite()->getMaterial(), Material::get("fill"));
    eval("slider:setup(2, 'thumb', '', '', '', true)");
    EXPECT_EQ(mAsserts.countExpression("sliderType < numSliderTypes"), 1);
    // A refused type stops the slider's setup before the materials, so 'thumb' is not taken. The
    // scroller differs, as it still takes over its layer range.
    EXPECT_EQ(slider->getThumbSprite()->getMaterial(), Material::get("fill"));
}

TEST_F(LuaUIInputPropsTest, TheTouchWallAndTheClipRectangleTakeTheirSettings)
{
    UIPTouchWall* wall = pushProp<UIPTouchWall>("wall");
    eval("wall:setDisabled(true)");
    // The flag is read on the C++ prop, since scripts have no getter for it.
    EXPECT_TRUE(wall->isDisabled());
    eval("wall:setDisabled(false)");
    EXPECT_FALSE(wall->isDisabled());

    // What shows: a red 40 x 40 image one layer above a 16 x 16 clip at (8, 8).
    frame();
    // A frame without the clip was drawn before this point, so the pixels read later depend on the
    // elements made from here on.
    UIElement* clipped = element("clipped", mPage, 10, Vec2(8, 8), Vec2(16, 16));
    UIPClipRect* clip = pushProp<UIPClipRect>("clip", clipped);
    UIElement* picture = element("picture", clipped, 1, Vec2(0, 0), Vec2(40, 40));
    colour("red", kRed);
    // The material is set without resizing the element, and the size is given explicitly, so the
    // picture is 40 x 40 whatever the size of the material.
    picture->getOrCreateProp<UIPImage>()->setMaterial("red", false);
    picture->setSize(Vec2(40, 40));
    eval("clip:setup(1)");
    EXPECT_EQ(clip->getDepth(), 1);
    EXPECT_NE(clip->getPassId(), -1);
    frame();
    // The clip covers 8 to 23 on both axes, so (9, 9) and (23, 23) lie just inside its corners.
    // (30, 30) and (30, 10) are within the picture, which reaches to 47, but outside the clip, and
    // stay black.
    EXPECT_EQ(pixel(9, 9), 0xFF0000u);
    EXPECT_EQ(pixel(23, 23), 0xFF0000u);
    EXPECT_EQ(pixel(30, 30), 0x000000u);
    EXPECT_EQ(pixel(30, 10), 0x000000u);
    // Depth 0 leaves the picture's layer out.
    eval("clip:setup(0)");
    EXPECT_EQ(clip->getDepth(), 0);
    frame();
    // The same pixel that was black at depth 1 is red now, so the picture is drawn past the
    // rectangle again.
    EXPECT_EQ(pixel(30, 30), 0xFF0000u);
}

// ---- A script that drives several props -----------------------------------------

// testdata's volume row: a slider at (8, 4), 48 x 16, whose changes the script
// shows on a bar at (8, 24), 48 x 8, and on a label below it.
class LuaUIVolumeRowTest : public zyr_test::LuaUIPropsFixture
{
protected:
    void SetUp() override
    {
        LuaUIPropsFixture::SetUp();
        // The font file must be in the data folder before loadFont looks for it by its bare name.
        // If loading fails, the fatal assertion keeps the test body from running.
        std::filesystem::copy_file(ZYR_TEST_FONT, mRoot / "data" / "bender.ttf");
        ASSERT_TRUE(zyr_freetype::loadFont("Bender", "bender.ttf"));
        colour("volume_knob", 0xFFFFFFFFu);
        colour("volume_knob_held", 0xFF00FF00u);
        colour("volume_level", zyr_test::kRed);
        mRow = element("volume", mPage, 10, Vec2(8, 4), Vec2(48, 16));
        mSlider = pushProp<UIPSlider>("slider", mRow);
        mBar = pushProp<UIPBar>("bar", element("level", mPage, 10, Vec2(8, 24), Vec2(48, 8)));
        mLabel = pushProp<UIPText>("label", element("label", mPage, 10, Vec2(8, 32), Vec2(48, 14)));
        // This is the link between the slider and the script: a position change calls the Lua
        // function volume_changed right away, inside the slider's own event. The callback answers
        // false for each event, the handled one included.
        mRow->setPropEventCallback([](unsigned kind, unsigned event, long) {
            if (kind == 6 && event == UIPSlider::evPositionChanged)
            {
                EXPECT_TRUE(luaZyr::callLuaFunc<bool>(nullptr, "volume_changed"));
            }
            return false;
        });
        ASSERT_TRUE(luaZyr::loadScript("scripts/uiprops_volume.lua", 0));
        // Whatever the set-up reported is dropped, so that the check for zero assertions at the
        // end of the test speaks for the test's own steps.
        mAsserts.clear();
        mLog.clear();
    }

    // Makes an event with a single touch and sends it to the page, so it has to find its way to
    // the slider as real input would. The touch is entered in both lists, the event's own and the
    // one of all touches.
    bool input(int32_t type, Vec2 at, Vec2 previous)
    {
        InputEvent event;
        event.type = type;
        event.count = 1;
        event.positions[0] = at;
        event.previousPositions[0] = previous;
        event.allCount = 1;
        event.allPositions[0] = at;
        event.allPreviousPositions[0] = previous;
        return mPage->processInput(event);
    }

    UIElement* mRow = nullptr;
    UIPSlider* mSlider = nullptr;
    UIPBar* mBar = nullptr;
    UIPText* mLabel = nullptr;
};

TEST_F(LuaUIVolumeRowTest, DraggingTheSliderFillsTheBarThroughTheScript)
{
    // The script fills in the slider, bar and label here. Before this call they have no materials
    // or text, and the next two assertions guard the pointers used later.
    EXPECT_TRUE(luaZyr::callLuaFunc<bool>(nullptr, "volume_setup", "Bender"));
    ASSERT_NE(mSlider->getThumbSprite(), nullptr);
    ASSERT_NE(mLabel->getTextSprite(), nullptr);
    // The width is kept now because the label's exact size depends on the font; the test can then
    // ask just for a wider text.
    const float emptyWidth = mLabel->getTextSprite()->getSize().x;

    // The thumb starts at the left end; dragged past the right one it gives 100.
    EXPECT_TRUE(input(InputEvent::itBegan, Vec2(16, 12), Vec2(16, 12)));
    // The touch at x = 16 lies 8 units inside the row, on the resting thumb, and pressing swaps
    // its material.
    EXPECT_EQ(mSlider->getThumbSprite()->getMaterial(), Material::get("volume_knob_held"));
    // The row spans x = 8 to 56, so 60 is past its right end and the value has to stop at 100.
    input(InputEvent::itMoved, Vec2(60, 12), Vec2(16, 12));
    input(InputEvent::itEnded, Vec2(60, 12), Vec2(60, 12));
    EXPECT_EQ(mSlider->getSliderPercent(), 100);
    // Nothing in C++ sets the bar; the value came through the event callback and the script.
    EXPECT_EQ(mBar->getProgress(), 100.0f);
    EXPECT_GT(mLabel->getTextSprite()->getSize().x, emptyWidth);  // "100%"
    frame();
    // The bar spans x = 8 to 56, and both pixels lie 2 units from an end, so it is filled over its
    // whole length.
    EXPECT_EQ(pixel(10, 28), 0xFF0000u);
    EXPECT_EQ(pixel(54, 28), 0xFF0000u);

    // Set by the script, a quarter.
    EXPECT_TRUE(luaZyr::callLuaFunc<bool>(nullptr, "volume_set", 25));
    EXPECT_EQ(mBar->getProgress(), 25.0f);
    frame();
    // A quarter of 48 is 12, so the filling ends at x = 20: the pixel at 18 is still red and the
    // one at 40 is black.
    EXPECT_EQ(pixel(10, 28), 0xFF0000u);
    EXPECT_EQ(pixel(18, 28), 0xFF0000u);
    EXPECT_EQ(pixel(40, 28), 0x000000u);
    EXPECT_EQ(mAsserts.count(), 0u);
    // Script errors are collected apart from the assertions, so both have to be empty.
    EXPECT_TRUE(gErrors.empty());
}

// ---- Text edit -------------------------------------------------------------------

struct FieldCall
{
    // One opened text field as the platform would have received it. The strings are copies, so
    // they can be compared after the call that delivered them is over.
    float x = 0, y = 0;
    std::string text;
    std::string placeholder;
    uint64_t options = 0;
};
// The list is global because the platform takes plain functions, which can't carry a fixture with
// them. It outlives a single test, so SetUp clears it.
std::vector<FieldCall> gFields;

// Stands in for the platform's text field: it notes the place, the texts and the options, ignores
// the other arguments and opens nothing. Text and place-holder must not be null, because a
// std::string is built from each.
int32_t recordTextField(float x, float y, float, float, const char*, float, int32_t, const char* text,
                        const char* placeholder, uint32_t, platform::TextFieldListener*, uint64_t options)
{
    gFields.push_back({x, y, text, placeholder, options});
    return 1;
}

// Counterpart of recordTextField with nothing to close; the test drives the end of an edit through
// onEditFinished.
int32_t closeTextField()
{
    return 1;
}

// The element "el" at (10, 20), 40 x 12, with a text edit pushed as `edit`,
// the font "Bender" and a recording text field.
class LuaUITextEditTest : public zyr_test::LuaUIPropsFixture
{
protected:
    void SetUp() override
    {
        LuaUIPropsFixture::SetUp();
        std::filesystem::copy_file(ZYR_TEST_FONT, mRoot / "data" / "bender.ttf");
        ASSERT_TRUE(zyr_freetype::loadFont("Bender", "bender.ttf"));
        gFields.clear();
        // The callbacks are in place before the prop exists, so an edit started by a test ends up
        // in gFields.
        platform::setAddTextField(recordTextField);
        platform::setRemoveTextField(closeTextField);
        mElement->setPosition(Vec2(10, 20), true);
        mElement->setSize(Vec2(40, 12));
        // The text edit is pushed without a text prop on its element. Tests that need one add it
        // themselves, which lets them check both cases.
        mEdit = pushProp<UIPTextEdit>("edit");
    }

    void TearDown() override
    {
        // The base goes first here, so the recording functions are still installed while the
        // elements are taken down. The reset then keeps them from leaking into other tests.
        LuaUIPropsFixture::TearDown();
        platform::resetCallbacks();
    }

    UIPTextEdit* mEdit = nullptr;
};

TEST_F(LuaUITextEditTest, SetupNeedsTheTextPropAndAValidKeyboard)
{
    eval("edit:setup(1, 10, 'abc', 'name', Vec2(0, 0), false, false)");
    EXPECT_EQ(mAsserts.countExpression("mOwner->hasProp<UIPText>()"), 1);
    // The settings are kept all the same.
    EXPECT_EQ(eval("return edit:getText() .. ' ' .. edit:getHolder()"), "abc name");
    // The 1 is valid and is kept even though the missing text prop was reported. The next setup
    // relies on it as the old value.
    EXPECT_EQ(mEdit->getKeyboardType(), 1);

    mAsserts.clear();
    UIPText* text = mElement->getOrCreateProp<UIPText>();
    text->setup("", "Bender", 12, 0xFFFFFFFFu, Vec2(), UIPText::cmDockLeftTop, 0, false, 0);
    eval("edit:setup(4, -1, '', 'your name', Vec2(0, 0), false, false)");
    // 4 is past the last keyboard type, so the 1 from before stays. The report about the text prop
    // is gone because the element has one now.
    EXPECT_EQ(mAsserts.countExpression("keyboardType < numKeyboardTypes"), 1);
    EXPECT_EQ(mAsserts.countExpression("mOwner->hasProp<UIPText>()"), 0);
    EXPECT_EQ(mEdit->getKeyboardType(), 1);
    // An empty text shows the place-holder in the text prop.
    EXPECT_NE(text->getTextSprite(), nullptr);
    // The colour tells the place-holder from a real text: the prop was set up in white, and the
    // edit changed it.
    EXPECT_EQ(text->getFontColor(), UIPTextEdit::kPlaceholderColour);

    // The text keeps 2047 characters, with the string's report.
    mAsserts.clear();
    eval("edit:setup(0, -1, string.rep('x', 3000), '', Vec2(0, 0), false, false)");
    // Of the 3000 characters the first 2047 stay, and the cut is reported once and not per lost
    // character.
    EXPECT_EQ(std::string(mEdit->getText()), std::string(2047, 'x'));
    EXPECT_EQ(mAsserts.countExpression("!*p"), 1);
    EXPECT_EQ(mAsserts.count(), 1u);
}

TEST_F(LuaUITextEditTest, StartEditOpensTheFieldWithTheScriptsSettings)
{
    // Without the text prop editing is refused.
    eval("edit:setup(0, 8, 'abc', '', Vec2(0, 0), false, false)");
    // The refusal comes before the platform is asked, so no field is recorded either.
    EXPECT_EQ(eval("return edit:startEdit()"), "false");
    EXPECT_TRUE(gFields.empty());

    mElement->getOrCreateProp<UIPText>()->setup("", "Bender", 12, 0xFFFFFFFFu, Vec2(), UIPText::cmDockLeftTop, 0, false,
                                                0);
    // Where the root stands is not assumed; the test keeps its position and checks the shift and
    // the return against it.
    const Vec2 root = UIElement::getRoot()->getPosition();
    // The setters run after setup and override what it was given. The closing setText(nil) must
    // change nothing, so the field is expected to open with 'hello'.
    eval("edit:setup(2, 8, 'abc', '', Vec2(0, 0), false, true) "
         "edit:setText('hello') edit:setHolder('who?') edit:setCapitalize(true) "
         "edit:setCorrectOffset(Vec2(3, 4)) edit:setShiftRootForEditState(Vec2(0, -10)) "
         "edit:setText(nil)");
    EXPECT_EQ(eval("return edit:startEdit()"), "true");
    ASSERT_EQ(gFields.size(), 1u);
    // The element is at (10, 20) and the correction is (3, 4), which gives x = 13 and y = 24. The
    // root's shift of -10 then moves the field up to 14.
    EXPECT_EQ(gFields[0].x, 13.0f);
    EXPECT_EQ(gFields[0].y, 24.0f - 10.0f);
    EXPECT_EQ(gFields[0].text, "hello");
    EXPECT_EQ(gFields[0].placeholder, "who?");
    // The options carry the keyboard type 2 and allowEmpty as false from setup, with the platform
    // flag from setup and the capitals from setCapitalize both on.
    EXPECT_EQ(gFields[0].options, UIPTextEdit::packOptions(2, false, true, true));
    EXPECT_EQ(UIElement::getRoot()->getPosition(), root + Vec2(0, -10));
    EXPECT_TRUE(mEdit->isInEdit());

    // The platform's answer is played by hand. It stores the new text and puts the root back where
    // it was before the edit.
    mEdit->onEditFinished("done", false);
    EXPECT_EQ(eval("return edit:getText()"), "done");
    EXPECT_EQ(UIElement::getRoot()->getPosition(), root);
}

// ---- On the class table ------------------------------------------------------------

TEST_F(LuaUIInputPropsTest, MethodsCalledOnTheClassTableRefuse)
{
    // The colon passes the class table itself as the object. luaSelf accepts it and gives null, so
    // getters answer nil, and startEdit, which answers a boolean, gives false.
    const struct
    {
        const char* call;
        const char* expected;
    } cases[] = {
        {"UIPScroller:getScrollPosition()", "nil"}, {"UIPScroller:getScrollPercent()", "nil"},
        {"UIPScroller:getScrollType()", "nil"},     {"UIPScroller:getFirstChild()", "nil"},
        {"UIPScroller:getContainer()", "nil"},      {"UIPSlider:getSliderPosition()", "nil"},
        {"UIPSlider:getSliderPercent()", "nil"},    {"UIPTextEdit:startEdit()", "false"},
        {"UIPTextEdit:getText()", "nil"},           {"UIPTextEdit:getHolder()", "nil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("return ") + c.call), c.expected) << c.call;
    // The calls run as one chunk that ends in "return 1". An error in one of them would stop the
    // chunk and put its message in place of the 1.
    EXPECT_EQ(eval("UIPScroller:setup(0, 0) UIPScroller:add(nil) UIPScroller:removeAll(true) UIPScroller:flush() "
                   "UIPScroller:setScrollPercent(5) UIPSlider:setup(0, 'a', 'b', 'c', 'd', true) "
                   "UIPSlider:setSliderPercent(5) UIPTextEdit:setup(0, 1, 'a', 'b', Vec2(0, 0), true, true) "
                   "UIPTextEdit:setText('a') UIPTouchWall:setDisabled(true) UIPClipRect:setup(3) return 1"),
              "1");
    // Even add(nil) leaves no report, because that report is made by a prop and there is none
    // here.
    EXPECT_EQ(mAsserts.count(), 0u);
    // A number is neither an object nor the class table, so it gets the Lua error and not the
    // quiet nil.
    const std::string error = eval("return UIPScroller.getScrollType(1)");
    EXPECT_NE(error.find("bad argument #1 to 'getScrollType' (luaL_UIPScroller expected, got number)"),
              std::string::npos)
        << error;
}
}  // namespace
