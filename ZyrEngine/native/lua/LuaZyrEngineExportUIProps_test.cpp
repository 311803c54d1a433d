/*
 * Runs short Lua snippets against the script bindings of the UI props and checks the outcome from
 * both sides, through script getters and through the C++ props behind them. Each test starts from
 * the fixture's element and Lua state, with image, button and screen-resizable props already
 * published as globals. Snippet results come back as text, so expectations are strings such as
 * "true" or "nil", and a script error comes back as its message. Bad arguments are judged by
 * counting captured log lines and assertions, so captures are cleared before a count that must
 * stand alone. The text, bar and background tests also draw a frame and read its pixels.
 */
#include "lua/LuaZyrEngineExport.h"

#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/text/TextRenderer.h"
#include "lua/LuaZyrEngineExportUIPropsTest.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/UIPButton.h"
#include "ui/elems/props/UIPImage.h"
#include "ui/elems/props/UIPBar.h"
#include "ui/elems/props/UIPScaledBg.h"
#include "ui/elems/props/UIPScreenResizable.h"
#include "ui/elems/props/UIPText.h"

#include <filesystem>
#include <string>

namespace
{
// The element "el" holding an image, a button and a screen-resizable prop,
// pushed to the scripts as `image`, `button` and `resizable`, and the
// 16 x 16 materials "red" and "blue".
class LuaUIPropsTest : public zyr_test::LuaUIPropsFixture
{
protected:
    // The base must run first: pushProp needs both the element and the Lua state that it creates.
    void SetUp() override
    {
        LuaUIPropsFixture::SetUp();
        pushProp<UIPImage>("image");
        pushProp<UIPButton>("button");
        pushProp<UIPScreenResizable>("resizable");
        colour("red", 0xFFFF0000u);
        colour("blue", 0xFF0000FFu);
        // Drops whatever making the props and materials reported, so a test's counts cover only
        // its own calls.
        mAsserts.clear();
        mLog.clear();
    }

