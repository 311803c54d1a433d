#include "lua/LuaZyrEngineExport.h"

#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "lua/LuaTestSupport.h"
#include "metal/ZyrMTKView.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/UIPButton.h"
#include "ui/elems/props/UIPImage.h"
#include "ui/elems/props/UIPScreenResizable.h"

#include <memory>
#include <string>

namespace
{
// The engine on the software GPU with the UI root, the element "el" of
// 20 x 10 under "page" holding an image, a button and a screen-resizable prop, pushed to
// the scripts as `image`, `button` and `resizable`, and the 16 x 16 materials
// "red" and "blue".
class LuaUIPropsTest : public zyr_test::LuaFixture
{
protected:
    void SetUp() override
    {
        mView = ZyrMTKView::create(64, 48);
        LuaFixture::SetUp();
        mPage = UIElement::create("page", UIElement::getRoot(), 0, true);
        mElement = UIElement::create("el", mPage, 0, true);
        mElement->setSize(Vec2(20, 10));
        createState();
        ASSERT_TRUE(luaZyr::loadScript("scripts/vec2.lua", 0));
        lua_State* L = luaZyr::getState();
        luaZyr::toLua(L, mElement->getOrCreateProp<UIPImage>());
        lua_setglobal(L, "image");
        luaZyr::toLua(L, mElement->getOrCreateProp<UIPButton>());
        lua_setglobal(L, "button");
        luaZyr::toLua(L, mElement->getOrCreateProp<UIPScreenResizable>());
        lua_setglobal(L, "resizable");
        ASSERT_EQ(eval("return Material_createWithColor('red', 0xFFFF0000) and "
                       "Material_createWithColor('blue', 0xFF0000FF)"),
                  "true");
        mAsserts.clear();
        mLog.clear();
    }

    void TearDown() override
    {
        mPage->remove();
        LuaFixture::TearDown();
        mView.reset();
    }

    UIPButton* button() { return mElement->getOrCreateProp<UIPButton>(); }
    std::string path() const
    {
        UIElement::Path out;
        mElement->getPath(out, nullptr);
        return out.c_str();
    }
    UIPImage* image() { return mElement->getOrCreateProp<UIPImage>(); }

    std::shared_ptr<ZyrMTKView> mView;
    UIElement* mPage = nullptr;
    UIElement* mElement = nullptr;
    zyr_test::AssertCapture mAsserts;
};

TEST_F(LuaUIPropsTest, ClassesAndButtonConstantsArePublished)
{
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
        {"UIPScreenResizable", "setFillMethod", 1,
         luaZyr::LuaType<UIPScreenResizable>::luaClass().getNumMethods()},
    };
    for (const auto& c : classes)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(eval(std::string("return ") + c.name + " == debug.getregistry().luaL_" + c.name + " and " +
                       c.name + ".__index == " + c.name),
                  "true");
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
    const std::string error = eval("return UIPButton.getMode(5)");
    EXPECT_NE(error.find("bad argument #1 to 'getMode' (luaL_UIPButton expected, got number)"),
              std::string::npos)
        << error;
}

TEST_F(LuaUIPropsTest, TheImageShowsItsMaterialAndLook)
{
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
        const std::string code = std::string(c.expression).find("return") == std::string::npos
                                     ? std::string("return ") + c.expression
                                     : c.expression;
        EXPECT_EQ(eval(code), c.expected) << c.expression;
    }
    eval("image:setAddEffect(true) image:setNearestFiltering(true) image:setFlipX(true) image:setFlipY(true) "
         "image:setColor(0x80112233)");
    EXPECT_TRUE(image()->getAddEffect());
    EXPECT_TRUE(image()->getNearestFiltering());
    EXPECT_TRUE(image()->getFlipX());
    EXPECT_TRUE(image()->getFlipY());
    ASSERT_NE(image()->getImageSprite(), nullptr);
    // The tint's alpha gives way to the element's.
    EXPECT_EQ(image()->getImageSprite()->getColorARGB(), 0xFF112233u);
    EXPECT_TRUE(mLog.records().empty());

    // An unknown material keeps the current one, with the prop's report.
    eval("image:setMaterial('none', false)");
    EXPECT_EQ(eval("return image:getMaterial():getName()"), "red");
    const std::string report =
        "Fail to set image of UI element with path '" + path() + "', material with name 'none'";
    int reports = 0;
    for (const std::string& line : lines())
        reports += line.find(report) != std::string::npos ? 1 : 0;
    EXPECT_EQ(reports, 1);
}

TEST_F(LuaUIPropsTest, TheButtonTakesItsStatesModesAndBlinks)
{
    eval("button:setStateInfo(0, 'blue', Vec2(1, 2), Vec2(1, 1), 0xFFFFFFFF)");
    EXPECT_EQ(eval("return button:getImageSprite():getMaterial():getName()"), "blue");
    EXPECT_TRUE(mLog.records().empty());

    // An unknown name is logged with the element's path and sets no material.
    eval("button:setStateInfo(1, 'missing', Vec2(0, 0), Vec2(1, 1), 0)");
    EXPECT_EQ(mLog.count("Fail to set button state info of UI element at path '" + path() +
                         "', material with name 'missing' not found!\n"),
              1);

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
    ASSERT_NE(sprite, nullptr);
    ASSERT_TRUE(sprite->isVisible());
    const std::string hidden = std::to_string(unsigned(SPRITE_FLAG_HIDDEN));
    eval("button:setFlag(" + hidden + ", true)");
    EXPECT_FALSE(sprite->isVisible());
    eval("button:setFlag(" + hidden + " + 65536, false)");
    EXPECT_TRUE(sprite->isVisible());

    // A mode that is not a number is reported with the reader's line and read as 0.
    mLog.clear();
    eval("button:setMode('one')");
    EXPECT_EQ(mLog.count("function must return a number, actual return type is [string]\n"), 1);
    EXPECT_EQ(button()->getMode(), 0u);
}

TEST_F(LuaUIPropsTest, TheScreenResizablePropStoresAndAppliesItsFillMethod)
{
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("return ") + c.call), c.expected) << c.call;
    // The setters do nothing.
    EXPECT_EQ(eval("UIPImage:setMaterial('red', false) UIPButton:setMode(1) UIPButton:startBlink(1, 1, 1) "
                   "UIPScreenResizable:setFillMethod(0, true) return 1"),
              "1");
    EXPECT_EQ(image()->getMaterial(), nullptr);
    EXPECT_EQ(button()->getMode(), 0u);
    EXPECT_FALSE(button()->isBlinking());
}
} // namespace
