// The script API of the UI props that take input or shape their element's
// content: the scroller, the slider, the text edit, the touch wall and the
// clip rectangle. Scripts get a prop from its element; the script object
// never owns it.

#include "lua/LuaZyrEngineExport.h"
#include "lua/LuaZyrEngineExportFamilies.h"
#include "lua/LuaZyrEngineExportUIProps.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/UIPClipRect.h"
#include "ui/elems/props/UIPScroller.h"
#include "ui/elems/props/UIPSlider.h"
#include "ui/elems/props/UIPTextEdit.h"
#include "ui/elems/props/UIPTouchWall.h"

#include <algorithm>
#include <cstdint>

// Connects Lua to five more UI props, those for scrolling, sliding, editing text, blocking touches
// and clipping. As with the other props, a bound function reads the object from slot 1 and the
// arguments after it, then forwards them to the prop, which does the range checks and reports bad
// values. Conversions that the prop's own signature asks for happen here: a layer range is
// clamped, material names become materials, and a whole slider position becomes a float.
// addUIInputPropBindings registers the five tables, and addUIPropBindings calls it as its last
// step.
ZYR_LUA_LIVE_CLASS(UIPScroller, "UIPScroller")
ZYR_LUA_LIVE_CLASS(UIPSlider, "UIPSlider")
ZYR_LUA_LIVE_CLASS(UIPTextEdit, "UIPTextEdit")
ZYR_LUA_LIVE_CLASS(UIPTouchWall, "UIPTouchWall")
ZYR_LUA_LIVE_CLASS(UIPClipRect, "UIPClipRect")