    // Returns the same prop that SetUp pushed as a global, so a C++ check sees what the script
    // changed.
    UIPButton* button() { return mElement->getOrCreateProp<UIPButton>(); }
    UIPImage* image() { return mElement->getOrCreateProp<UIPImage>(); }
};

TEST_F(LuaUIPropsTest, ClassesAndTheirConstantsArePublished)
{
    // The expected count stands beside the names because the two checks complement each other: the
    // names find a missing method, the count finds an added one that the list doesn't know.
    const struct
    {
        const char* name;
        const char* methods;
        uint32_t count;
        uint32_t actual;
    } classes[] = {
        {"UIPImage",
         "setMaterial getMaterial setAddEffect setNearestFiltering setFlipX setFlipY setColor setAngle "
         "getAngle "
         "adjustColor getImageSprite",
         11, luaZyr::LuaType<UIPImage>::luaClass().getNumMethods()},
        {"UIPButton",
         "setStateInfo setAdditionalSpace setMode getMode setChecked getChecked setDragEnabled "
         "setSizeFromNormalState getImageSprite withAddImage startBlink stopBlink setBlinkInterpolate "
         "buttonHighlightVisibility setFlag setMouseMoveEventDisabled",
         16, luaZyr::LuaType<UIPButton>::luaClass().getNumMethods()},
        {"UIPText",
         "setup change getFontName getFontSize getFontColor getTextSprite setFontColor setAngle getAngle "
         "isRTLText",
         10, luaZyr::LuaType<UIPText>::luaClass().getNumMethods()},
        {"UIPBar", "setup setProgress getProgress setColor getRealSize setAddEffect", 6,
         luaZyr::LuaType<UIPBar>::luaClass().getNumMethods()},
        {"UIPScaledBg", "setup setColor", 2, luaZyr::LuaType<UIPScaledBg>::luaClass().getNumMethods()},
        {"UIPScreenResizable", "setFillMethod", 1, luaZyr::LuaType<UIPScreenResizable>::luaClass().getNumMethods()},
    };
    for (const auto& c : classes)
    {
        SCOPED_TRACE(c.name);
        // The global must be the very table the registry holds as the metatable, and its own
        // __index, so that a method lookup on an instance lands in it.
        EXPECT_EQ(eval(std::string("return ") + c.name + " == debug.getregistry().luaL_" + c.name + " and " + c.name +
                       ".__index == " + c.name),
                  "true");
        // rawget ignores metatables, so a method counts only if it sits in the class table itself.
        // The missing names are joined into the result, so a failure prints them and an empty
        // string means none.
        EXPECT_EQ(eval(std::string("local missing = {} for m in string.gmatch('") + c.methods +
                       "', '%S+') do if type(rawget(" + c.name +
                       ", m)) ~= 'function' then missing[#missing + 1] = m end end "
                       "return table.concat(missing, ' ')"),
                  "");
        EXPECT_EQ(c.actual, c.count);
    }
    // Each prop comes with its own metatable.
    EXPECT_EQ(eval("return getmetatable(image) == UIPImage and getmetatable(button) == UIPButton and "
                   "getmetatable(resizable) == UIPScreenResizable"),
              "true");
    EXPECT_EQ(eval("return table.concat({UIPButton.LINEAR, UIPButton.PARABOLIC, UIPButton.INV_PARABOLIC, "
                   "UIPButton.INSTANTLY}, ' ')"),
              "0 1 2 3");
    // The content modes sit beside the text's methods.
    EXPECT_EQ(eval("return table.concat({UIPText.cmParentFit, UIPText.cmDockLeftTop, UIPText.cmDockLeftCenter, "
                   "UIPText.cmDockCenter}, ' ') .. ' ' .. type(rawget(UIPText, 'setup'))"),
              "0 1 2 3 function");
    // Called with a dot, so 5 itself is argument 1 where the prop belongs. A plain number raises
    // an error, unlike the class table, which MethodsCalledOnTheClassTableRefuse passes without
    // one.
    const std::string error = eval("return UIPButton.getMode(5)");
    EXPECT_NE(error.find("bad argument #1 to 'getMode' (luaL_UIPButton expected, got number)"), std::string::npos)
        << error;
}

TEST_F(LuaUIPropsTest, TheImageShowsItsMaterialAndLook)
{
    // The rows run in order on one image and build on each other: the first needs it without a
    // material, the second sets 'red', the third finds that material on the sprite.
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"image:getMaterial()", "nil"},
        {"image:setMaterial('red', false) return image:getMaterial():getName()", "red"},
        {"image:getImageSprite():getMaterial():getName()", "red"},
        {"getmetatable(image:getImageSprite()) == Sprite", "true"},
        {"image:setAngle(1.5) return image:getAngle()", "1.5"},
        {"image:adjustColor(0.5, 1, 1)", "true"},
    };
    for (const auto& c : cases)
    {
        // A row without its own return gets one in front, so "image:getMaterial()" runs as "return
        // image:getMaterial()". Rows that begin with a statement must bring their own.
        const std::string code = std::string(c.expression).find("return") == std::string::npos
                                     ? std::string("return ") + c.expression
                                     : c.expression;
        EXPECT_EQ(eval(code), c.expected) << c.expression;
    }
    // These settings have no script getter, so they are read back from the C++ prop. The colour
    // 0x80112233 comes back from the sprite as 0xFF112233.
    eval("image:setAddEffect(true) image:setNearestFiltering(true) image:setFlipX(true) image:setFlipY(true) "
         "image:setColor(0x80112233)");
    EXPECT_TRUE(image()->getAddEffect());
    EXPECT_TRUE(image()->getNearestFiltering());
    EXPECT_TRUE(image()->getFlipX());
    EXPECT_TRUE(image()->getFlipY());
    ASSERT_NE(image()->getImageSprite(), nullptr);
    // The tint's alpha gives way to the element's.
    EXPECT_EQ(image()->getImageSprite()->getColorARGB(), 0xFF112233u);
    // Must come before the unknown material below, which logs on purpose.
    EXPECT_TRUE(mLog.records().empty());

    // An unknown material keeps the current one, with the prop's report.
    eval("image:setMaterial('none', false)");
    EXPECT_EQ(eval("return image:getMaterial():getName()"), "red");
    const std::string report = "Fail to set image of UI element with path '" + path() + "', material with name 'none'";
    // Counts lines that contain the report, so text around it doesn't matter, while a second copy
    // of it would fail the test.
    int reports = 0;
    for (const std::string& line : lines())
        reports += line.find(report) != std::string::npos ? 1 : 0;
    EXPECT_EQ(reports, 1);
}

