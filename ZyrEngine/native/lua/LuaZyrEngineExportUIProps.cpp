// The script API of the UI props that show something on an element: the
// image, the button, the text, the bar, the nine-part background and the
// screen-resizable prop. Scripts get a prop from its element; the script
// object never owns it.

#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "lua/LuaZyrEngineExport.h"
#include "lua/LuaZyrEngineExportFamilies.h"
#include "lua/LuaZyrEngineExportUIProps.h"
#include "ui/elems/props/UIPBar.h"
#include "ui/elems/props/UIPButton.h"
#include "ui/elems/props/UIPImage.h"
#include "ui/elems/props/UIPScaledBg.h"
#include "ui/elems/props/UIPScreenResizable.h"
#include "ui/elems/props/UIPText.h"

// Turns Lua calls on six UI prop classes into C++ calls on the live prop. A bound function takes
// its object from stack slot 1 and its script arguments from slot 2 on, reads them, and then calls
// the prop if there is one. Some table entries are instances of the uiprops templates, others are
// functions written out here. Each class has one method table, which addUIPropBindings hands to
// the binding layer together with the constants of the button and the text. The functions keep no
// state between calls; what they change lives in the prop.
ZYR_LUA_LIVE_CLASS(UIPImage, "UIPImage")
ZYR_LUA_LIVE_CLASS(UIPButton, "UIPButton")
ZYR_LUA_LIVE_CLASS(UIPText, "UIPText")
ZYR_LUA_LIVE_CLASS(UIPBar, "UIPBar")
ZYR_LUA_LIVE_CLASS(UIPScaledBg, "UIPScaledBg")
ZYR_LUA_LIVE_CLASS(UIPScreenResizable, "UIPScreenResizable")