namespace luaZyrEngineExport
{
namespace
{
using luaZyr::fromLua;
using luaZyr::luaSelf;
using luaZyr::toLua;
using uiprops::get;
using uiprops::setBool;
using uiprops::setVec2;

// ---- Scroller --------------------------------------------------------------------

int scroller_setup(lua_State* L)
{
    UIPScroller* self = luaSelf<UIPScroller>(L);
    // A value that is not a number becomes type 0 here, which the scroller accepts as a real type.
    // A number out of range goes through and is refused by the prop.
    const int scrollType = luaZyr::readNumberArg(L, 2);
    // Layers above the element that the clip covers; one past the signed
    // range means all of them, as for the clip prop.
    const unsigned int layerRange = fromLua<unsigned int>(L, 3);
    // The clamp comes before the cast because 0xFFFFFFFF cast straight to int32_t would be -1.
    // With it the range is 2147483647, while a small one such as 2 passes unchanged.
    if (self)
        self->setup(scrollType, int32_t(std::min<uint32_t>(layerRange, INT32_MAX)));
    return 0;
}

// An item of the container; nil is reported by the prop.
template <void (UIPScroller::*WITH)(UIElement*)>
int scroller_withItem(lua_State* L)
{
    // The member function is a template argument, so add and remove get one Lua function each from
    // the same body. A value that is not an element is logged and read as null, and the call still
    // goes on to the prop.
    UIPScroller* self = luaSelf<UIPScroller>(L);
    UIElement* item = fromLua<UIElement*>(L, 2);
    if (self)
        (self->*WITH)(item);
    return 0;
}

int scroller_flushAndArrange(lua_State* L)
{
    UIPScroller* self = luaSelf<UIPScroller>(L);
    // The spacing is the gap between neighbouring items: with (4, 0), two items 30 wide start 34
    // apart.
    const Vec2 spacing = fromLua<Vec2>(L, 2);
    const bool reverse = fromLua<bool>(L, 3);
    if (self)
        self->flushAndArrange(spacing, reverse);
    return 0;
}

int scroller_setScrollPercent(lua_State* L)
{
    UIPScroller* self = luaSelf<UIPScroller>(L);
    // The percent is a share of the scrollable distance and not of the content: 64 units in a
    // viewport of 32 can move by 32, so 50 means position 16.
    const int percent = fromLua<int>(L, 2);
    if (self)
        self->setScrollPercent(percent);
    return 0;
}

// removeAll fits setBool because it takes one boolean. With false the items are taken out of the
// container and live on; with true they are removed as elements as well.
const luaL_Reg kScrollerMethods[] = {
    {"setup", scroller_setup},
    {"add", scroller_withItem<&UIPScroller::add>},
    {"remove", scroller_withItem<&UIPScroller::remove>},
    {"removeAll", setBool<UIPScroller, &UIPScroller::removeAll>},
    {"flush", uiprops::run<UIPScroller, &UIPScroller::flush>},
    {"flushAndArrange", scroller_flushAndArrange},
    {"setScrollPosition", setVec2<UIPScroller, &UIPScroller::setScrollPosition>},
    {"getScrollPosition", get<UIPScroller, &UIPScroller::getScrollPosition>},
    {"setScrollPercent", scroller_setScrollPercent},
    {"getScrollPercent", get<UIPScroller, &UIPScroller::getScrollPercent>},
    {"forceStop", uiprops::run<UIPScroller, &UIPScroller::forceStop>},
    {"getScrollType", get<UIPScroller, &UIPScroller::getScrollType>},
    {"getFirstChild", get<UIPScroller, &UIPScroller::getFirstChild>},
    {"getContainer", get<UIPScroller, &UIPScroller::getContainer>},
    {"setTouched", setBool<UIPScroller, &UIPScroller::setTouched>},
    {"setNeedClipRect", setBool<UIPScroller, &UIPScroller::setNeedClipRect>},
    {"setAdditionalSpace", setVec2<UIPScroller, &UIPScroller::setAdditionalSpace>},
};

// ---- Slider ----------------------------------------------------------------------

int slider_setup(lua_State* L)
{
    UIPSlider* self = luaSelf<UIPSlider>(L);
    // Type 0 again stands in for a value that is not a number, so such a call still changes the
    // materials.
    const int sliderType = luaZyr::readNumberArg(L, 2);
    // Braces read, and report, the names in order.
    const char* names[] = {fromLua<const char*>(L, 3), fromLua<const char*>(L, 4), fromLua<const char*>(L, 5),
                           fromLua<const char*>(L, 6)};
    const bool nearest = fromLua<bool>(L, 7);
    // Names become materials at this point, and materialNamed gives null for one that is missing,
    // empty or unknown. An optional part of the slider can thus be left out with ''.
    if (self)
        self->setup(sliderType, uiprops::materialNamed(names[0]), uiprops::materialNamed(names[1]),
                    uiprops::materialNamed(names[2]), uiprops::materialNamed(names[3]), nearest);
    return 0;
}

int slider_setSliderPosition(lua_State* L)
{
    UIPSlider* self = luaSelf<UIPSlider>(L);
    // Scripts set the position in whole units, and the cast fits it to the float that the prop
    // takes.
    const int position = fromLua<int>(L, 2);
    if (self)
        self->setSliderPosition(float(position));
    return 0;
}

int slider_setSliderPercent(lua_State* L)
{
    UIPSlider* self = luaSelf<UIPSlider>(L);
    const int percent = fromLua<int>(L, 2);
    if (self)
        self->setSliderPercent(percent);
    return 0;
}

const luaL_Reg kSliderMethods[] = {
    {"setup", slider_setup},
    {"setSliderPosition", slider_setSliderPosition},
    {"getSliderPosition", get<UIPSlider, &UIPSlider::getSliderPosition>},
    {"setSliderPercent", slider_setSliderPercent},
    {"getSliderPercent", get<UIPSlider, &UIPSlider::getSliderPercent>},
};

// ---- Text edit -------------------------------------------------------------------

int textEdit_setup(lua_State* L)
{
    UIPTextEdit* self = luaSelf<UIPTextEdit>(L);
    const int keyboardType = luaZyr::readNumberArg(L, 2);
    // The length is signed because -1 is a value that callers pass. A text of 3000 characters is
    // then shortened just by the prop's own string, to 2047.
    const int maxLength = fromLua<int>(L, 3);
    const char* text = fromLua<const char*>(L, 4);
    const char* holder = fromLua<const char*>(L, 5);
    const Vec2 correctOffset = fromLua<Vec2>(L, 6);
    const bool allowEmpty = fromLua<bool>(L, 7);
    const bool platformFlag = fromLua<bool>(L, 8);
    if (self)
        self->setup(keyboardType, maxLength, text, holder, correctOffset, allowEmpty, platformFlag);
    return 0;
}

int textEdit_startEdit(lua_State* L)
{
    UIPTextEdit* self = luaSelf<UIPTextEdit>(L);
    // False comes back without an object and also when the prop refuses, for example because its
    // element has no text prop to edit.
    return toLua(L, self && self->startEdit());
}

// A text of the prop; nil is ignored by it.
template <void (UIPTextEdit::*SET)(const char*)>
int textEdit_setString(lua_State* L)
{
    // Serves setText and setHolder. The null check is left to the prop, so a nil keeps the text
    // that was set before.
    UIPTextEdit* self = luaSelf<UIPTextEdit>(L);
    const char* text = fromLua<const char*>(L, 2);
    if (self)
        (self->*SET)(text);
    return 0;
}

// getText and getHolder answer nil on the class table, whereas startEdit answers false there,
// because it forms a boolean with &&.
const luaL_Reg kTextEditMethods[] = {
    {"setup", textEdit_setup},
    {"startEdit", textEdit_startEdit},
    {"getText", get<UIPTextEdit, &UIPTextEdit::getText>},
    {"setText", textEdit_setString<&UIPTextEdit::setText>},
    {"getHolder", get<UIPTextEdit, &UIPTextEdit::getHolder>},
    {"setHolder", textEdit_setString<&UIPTextEdit::setHolder>},
    {"setCapitalize", setBool<UIPTextEdit, &UIPTextEdit::setCapitalize>},
    {"setCorrectOffset", setVec2<UIPTextEdit, &UIPTextEdit::setCorrectOffset>},
    {"setShiftRootForEditState", setVec2<UIPTextEdit, &UIPTextEdit::setShiftRootForEditState>},
};

// ---- Touch wall and clip rectangle -----------------------------------------------

const luaL_Reg kTouchWallMethods[] = {
    {"setDisabled", setBool<UIPTouchWall, &UIPTouchWall::setDisabled>},
};

int clipRect_setup(lua_State* L)
{
    UIPClipRect* self = luaSelf<UIPClipRect>(L);
    // The depth counts the layers above the element that are clipped with it. At 1 a child one
    // layer up is cut to the rectangle; at 0 that child is drawn whole.
    const unsigned int depth = fromLua<unsigned int>(L, 2);
    if (self)
        self->setup(depth);
    return 0;
}

const luaL_Reg kClipRectMethods[] = {
    {"setup", clipRect_setup},
};
}  // namespace

void addUIInputPropBindings()
{
    // Each table goes with the class named in the angle brackets, and its functions check their
    // object against that same class. A table under the wrong class would refuse the objects it is
    // offered.
    luaZyr::addLuaClass<UIPScroller>(kScrollerMethods);
    luaZyr::addLuaClass<UIPSlider>(kSliderMethods);
    luaZyr::addLuaClass<UIPTextEdit>(kTextEditMethods);
    luaZyr::addLuaClass<UIPTouchWall>(kTouchWallMethods);
    luaZyr::addLuaClass<UIPClipRect>(kClipRectMethods);
}
}  // namespace luaZyrEngineExport