TEST_F(LuaUIPropsTest, TheButtonTakesItsStatesModesAndBlinks)
{
    // The button's sprite takes its material from state 0 here; the later failure on state 1 is
    // checked only by its log line.
    eval("button:setStateInfo(0, 'blue', Vec2(1, 2), Vec2(1, 1), 0xFFFFFFFF)");
    EXPECT_EQ(eval("return button:getImageSprite():getMaterial():getName()"), "blue");
    EXPECT_TRUE(mLog.records().empty());

    // An unknown name is logged with the element's path and sets no material.
    eval("button:setStateInfo(1, 'missing', Vec2(0, 0), Vec2(1, 1), 0)");
    EXPECT_EQ(mLog.count("Fail to set button state info of UI element at path '" + path() +
                         "', material with name 'missing' not found!\n"),
              1);

    // Run in order on one button. Mode 1 stays set after the loop, which the last check of this
    // test relies on.
    const struct
    {
        const char* code;
        const char* expected;
    } cases[] = {
        {"return button:getMode()", "0"},
        {"button:setMode(1) return button:getMode()", "1"},
        {"button:setChecked(true) return button:getChecked()", "true"},
        {"button:setChecked(false) return button:getChecked()", "false"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.code), c.expected) << c.code;

    eval("button:setAdditionalSpace(Vec2(3, 4)) button:startBlink(0.5, 0.5, 2)");
    EXPECT_EQ(button()->getAdditionalSpace(), Vec2(3, 4));
    EXPECT_TRUE(button()->isBlinking());
    eval("button:stopBlink()");
    EXPECT_FALSE(button()->isBlinking());

    // The flag bits are read as a 16-bit number and reach the button's sprite.
    Sprite* sprite = button()->getImageSprite();
    // Both conditions stop the test: the pointer is used below, and only a sprite that starts
    // visible can show that the flag hides it.
    ASSERT_NE(sprite, nullptr);
    ASSERT_TRUE(sprite->isVisible());
    const std::string hidden = std::to_string(unsigned(SPRITE_FLAG_HIDDEN));
    eval("button:setFlag(" + hidden + ", true)");
    EXPECT_FALSE(sprite->isVisible());
    // 65536 is bit 16, just above a 16-bit number. It is cut off, leaving the plain hidden flag,
    // so this call clears what the previous one set.
    eval("button:setFlag(" + hidden + " + 65536, false)");
    EXPECT_TRUE(sprite->isVisible());

    // A mode that is not a number is reported with the reader's line and read as 0.
    mLog.clear();
    eval("button:setMode('one')");
    EXPECT_EQ(mLog.count("function must return a number, actual return type is [string]\n"), 1);
    // The mode was 1 from the table above, so 0 shows that the bad value was stored as 0 and not
    // ignored.
    EXPECT_EQ(button()->getMode(), 0u);
}

TEST_F(LuaUIPropsTest, TheScreenResizablePropStoresAndAppliesItsFillMethod)
{
    // With false the method is only stored, so the element must still measure 20 x 10.
    eval("resizable:setFillMethod(1, false)");
    EXPECT_EQ(mElement->getOrCreateProp<UIPScreenResizable>()->getFillMethod(), 1);
    EXPECT_EQ(mElement->getSize(), Vec2(20, 10));
    // Applied now: the screen's width, the element's own height.
    eval("resizable:setFillMethod(1, true)");
    EXPECT_EQ(mElement->getSize().y, 10.0f);
    EXPECT_NE(mElement->getSize().x, 20.0f);
}

