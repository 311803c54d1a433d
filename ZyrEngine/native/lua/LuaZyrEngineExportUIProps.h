#pragma once

// What the bindings of the UI props share. Every method needs its object: on
// the class table a getter answers nil (false for a boolean) and a setter
// does nothing, after its arguments were read (and a wrong one reported).

#include "graphics/2d/Material.h"
#include "lua/LuaZyrEngineExport.h"

namespace luaZyrEngineExport
{
// The scroller, slider, text edit, touch wall and clip-rectangle props, which
// the UI props' registration adds after the others.
void addUIInputPropBindings();
}  // namespace luaZyrEngineExport

namespace luaZyrEngineExport::uiprops
{
inline int pushNil(lua_State* L)
{
    lua_pushnil(L);
    return 1;
}

// A method taking one boolean and answering nothing.
template <class P, void (P::*SET)(bool)>
int setBool(lua_State* L)
{
    P* self = luaZyr::luaSelf<P>(L);
    const bool on = luaZyr::fromLua<bool>(L, 2);
    if (self)
        (self->*SET)(on);
    return 0;
}

// A method taking one Vec2 and answering nothing.
template <class P, void (P::*SET)(const Vec2&)>
int setVec2(lua_State* L)
{
    P* self = luaZyr::luaSelf<P>(L);
    const Vec2 value = luaZyr::fromLua<Vec2>(L, 2);
    if (self)
        (self->*SET)(value);
    return 0;
}

// A method taking one colour and answering nothing.
template <class P, void (P::*SET)(uint32_t)>
int setColour(lua_State* L)
{
    P* self = luaZyr::luaSelf<P>(L);
    const unsigned int argb = luaZyr::fromLua<unsigned int>(L, 2);
    if (self)
        (self->*SET)(argb);
    return 0;
}

// A method without arguments that answers nothing.
template <class P, void (P::*RUN)()>
int run(lua_State* L)
{
    if (P* self = luaZyr::luaSelf<P>(L))
        (self->*RUN)();
    return 0;
}

// A getter; nil on the class table.
template <class P, auto GET>
int get(lua_State* L)
{
    const P* self = luaZyr::luaSelf<P>(L);
    return self ? luaZyr::toLua(L, (self->*GET)()) : pushNil(L);
}

// A boolean getter; false on the class table.
template <class P, bool (P::*GET)() const>
int getBool(lua_State* L)
{
    const P* self = luaZyr::luaSelf<P>(L);
    return luaZyr::toLua(L, self && (self->*GET)());
}

// A material named by a script: null for nil, an empty or an unknown name.
inline Material* materialNamed(const char* name)
{
    return name && *name ? Material::get(name) : nullptr;
}
}  // namespace luaZyrEngineExport::uiprops