namespace luaZyrEngineExport
{
namespace
{
using luaZyr::fromLua;
using luaZyr::luaSelf;
using luaZyr::toLua;
using uiprops::pushNil;
using uiprops::setBool;

// The image and the button share this body because both have a getImageSprite. P is fixed at
// compile time, so luaSelf checks the script object against the exact class and not against a
// common base.
template <class P>
int getImageSprite(lua_State* L)
{
    const P* self = luaSelf<P>(L);
    return self ? toLua(L, self->getImageSprite()) : pushNil(L);
}

// ---- Image -----------------------------------------------------------------------

int image_setMaterial(lua_State* L)
{
    // The name goes on exactly as it was read, so setMaterial must cope with a null one;
    // button_setStateInfo, by contrast, puts an empty string in its place.
    UIPImage* self = luaSelf<UIPImage>(L);
    const char* name = fromLua<const char*>(L, 2);
    const bool resize = fromLua<bool>(L, 3);
    if (self)
        self->setMaterial(name, resize);
    return 0;
}

int image_getMaterial(lua_State* L)
{
    // The returned number tells Lua how many results lie on the stack. A getter therefore has to
    // push one value on both paths, the nil included, while the setters return 0 and push nothing.
    const UIPImage* self = luaSelf<UIPImage>(L);
    return self ? toLua(L, self->getMaterial()) : pushNil(L);
}

int image_setColor(lua_State* L)
{
    // The colour is one packed number with alpha in the top byte, so 0xFFFF0000 is opaque red. It
    // is read as unsigned because an opaque colour is larger than a signed 32-bit number can hold.
    UIPImage* self = luaSelf<UIPImage>(L);
    const unsigned int argb = fromLua<unsigned int>(L, 2);
    if (self)
        self->setColor(argb);
    return 0;
}

int image_setAngle(lua_State* L)
{
    UIPImage* self = luaSelf<UIPImage>(L);
    const float angle = fromLua<float>(L, 2);
    if (self)
        self->setAngle(angle);
    return 0;
}

int image_getAngle(lua_State* L)
{
    const UIPImage* self = luaSelf<UIPImage>(L);
    return self ? toLua(L, self->getAngle()) : pushNil(L);
}

int image_adjustColor(lua_State* L)
{
    // C++ leaves the order in which function arguments are evaluated open, hence the detour
    // through the array. The && then skips the prop call without an object, so the class table
    // answers false, the same as an adjustment the prop turned down.
    UIPImage* self = luaSelf<UIPImage>(L);
    // Braces read, and log, the arguments in order.
    const float hsb[] = {fromLua<float>(L, 2), fromLua<float>(L, 3), fromLua<float>(L, 4)};
    return toLua(L, self && self->adjustColor(hsb[0], hsb[1], hsb[2]));
}

// Lua needs plain functions, so the four switches pass their member function as a template
// argument and each becomes a function of its own. The table has no closing null entry, so it
// can't go to luaL_register as it stands.
const luaL_Reg kImageMethods[] = {
    {"setMaterial", image_setMaterial},
    {"getMaterial", image_getMaterial},
    {"setAddEffect", setBool<UIPImage, &UIPImage::setAddEffect>},
    {"setNearestFiltering", setBool<UIPImage, &UIPImage::setNearestFiltering>},
    {"setFlipX", setBool<UIPImage, &UIPImage::setFlipX>},
    {"setFlipY", setBool<UIPImage, &UIPImage::setFlipY>},
    {"setColor", image_setColor},
    {"setAngle", image_setAngle},
    {"getAngle", image_getAngle},
    {"adjustColor", image_adjustColor},
    {"getImageSprite", getImageSprite<UIPImage>},
};

// ---- Button ----------------------------------------------------------------------

int button_setStateInfo(lua_State* L)
{
    UIPButton* self = luaSelf<UIPButton>(L);
    // readNumberArg gives 0 for a value that is not a number, after logging a line. A script that
    // passes a string here therefore addresses state 0.
    const int state = luaZyr::readNumberArg(L, 2);
    const char* material = fromLua<const char*>(L, 3);
    const Vec2 offset = fromLua<Vec2>(L, 4);
    const Vec2 scale = fromLua<Vec2>(L, 5);
    const unsigned int colour = fromLua<unsigned int>(L, 6);
    // A material that was read as null becomes an empty string, so setStateInfo gets a real string
    // for a state without a picture.
    if (self)
        self->setStateInfo(state, material ? material : "", offset, scale, colour);
    return 0;
}

int button_setAdditionalSpace(lua_State* L)
{
    UIPButton* self = luaSelf<UIPButton>(L);
    const Vec2 space = fromLua<Vec2>(L, 2);
    if (self)
        self->setAdditionalSpace(space);
    return 0;
}

int button_setMode(lua_State* L)
{
    UIPButton* self = luaSelf<UIPButton>(L);
    // The number goes on unchecked, and a value that is not a number arrives as mode 0.
    const int mode = luaZyr::readNumberArg(L, 2);
    if (self)
        self->setMode(mode);
    return 0;
}

int button_getMode(lua_State* L)
{
    const UIPButton* self = luaSelf<UIPButton>(L);
    return self ? toLua(L, self->getMode()) : pushNil(L);
}

int button_getChecked(lua_State* L)
{
    // False has two meanings here: the button is not checked, or there was no button. The mode
    // getter keeps the two cases apart with nil.
    const UIPButton* self = luaSelf<UIPButton>(L);
    return toLua(L, self && self->getChecked());
}

int button_startBlink(lua_State* L)
{
    UIPButton* self = luaSelf<UIPButton>(L);
    const float fadeIn = fromLua<float>(L, 2);
    const float fadeOut = fromLua<float>(L, 3);
    const int times = fromLua<int>(L, 4);
    if (self)
        self->startBlink(fadeIn, fadeOut, times);
    return 0;
}

int button_stopBlink(lua_State* L)
{
    // There are no arguments to read first, so the lookup can sit in the condition.
    if (UIPButton* self = luaSelf<UIPButton>(L))
        self->stopBlink();
    return 0;
}

int button_setBlinkInterpolate(lua_State* L)
{
    UIPButton* self = luaSelf<UIPButton>(L);
    // Scripts are meant to pass one of the class constants, such as UIPButton.PARABOLIC, which is
    // bcEaseIn. Another number reaches the prop as it is.
    const int curve = luaZyr::readNumberArg(L, 2);
    if (self)
        self->setBlinkInterpolate(curve);
    return 0;
}

// The flag bits are a 16-bit sprite flag set.
int button_setFlag(lua_State* L)
{
    UIPButton* self = luaSelf<UIPButton>(L);
    const unsigned short flag = fromLua<unsigned short>(L, 2);
    const bool on = fromLua<bool>(L, 3);
    if (self)
        self->setFlag(flag, on);
    return 0;
}

// withAddImage and buttonHighlightVisibility don't read like setters, but both take one boolean
// and answer nothing, so they go through setBool.
const luaL_Reg kButtonMethods[] = {
    {"setStateInfo", button_setStateInfo},
    {"setAdditionalSpace", button_setAdditionalSpace},
    {"setMode", button_setMode},
    {"getMode", button_getMode},
    {"setChecked", setBool<UIPButton, &UIPButton::setChecked>},
    {"getChecked", button_getChecked},
    {"setDragEnabled", setBool<UIPButton, &UIPButton::setDragEnabled>},
    {"setSizeFromNormalState", setBool<UIPButton, &UIPButton::setSizeFromNormalState>},
    {"getImageSprite", getImageSprite<UIPButton>},
    {"withAddImage", setBool<UIPButton, &UIPButton::withAddImage>},
    {"startBlink", button_startBlink},
    {"stopBlink", button_stopBlink},
    {"setBlinkInterpolate", button_setBlinkInterpolate},
    {"buttonHighlightVisibility", setBool<UIPButton, &UIPButton::buttonHighlightVisibility>},
    {"setFlag", button_setFlag},
    {"setMouseMoveEventDisabled", setBool<UIPButton, &UIPButton::setMouseMoveEventDisabled>},
};

// Blink interpolation, in the class table.
const luaZyr::LuaConstant kButtonConstants[] = {
    {"LINEAR", UIPButton::bcLinear},
    {"PARABOLIC", UIPButton::bcEaseIn},
    {"INV_PARABOLIC", UIPButton::bcEaseOut},
    {"INSTANTLY", UIPButton::bcStep},
};

// ---- Text ------------------------------------------------------------------------

int text_setup(lua_State* L)
{
    // Nine script arguments sit in slots 2 to 10. Each is read in a statement of its own, which
    // keeps the log lines for wrong ones in slot order. Slot 7 takes one of the cm constants of
    // the class table. The script gets the result of setup, or false without an object.
    UIPText* self = luaSelf<UIPText>(L);
    const char* text = fromLua<const char*>(L, 2);
    const char* fontName = fromLua<const char*>(L, 3);
    const unsigned int fontSize = fromLua<unsigned int>(L, 4);
    const unsigned int colour = fromLua<unsigned int>(L, 5);
    const Vec2 area = fromLua<Vec2>(L, 6);
    const int contentMode = luaZyr::readNumberArg(L, 7);
    const int layout = luaZyr::readNumberArg(L, 8);
    const bool ellipsis = fromLua<bool>(L, 9);
    const int lineSpacing = fromLua<int>(L, 10);
    return toLua(L, self && self->setup(text, fontName, int32_t(fontSize), colour, area, contentMode, layout, ellipsis,
                                        lineSpacing));
}

int text_change(lua_State* L)
{
    UIPText* self = luaSelf<UIPText>(L);
    const char* text = fromLua<const char*>(L, 2);
    return toLua(L, self && self->change(text));
}

int text_setAngle(lua_State* L)
{
    UIPText* self = luaSelf<UIPText>(L);
    const float angle = fromLua<float>(L, 2);
    if (self)
        self->setAngle(angle);
    return 0;
}

// The get template accepts a getter of whatever return type toLua can push, so the name, the
// sizes, the colour and the sprite share it. isRTLText goes through getBool, which answers false
// and not nil on the class table.
const luaL_Reg kTextMethods[] = {
    {"setup", text_setup},
    {"change", text_change},
    {"getFontName", uiprops::get<UIPText, &UIPText::getFontName>},
    {"getFontSize", uiprops::get<UIPText, &UIPText::getFontSize>},
    {"getFontColor", uiprops::get<UIPText, &UIPText::getFontColor>},
    {"getTextSprite", uiprops::get<UIPText, &UIPText::getTextSprite>},
    {"setFontColor", uiprops::setColour<UIPText, &UIPText::setFontColor>},
    {"setAngle", text_setAngle},
    {"getAngle", uiprops::get<UIPText, &UIPText::getAngle>},
    {"isRTLText", uiprops::getBool<UIPText, &UIPText::isRTLText>},
};

// Content modes, in the class table.
const luaZyr::LuaConstant kTextConstants[] = {
    {"cmParentFit", UIPText::cmParentFit},
    {"cmDockLeftTop", UIPText::cmDockLeftTop},
    {"cmDockLeftCenter", UIPText::cmDockLeftCenter},
    {"cmDockCenter", UIPText::cmDockCenter},
};

// ---- Bar -------------------------------------------------------------------------

int bar_setup(lua_State* L)
{
    UIPBar* self = luaSelf<UIPBar>(L);
    const char* main = fromLua<const char*>(L, 2);
    const char* startCap = fromLua<const char*>(L, 3);
    const char* endCap = fromLua<const char*>(L, 4);
    const int direction = luaZyr::readNumberArg(L, 5);
    const float step = fromLua<float>(L, 6);
    if (self)
        self->setup(main, startCap, endCap, direction, step);
    return 0;
}

int bar_setProgress(lua_State* L)
{
    // Progress is on a scale of 100 and not of 1: at 25, a bar 48 units wide is filled for 48 *
    // 0.25 = 12 units.
    UIPBar* self = luaSelf<UIPBar>(L);
    const float progress = fromLua<float>(L, 2);
    if (self)
        self->setProgress(progress);
    return 0;
}

const luaL_Reg kBarMethods[] = {
    {"setup", bar_setup},
    {"setProgress", bar_setProgress},
    {"getProgress", uiprops::get<UIPBar, &UIPBar::getProgress>},
    {"setColor", uiprops::setColour<UIPBar, &UIPBar::setColor>},
    {"getRealSize", uiprops::get<UIPBar, &UIPBar::getRealSize>},
    {"setAddEffect", setBool<UIPBar, &UIPBar::setAddEffect>},
};

// ---- Nine-part background --------------------------------------------------------

// The pattern names the nine materials, its "%s" taking each part's suffix.
int scaledBg_setup(lua_State* L)
{
    UIPScaledBg* self = luaSelf<UIPScaledBg>(L);
    const char* pattern = fromLua<const char*>(L, 2);
    const bool nearest = fromLua<bool>(L, 3);
    // A null pattern turns into an empty one, so setup has a string to build the part names from.
    if (self)
        self->setup(pattern ? pattern : "", nearest);
    return 0;
}

const luaL_Reg kScaledBgMethods[] = {
    {"setup", scaledBg_setup},
    {"setColor", uiprops::setColour<UIPScaledBg, &UIPScaledBg::setColor>},
};

// ---- Screen-resizable ------------------------------------------------------------

int screenResizable_setFillMethod(lua_State* L)
{
    UIPScreenResizable* self = luaSelf<UIPScreenResizable>(L);
    const int method = luaZyr::readNumberArg(L, 2);
    // This flag is handed on with the method in one call, so the prop knows both before it acts.
    const bool applyNow = fromLua<bool>(L, 3);
    if (self)
        self->setFillMethod(method, applyNow);
    return 0;
}

const luaL_Reg kScreenResizableMethods[] = {
    {"setFillMethod", screenResizable_setFillMethod},
};
}  // namespace

void addUIPropBindings()
{
    // Constants go into the table of their class, so each addLuaConstants call comes after the
    // addLuaClass of that class. It finds the table by name, and that name must stay the one given
    // to ZYR_LUA_LIVE_CLASS at the top.
    luaZyr::addLuaClass<UIPImage>(kImageMethods);
    luaZyr::addLuaClass<UIPButton>(kButtonMethods);
    luaZyr::addLuaConstants("UIPButton", kButtonConstants);
    luaZyr::addLuaClass<UIPText>(kTextMethods);
    luaZyr::addLuaConstants("UIPText", kTextConstants);
    luaZyr::addLuaClass<UIPBar>(kBarMethods);
    luaZyr::addLuaClass<UIPScaledBg>(kScaledBgMethods);
    luaZyr::addLuaClass<UIPScreenResizable>(kScreenResizableMethods);
    // One call to this function registers the input props too, so start-up code needs no second
    // entry point.
    addUIInputPropBindings();
}
}  // namespace luaZyrEngineExport