TEST_F(LuaUIPropsTest, MethodsCalledOnTheClassTableRefuse)
{
    // The colon passes the class table itself as self, so "UIPImage:getAngle()" has no prop behind
    // it. Each call must return nil or false instead of raising an error.
    const struct
    {
        const char* call;
        const char* expected;
    } cases[] = {
        {"UIPImage:getMaterial()", "nil"},
        {"UIPImage:getAngle()", "nil"},
        {"UIPImage:adjustColor(1, 1, 1)", "false"},
        {"UIPImage:getImageSprite()", "nil"},
        {"UIPButton:getMode()", "nil"},
        {"UIPButton:getChecked()", "false"},
        {"UIPButton:getImageSprite()", "nil"},
        {"UIPText:setup('a', 'Bender', 14, 0, Vec2(0, 0), 0, 0, false, 0)", "false"},
        {"UIPText:change('a')", "false"},
        {"UIPText:getFontName()", "nil"},
        {"UIPText:getTextSprite()", "nil"},
        {"UIPText:isRTLText()", "false"},
        {"UIPBar:getProgress()", "nil"},
        {"UIPBar:getRealSize()", "nil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("return ") + c.call), c.expected) << c.call;
    // The setters do nothing.
    EXPECT_EQ(eval("UIPImage:setMaterial('red', false) UIPButton:setMode(1) UIPButton:startBlink(1, 1, 1) "
                   "UIPScreenResizable:setFillMethod(0, true) UIPBar:setup('red', '', '', 0, 0) "
                   "UIPScaledBg:setup('x%s', false) UIPScaledBg:setColor(0) return 1"),
              "1");
    // The element's own props must be untouched: 'red' went to the class table, so the image still
    // has no material.
    EXPECT_EQ(image()->getMaterial(), nullptr);
    EXPECT_EQ(button()->getMode(), 0u);
    EXPECT_FALSE(button()->isBlinking());
}

// The text prop of "el", pushed as `text`, with the font "Bender".
class LuaUITextTest : public LuaUIPropsTest
{
protected:
    // The font file must be in the data folder before loadFont asks for it by its bare name, and
    // loaded before a test calls setup with "Bender".
    void SetUp() override
    {
        LuaUIPropsTest::SetUp();
        std::filesystem::copy_file(ZYR_TEST_FONT, mRoot / "data" / "bender.ttf");
        ASSERT_TRUE(zyr_freetype::loadFont("Bender", "bender.ttf"));
        mText = pushProp<UIPText>("text");
        // The element covers x 4 to 59 and y 4 to 23, inside the 64 x 48 view; the pixel check of
        // the setup test uses these bounds.
        mElement->setPosition(Vec2(4, 4), true);
        mElement->setSize(Vec2(56, 20));
    }

    // The prop behind the global `text`, kept for values that scripts can't read, such as the
    // content mode and the limits.
    UIPText* mText = nullptr;
};

TEST_F(LuaUITextTest, SetupRendersTheTextWithItsSettingsAndShowsIt)
{
    // There is no sprite until setup has rendered a text.
    EXPECT_EQ(eval("return text:getTextSprite()"), "nil");
    EXPECT_EQ(eval("return text:setup('Hi', 'Bender', 14, 0xFFFFFFFF, Vec2(0, 0), UIPText.cmDockLeftTop, 1, "
                   "false, 0)"),
              "true");
    // The order matters: setFontColor comes before the change calls that render with it, and
    // isRTLText, false after 'Hi', turns true with the last text.
    const struct
    {
        const char* code;
        const char* expected;
    } cases[] = {
        {"return text:getFontName()", "Bender"},
        {"return text:getFontSize()", "14"},
        {"return text:getFontColor() == 0xFFFFFFFF", "true"},
        {"return getmetatable(text:getTextSprite()) == Sprite", "true"},
        {"return text:isRTLText()", "false"},
        {"text:setAngle(0.25) return text:getAngle()", "0.25"},
        // Stored for the next rendering, which change makes.
        {"text:setFontColor(0xFF00FF00) return text:getFontColor() == 0xFF00FF00", "true"},
        {"return text:change('Hello')", "true"},
        {"return text:change('\\215\\169\\215\\156\\215\\149\\215\\157') and text:isRTLText()", "true"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.code), c.expected) << c.code;
    EXPECT_EQ(mText->getContentMode(), UIPText::cmDockLeftTop);
    EXPECT_EQ(mText->getAlignment(), 1);
    // A zero area takes the element's size.
    EXPECT_EQ(mText->getWidthLimit(), 56.0f);
    EXPECT_EQ(mText->getHeightLimit(), 20.0f);
    EXPECT_TRUE(mLog.records().empty());

    // What shows: white text at the element's top-left on a black screen.
    eval("text:setFontColor(0xFFFFFFFF) text:setAngle(0) text:change('HH')");
    // The colour and angle left by the table were reset just before, since a green or turned text
    // would upset the pixel check.
    frame();
    // Text pixels are shades of grey here, so comparing whole RGB values works as a brightness
    // test: 0x909090 counts as lit, 0x404040 doesn't.
    uint32_t lit = 0;
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            if (pixel(x, y) > 0x808080u)
            {
                ++lit;
                EXPECT_TRUE(x >= 4 && x < 60 && y >= 4 && y < 24) << x << "," << y;
            }
    // The bounds are checked only for lit pixels, so an empty frame would pass without this
    // minimum.
    EXPECT_GT(lit, 10u);
}

TEST_F(LuaUITextTest, SetupPassesItsArgumentsAndReportsBadOnes)
{
    // A long font name keeps 31 characters, with the string's report; an
    // unknown font renders nothing.
    EXPECT_EQ(eval("return text:setup('Hi', string.rep('f', 40), 14, 0, Vec2(30, -2), 2, 0, true, 3)"), "false");
    // The name is stored even though setup returned false, cut from 40 characters to 31.
    EXPECT_EQ(std::string(mText->getFontName()), std::string(31, 'f'));
    EXPECT_EQ(mAsserts.countExpression("!*p"), 1);
    // Removes the expected assertion, so the zero count at the end covers only the calls from here
    // on.
    mAsserts.clear();
    EXPECT_EQ(mText->getContentMode(), UIPText::cmDockLeftCenter);
    // The area Vec2(30, -2) is read in two ways: a positive x is the width limit in pixels, a
    // negative y is a number of lines, here 2.
    EXPECT_EQ(mText->getWidthLimit(), 30.0f);
    EXPECT_EQ(mText->getLineLimit(), 2);

    // A content mode or layout value that is not a number counts as 0, after the reader's line.
    mLog.clear();
    // Bad values for mode and layout don't make setup fail: it still renders and returns true,
    // with one log line for each.
    EXPECT_EQ(eval("return text:setup('Hi', 'Bender', 14, 0xFFFFFFFF, Vec2(0, 0), 'dock', {}, false, 0)"), "true");
    EXPECT_EQ(mLog.count("function must return a number, actual return type is [string]\n"), 1);
    EXPECT_EQ(mLog.count("function must return a number, actual return type is [table]\n"), 1);
    // The mode was cmDockLeftCenter from the first setup, so cmParentFit shows that the 0 was
    // really applied.
    EXPECT_EQ(mText->getContentMode(), UIPText::cmParentFit);
    EXPECT_EQ(mText->getAlignment(), 0);

    // A text that is not a string is reported and renders nothing.
    mLog.clear();
    EXPECT_EQ(eval("return text:change({})"), "false");
    EXPECT_EQ(mLog.count("function must return a const char*, actual return type is [table]\n"), 1);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(LuaUIPropsTest, TheBarShowsItsProgress)
{
    // The bar spans x 10 to 49 and y 10 to 17. At progress 50 it fills 20 of its 40 pixels, x 10
    // to 29, which is why 28 is red and 32 black below.
    mElement->setPosition(Vec2(10, 10), true);
    mElement->setSize(Vec2(40, 8));
    UIPBar* bar = pushProp<UIPBar>("bar");
    // A material's texel has red in its lowest byte, so kRed, 0xFF0000FF, reads back from pixel()
    // as 0xFF0000. Sprite colours are ARGB instead.
    colour("bar_red", zyr_test::kRed);
    // The caps' names are unknown: the bar is its body alone.
    eval("bar:setup('bar_red', 'nocap', '', 0, 0) bar:setProgress(50)");
    EXPECT_EQ(bar->getDirection(), UIPBar::dLeftToRight);
    ASSERT_NE(bar->getPartSprite(UIPBar::pMain), nullptr);
    EXPECT_EQ(bar->getPartSprite(UIPBar::pStartCap), nullptr);
    EXPECT_EQ(bar->getPartSprite(UIPBar::pEndCap), nullptr);
    EXPECT_EQ(eval("return bar:getProgress()"), "50");
    EXPECT_EQ(eval("local s = bar:getRealSize() return s.x .. ' ' .. s.y"), "20 8");

    // What shows: the left half of the element.
    frame();
    EXPECT_EQ(pixel(12, 14), 0xFF0000u);
    EXPECT_EQ(pixel(28, 14), 0xFF0000u);
    EXPECT_EQ(pixel(32, 14), 0x000000u);
    EXPECT_EQ(pixel(48, 14), 0x000000u);
    // Full progress reaches x 49, so the pixel at 48 that was black before must now be red.
    eval("bar:setProgress(100)");
    frame();
    EXPECT_EQ(pixel(48, 14), 0xFF0000u);

    eval("bar:setColor(0xFF00FF00) bar:setAddEffect(true)");
    EXPECT_TRUE(bar->getAddEffect());
    EXPECT_TRUE(bar->getPartSprite(UIPBar::pMain)->hasFlag(SPRITE_FLAG_ADDITIVE));
    EXPECT_EQ(bar->getPartSprite(UIPBar::pMain)->getColorARGB() & 0xFFFFFFu, 0x00FF00u);

    // A type that is not a number is reported and read as 0.
    mLog.clear();
    // The fourth argument picks the direction, 2 being bottom to top, and the fifth is the step.
    // Starting from 2 lets the next call show that 'up' falls back to 0.
    eval("bar:setup('bar_red', '', '', 2, 0.25)");
    EXPECT_EQ(bar->getDirection(), UIPBar::dBottomToTop);
    EXPECT_EQ(bar->getStep(), 0.25f);
    eval("bar:setup('bar_red', '', '', 'up', 0)");
    EXPECT_EQ(mLog.count("function must return a number, actual return type is [string]\n"), 1);
    EXPECT_EQ(bar->getDirection(), UIPBar::dLeftToRight);
}

TEST_F(LuaUIPropsTest, TheNineColoursOfTheBackgroundAreLookedUpInPartOrder)
{
    // The element covers x 8 to 55 and y 4 to 43. With 16-pixel corners the columns start at 8, 24
    // and 40 and the rows at 4, 20 and 28, and each pixel read below lies inside one part.
    mElement->setPosition(Vec2(8, 4), true);
    mElement->setSize(Vec2(48, 40));
    UIPScaledBg* bg = pushProp<UIPScaledBg>("bg");
    // The order is that of the part indexes: suffix i must name the material of getPartSprite(i).
    const char* suffixes[] = {"lt", "ct", "rt", "lc", "c", "rc", "lb", "cb", "rb"};
    // Each part gets its own grey, (i + 1) * 0x101010, so the centre, i = 4, is 0x505050. Equal
    // channels make the byte order irrelevant.
    for (int i = 0; i < 9; ++i)
        colour(std::string("panel_") + suffixes[i], 0xFF000000u | uint32_t(i + 1) * 0x101010u);
    // The %s is replaced by each suffix in turn, and true asks for nearest filtering, checked on
    // every part below.
    eval("bg:setup('panel_%s', true)");
    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(suffixes[i]);
        Sprite* part = bg->getPartSprite(i);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->getMaterial(), Material::get((std::string("panel_") + suffixes[i]).c_str()));
        EXPECT_TRUE(part->hasFlag(SPRITE_FLAG_NEAREST));
    }
    EXPECT_EQ(mAsserts.count(), 0u);

    // What shows: the corners keep their 16 pixels, the centre fills the middle.
    frame();
    EXPECT_EQ(pixel(10, 6), 0x101010u);   // lt
    EXPECT_EQ(pixel(31, 6), 0x202020u);   // ct
    EXPECT_EQ(pixel(53, 6), 0x303030u);   // rt
    EXPECT_EQ(pixel(31, 24), 0x505050u);  // c
    EXPECT_EQ(pixel(10, 42), 0x707070u);  // lb
    EXPECT_EQ(pixel(53, 42), 0x909090u);  // rb

    eval("bg:setColor(0xFF0000FF)");
    EXPECT_EQ(bg->getPartSprite(UIPScaledBg::pCenter)->getColorARGB() & 0xFFFFFFu, 0x0000FFu);

    // Unknown names leave every part out, the missing top row with the prop's report.
    eval("bg:setup('none_%s', false)");
    // Nine names are unknown, yet only one assertion is raised; the count was 0 before this call.
    EXPECT_EQ(mAsserts.count(), 1u);
    // The parts of the earlier setup are gone too, unlike the image prop, which keeps its material
    // when a name is unknown.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(bg->getPartSprite(i), nullptr) << suffixes[i];
}
}  // namespace
