// The script API of the UI tree: the element class, its global creator, the
// listener class and the accessors that give scripts an element's props.
// Script objects never own an element: it belongs to the tree and goes with
// UIElement::remove.

#include "lua/LuaZyrEngineExport.h"
#include "lua/LuaZyrEngineExportFamilies.h"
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

#include <cstdint>
#include <iterator>
#include <vector>

ZYR_LUA_CLASS(UIElement::Listener, "UIListener")

namespace luaZyrEngineExport
{
namespace
{
using luaZyr::fromLua;
using luaZyr::luaSelf;
using luaZyr::toLua;

using Listener = UIElement::Listener;

// The answer of a getter called on the class table.
int pushNil(lua_State* L)
{
    lua_pushnil(L);
    return 1;
}

UIElement* self(lua_State* L)
{
    return luaSelf<UIElement>(L);
}

// An alignment or anchor code: read as a number, and any value that a byte
// cannot hold made one the element reports as out of range rather than
// wrapped round to a valid code.
uint8_t readCode(lua_State* L, int index)
{
    const int value = luaZyr::readNumberArg(L, index);
    return value < 0 || value > UINT8_MAX ? uint8_t(UINT8_MAX) : uint8_t(value);
}

// ---- Methods of one shape --------------------------------------------------------

template <UIElement* (UIElement::*GET)() const>
int getElement(lua_State* L)
{
    const UIElement* element = self(L);
    return element ? toLua(L, (element->*GET)()) : pushNil(L);
}

template <class V, V (UIElement::*GET)() const>
int getValue(lua_State* L)
{
    const UIElement* element = self(L);
    return element ? toLua(L, (element->*GET)()) : pushNil(L);
}

template <const Vec2& (UIElement::*GET)() const>
int getVector(lua_State* L)
{
    const UIElement* element = self(L);
    return element ? toLua(L, (element->*GET)()) : pushNil(L);
}

template <Vec2 (UIElement::*GET)() const>
int getVectorValue(lua_State* L)
{
    const UIElement* element = self(L);
    return element ? toLua(L, (element->*GET)()) : pushNil(L);
}

template <bool (UIElement::*GET)() const>
int getFlag(lua_State* L)
{
    const UIElement* element = self(L);
    return toLua(L, element && (element->*GET)());
}

template <void (UIElement::*SET)(bool)>
int setFlag(lua_State* L)
{
    UIElement* element = self(L);
    const bool on = fromLua<bool>(L, 2);
    if (element)
        (element->*SET)(on);
    return 0;
}

// A value and the recursive flag.
template <void (UIElement::*SET)(float, bool)>
int setRecursiveFloat(lua_State* L)
{
    UIElement* element = self(L);
    const float value = fromLua<float>(L, 2);
    const bool recursive = fromLua<bool>(L, 3);
    if (element)
        (element->*SET)(value, recursive);
    return 0;
}

// One colour value and the recursive flag; always true on an element.
template <bool (UIElement::*SET)(float, bool)>
int setColorPart(lua_State* L)
{
    UIElement* element = self(L);
    const float value = fromLua<float>(L, 2);
    const bool recursive = fromLua<bool>(L, 3);
    return toLua(L, element && (element->*SET)(value, recursive));
}

template <Vec2 (UIElement::*GET)(uint8_t, uint8_t) const>
int getByAnchor(lua_State* L)
{
    const UIElement* element = self(L);
    const uint8_t anchorH = readCode(L, 2);
    const uint8_t anchorV = readCode(L, 3);
    return element ? toLua(L, (element->*GET)(anchorH, anchorV)) : pushNil(L);
}

template <void (UIElement::*SET)(uint8_t, uint8_t)>
int setCodes(lua_State* L)
{
    UIElement* element = self(L);
    const uint8_t h = readCode(L, 2);
    const uint8_t v = readCode(L, 3);
    if (element)
        (element->*SET)(h, v);
    return 0;
}

// A position or size and a flag.
template <void (UIElement::*SET)(const Vec2&, bool)>
int setVectorWithFlag(lua_State* L)
{
    UIElement* element = self(L);
    const Vec2 value = fromLua<Vec2>(L, 2);
    const bool flag = fromLua<bool>(L, 3);
    if (element)
        (element->*SET)(value, flag);
    return 0;
}

// Another element of the tree, given to one operation.
template <void (UIElement::*WITH)(UIElement*)>
int withElement(lua_State* L)
{
    UIElement* element = self(L);
    UIElement* other = fromLua<UIElement*>(L, 2);
    if (element)
        (element->*WITH)(other);
    return 0;
}

// The prop of kind P, made on the first request. A kind whose script class
// is not declared has no accessor (see addPropAccessor).
template <class P>
int propAccessor(lua_State* L)
{
    UIElement* element = self(L);
    return element ? toLua(L, element->getOrCreateProp<P>()) : pushNil(L);
}

// ---- Static methods: argument 1 is the class table or any element ------------------

int element_create(lua_State* L)
{
    (void)self(L);
    const char* name = fromLua<const char*>(L, 2);
    const bool inScreenSpace = fromLua<bool>(L, 3);
    return toLua(L, UIElement::create(name, inScreenSpace));
}

// The root "screen" is the engine's: removed, it would be deleted under the
// page manager and the UI's own shutdown.
int element_remove(lua_State* L)
{
    (void)self(L);
    UIElement* element = fromLua<UIElement*>(L, 2);
    if (element && element == UIElement::getRoot())
        ZYR_LOG_WARNING("UIElement:remove refused: the root element belongs to the engine\n");
    else if (element)
        element->remove();
    return 0;
}

int element_captureInputForElem(lua_State* L)
{
    (void)self(L);
    UIElement::captureInputForElem(fromLua<UIElement*>(L, 2));
    return 0;
}

int element_resetCapturedInputFromElem(lua_State* L)
{
    (void)self(L);
    UIElement::resetCapturedInputFromElem(fromLua<UIElement*>(L, 2));
    return 0;
}

// ---- Methods ---------------------------------------------------------------------

int element_getCharName(lua_State* L)
{
    const UIElement* element = self(L);
    return element ? toLua(L, element->getCharName()) : pushNil(L);
}

int element_removeChildren(lua_State* L)
{
    UIElement* element = self(L);
    const bool destroy = fromLua<bool>(L, 2);
    if (element)
        element->removeChildren(destroy);
    return 0;
}

int element_getChild(lua_State* L)
{
    const UIElement* element = self(L);
    const char* name = fromLua<const char*>(L, 2);
    return element ? toLua(L, element->getChild(name)) : pushNil(L);
}

int element_getChildByPath(lua_State* L)
{
    const UIElement* element = self(L);
    const char* path = fromLua<const char*>(L, 2);
    return element ? toLua(L, element->getChildByPath(path)) : pushNil(L);
}

// Only script objects of UIListener or a class declared as its subclass are
// taken as listeners; anything else is reported and read as null, and null
// adds nothing.
int element_addListener(lua_State* L)
{
    UIElement* element = self(L);
    Listener* listener = fromLua<Listener*>(L, 2);
    if (element && listener)
        element->addListener(listener);
    return 0;
}

int element_removeListener(lua_State* L)
{
    UIElement* element = self(L);
    Listener* listener = fromLua<Listener*>(L, 2);
    if (element && listener)
        element->removeListener(listener);
    return 0;
}

int element_setSize(lua_State* L)
{
    UIElement* element = self(L);
    const Vec2 size = fromLua<Vec2>(L, 2);
    if (element)
        element->setSize(size);
    return 0;
}

int element_setLayer(lua_State* L)
{
    UIElement* element = self(L);
    const int layer = fromLua<int>(L, 2);
    if (element)
        element->setLayer(layer);
    return 0;
}

int element_setDisabled(lua_State* L)
{
    UIElement* element = self(L);
    const bool disabled = fromLua<bool>(L, 2);
    const bool recursive = fromLua<bool>(L, 3);
    if (element)
        element->setDisabled(disabled, recursive);
    return 0;
}

int element_adjustSizeToFit(lua_State* L)
{
    if (UIElement* element = self(L))
        element->adjustSizeToFit();
    return 0;
}

int element_setInputScale(lua_State* L)
{
    UIElement* element = self(L);
    const Vec2 scale = fromLua<Vec2>(L, 2);
    if (element)
        element->setInputScale(scale, true);
    return 0;
}

int element_setTag(lua_State* L)
{
    UIElement* element = self(L);
    const int tag = fromLua<int>(L, 2);
    if (element)
        element->setTag(tag);
    return 0;
}

int element_getCapturedInputElem(lua_State* L)
{
    return self(L) ? toLua(L, UIElement::getCapturedInputElem()) : pushNil(L);
}

int element_adjustColor(lua_State* L)
{
    UIElement* element = self(L);
    // Braces read, and report, the arguments in order.
    const float hsb[] = {fromLua<float>(L, 2), fromLua<float>(L, 3), fromLua<float>(L, 4)};
    const bool recursive = fromLua<bool>(L, 5);
    return toLua(L, element && element->adjustColor(hsb[0], hsb[1], hsb[2], recursive));
}

const luaL_Reg kElementMethods[] = {
    {"create", element_create},
    {"remove", element_remove},
    {"getCharName", element_getCharName},
    {"getParent", getElement<&UIElement::getParent>},
    {"addChild", withElement<&UIElement::addChild>},
    {"removeChild", withElement<&UIElement::removeChild>},
    {"removeChildren", element_removeChildren},
    {"getFirstChild", getElement<&UIElement::getFirstChild>},
    {"getLastChild", getElement<&UIElement::getLastChild>},
    {"getNext", getElement<&UIElement::getNext>},
    {"getPrev", getElement<&UIElement::getPrev>},
    {"getChild", element_getChild},
    {"getChildByPath", element_getChildByPath},
    {"addListener", element_addListener},
    {"removeListener", element_removeListener},
    {"getPosition", getVector<&UIElement::getPosition>},
    {"getPositionByAnchor", getByAnchor<&UIElement::getPositionByAnchor>},
    {"getPositionLT", getVectorValue<&UIElement::getPositionLT>},
    {"getPositionCenter", getVectorValue<&UIElement::getPositionCenter>},
    {"setPosition", setVectorWithFlag<&UIElement::setPosition>},
    {"getGlobalPositionByAnchor", getByAnchor<&UIElement::getGlobalPositionByAnchor>},
    {"getGlobalPositionLT", getVector<&UIElement::getGlobalPositionLT>},
    {"getGlobalPositionCenter", getVectorValue<&UIElement::getGlobalPositionCenter>},
    {"setGlobalPosition", setVectorWithFlag<&UIElement::setGlobalPosition>},
    {"getAlignH", getValue<uint8_t, &UIElement::getAlignH>},
    {"getAlignV", getValue<uint8_t, &UIElement::getAlignV>},
    {"setAlign", setCodes<&UIElement::setAlign>},
    {"getAnchorH", getValue<uint8_t, &UIElement::getAnchorH>},
    {"getAnchorV", getValue<uint8_t, &UIElement::getAnchorV>},
    {"setAnchor", setCodes<&UIElement::setAnchor>},
    {"getSize", getVector<&UIElement::getSize>},
    {"setSize", element_setSize},
    {"setScaledSize", setVectorWithFlag<&UIElement::setScaledSize>},
    {"isVisible", getFlag<&UIElement::isVisible>},
    {"setVisible", setFlag<&UIElement::setVisible>},
    {"getAlpha", getValue<float, &UIElement::getAlpha>},
    {"setAlpha", setRecursiveFloat<&UIElement::setAlpha>},
    {"setAlphaRate", setRecursiveFloat<&UIElement::setAlphaRate>},
    {"getLayer", getValue<int32_t, &UIElement::getLayer>},
    {"getGlobalLayer", getValue<int32_t, &UIElement::getGlobalLayer>},
    {"setLayer", element_setLayer},
    {"isDisabled", getFlag<&UIElement::isDisabled>},
    {"setDisabled", element_setDisabled},
    {"adjustSizeToFit", element_adjustSizeToFit},
    {"inScreenSpace", getFlag<&UIElement::inScreenSpace>},
    {"setInputScale", element_setInputScale},
    {"setTag", element_setTag},
    {"getTag", getValue<int32_t, &UIElement::getTag>},
    {"setForceHandleInput", setFlag<&UIElement::setForceHandleInput>},
    {"captureInputForElem", element_captureInputForElem},
    {"getCapturedInputElem", element_getCapturedInputElem},
    {"resetCapturedInputFromElem", element_resetCapturedInputFromElem},
    {"setIgnoreCaptureInputElement", setFlag<&UIElement::setIgnoreCaptureInputElement>},
    {"adjustColor", element_adjustColor},
    {"getHue", getValue<float, &UIElement::getHue>},
    {"getSaturation", getValue<float, &UIElement::getSaturation>},
    {"getBrightness", getValue<float, &UIElement::getBrightness>},
    {"setHue", setColorPart<&UIElement::setHue>},
    {"setSaturation", setColorPart<&UIElement::setSaturation>},
    {"setBrightness", setColorPart<&UIElement::setBrightness>},
};

// The prop accessor of kind P, when P's script class is declared (in the
// export header, by the unit that binds that prop).
template <class P>
void addPropAccessor(std::vector<luaL_Reg>& methods, const char* name)
{
    if constexpr (luaZyr::LuaBound<P>)
        methods.push_back({name, propAccessor<P>});
}

// The element's methods, then its prop accessors in their fixed order.
std::vector<luaL_Reg> elementMethods()
{
    std::vector<luaL_Reg> methods(std::begin(kElementMethods), std::end(kElementMethods));
    addPropAccessor<UIPImage>(methods, "image");
    addPropAccessor<UIPText>(methods, "text");
    addPropAccessor<UIPButton>(methods, "button");
    addPropAccessor<UIPBar>(methods, "bar");
    addPropAccessor<UIPScaledBg>(methods, "scaledBg");
    addPropAccessor<UIPScroller>(methods, "scroller");
    addPropAccessor<UIPSlider>(methods, "slider");
    addPropAccessor<UIPTextEdit>(methods, "textEdit");
    addPropAccessor<UIPTouchWall>(methods, "touchWall");
    addPropAccessor<UIPClipRect>(methods, "clipRect");
    addPropAccessor<UIPScreenResizable>(methods, "screenResizable");
    return methods;
}

// ---- Global function -------------------------------------------------------------

int UIElement_create(lua_State* L)
{
    const char* name = fromLua<const char*>(L, 1);
    const bool inScreenSpace = fromLua<bool>(L, 2);
    return toLua(L, UIElement::create(name, inScreenSpace));
}

const luaL_Reg kElementFunctions[] = {
    {"UIElement_create", UIElement_create},
};
}  // namespace

void addUIElementBindings()
{
    luaZyr::addLuaClass<Listener>();
    luaZyr::addLuaFunctions(kElementFunctions);
    // The class copies the entries; the names are literals.
    const std::vector<luaL_Reg> methods = elementMethods();
    luaZyr::addLuaClass(luaZyr::LuaType<UIElement>::luaClass(), methods.data(), uint32_t(methods.size()));
}

const char* getUIElementMetatableName()
{
    return luaZyr::LuaType<UIElement>::luaClass().getMetatableName();
}

const char* getUIListenerMetatableName()
{
    return luaZyr::LuaType<Listener>::luaClass().getMetatableName();
}
}  // namespace luaZyrEngineExport
