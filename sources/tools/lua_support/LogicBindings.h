#pragma once

// What the script classes of the update logics share: the live logic of a
// method's object, the readers of plain arguments, one bound function per
// member function (so that a class's method table lists its members), and
// the creators on the scene object.

#include "gameplay/map/GameLuaObject.h"
#include "graphics/2d/Sprite.h"
#include "lua/LuaZyrPrivate.h"
#include "math/Vec2.h"
#include "tools/lua_support/GameLuaObjectSupport.h"
#include "tools/lua_support/PathfingerLuaSupport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

// Declares, at global scope, the handle type `Handle` of the script class
// `scriptName` whose objects stand for logics of class `KindType`.
#define ZYR_LOGIC_HANDLE(Handle, KindType, scriptName)                                                                 \
    namespace                                                                                                          \
    {                                                                                                                  \
    struct Handle                                                                                                      \
    {                                                                                                                  \
        using Kind = KindType;                                                                                         \
    };                                                                                                                 \
    }                                                                                                                  \
    ZYR_LUA_TYPE(Handle)                                                                                               \
    ZYR_LUA_CLASS(Handle, scriptName)

namespace lua_support::logic_binding
{
// The live logic of argument 1 when it is a `Kind` under `cls`; a Lua error
// when the object's logic has ended or is of another kind.
template <class Kind>
Kind* liveSelf(lua_State* L, const luaZyr::LuaClass& cls)
{
    cls.checkOwnSelf(L);
    auto* kind = dynamic_cast<Kind*>(liveLogicAt(L, 1, cls));
    if (!kind)
        luaL_error(L, "%s used after its logic ended", cls.getName());
    return kind;
}

// The kinds of one logic family are bound through handle types, one per
// script class, each naming its logic's class as `Kind`.
template <class Handle>
const luaZyr::LuaClass& classOf()
{
    return luaZyr::LuaType<Handle>::luaClass();
}
template <class Handle>
typename Handle::Kind* kindSelf(lua_State* L)
{
    return liveSelf<typename Handle::Kind>(L, classOf<Handle>());
}

// Arguments read leniently: a missing number is 0, a missing flag false and
// a missing text null; a value of another type raises the argument error.
struct LenientArgs
{
    template <class T>
    static T read(lua_State* L, int index)
    {
        if constexpr (std::is_same_v<T, bool>)
            return lua_toboolean(L, index) != 0;
        else if constexpr (std::is_same_v<T, const char*>)
            return lua_isstring(L, index) ? lua_tostring(L, index) : nullptr;
        else if constexpr (std::is_same_v<T, int32_t>)
            return int32_t(luaL_optinteger(L, index, 0));
        else if constexpr (std::is_same_v<T, uint32_t>)
            return uint32_t(luaZyr::truncateToInt64(luaL_optnumber(L, index, 0)));
        else if constexpr (std::is_same_v<T, float>)
            return luaZyr::saturateToFloat(luaL_optnumber(L, index, 0));
        else if constexpr (std::is_same_v<T, double>)
            return luaL_optnumber(L, index, 0);
        else
            return luaZyr::fromLua<T>(L, index);
    }
};

inline float numArg(lua_State* L, int index)
{
    return LenientArgs::read<float>(L, index);
}
inline int32_t intArg(lua_State* L, int index)
{
    return LenientArgs::read<int32_t>(L, index);
}
inline bool boolArg(lua_State* L, int index)
{
    return LenientArgs::read<bool>(L, index);
}
inline const char* textArg(lua_State* L, int index)
{
    return LenientArgs::read<const char*>(L, index);
}

// Arguments read by the host's typed readers, which warn about a wrong type.
struct TypedArgs
{
    template <class T>
    static T read(lua_State* L, int index)
    {
        return luaZyr::fromLua<T>(L, index);
    }
};

template <class M>
struct MemberOf;
template <class C, class R, class... A>
struct MemberOf<R (C::*)(A...)>
{
    using Owner = C;
    using Result = R;
    using Params = std::tuple<std::decay_t<A>...>;
};
template <class C, class R, class... A>
struct MemberOf<R (C::*)(A...) const>
{
    using Owner = const C;
    using Result = R;
    using Params = std::tuple<std::decay_t<A>...>;
};

// Calls `Fn` on `self` with the arguments from 2 on; pushes its result
// unless `Answers` is false.
// The call goes through a reference of the member's own class: GCC's -O3
// strict-aliasing check misfires on a base-class member called through a
// derived object inside a template.
template <auto Fn, class Args, bool Answers, class Self, size_t... I>
int invoke(lua_State* L, Self& self, std::index_sequence<I...>)
{
    using M = MemberOf<decltype(Fn)>;
    typename M::Owner& owner = self;
    if constexpr (std::is_void_v<typename M::Result> || !Answers)
    {
        (owner.*Fn)(Args::template read<std::tuple_element_t<I, typename M::Params>>(L, int(I) + 2)...);
        return 0;
    }
    else
        return luaZyr::toLua(
            L, (owner.*Fn)(Args::template read<std::tuple_element_t<I, typename M::Params>>(L, int(I) + 2)...));
}

// The bound function of member `Fn` of the object that `Self` gives; with
// `Answers` false the script gets no result.
template <auto Self, auto Fn, class Args = LenientArgs, bool Answers = true>
int method(lua_State* L)
{
    auto* self = Self(L);
    return invoke<Fn, Args, Answers>(
        L, *self, std::make_index_sequence<std::tuple_size_v<typename MemberOf<decltype(Fn)>::Params>>());
}

// Member `Fn` of the kind of `Handle` bound as its method.
template <class Handle, auto Fn, class Args = LenientArgs, bool Answers = true>
constexpr lua_CFunction kindMethod = method<&kindSelf<Handle>, Fn, Args, Answers>;

// An object argument's registry reference (kept for the object's life), -1
// for anything but a table or userdata: an attacker, say.
inline int32_t objectRef(lua_State* L, int index)
{
    return lua_istable(L, index) || lua_isuserdata(L, index) ? luaZyr::makeRegistryRef(L, index) : -1;
}

// "receiveDamage"(damage, attacker) of a logic that takes the attacker's
// reference: only an object attacker gets one.
template <auto Self>
int receiveDamage(lua_State* L)
{
    auto* self = Self(L);
    const int32_t attacker = objectRef(L, 3);
    return luaZyr::toLua(L, self->receiveDamage(attacker, numArg(L, 2)));
}

// "addSpriteToUpdateList"(sprite, offset, layer offset, keep layer,
// animate): a null sprite adds nothing.
template <auto Self>
int addSpriteToUpdateList(lua_State* L)
{
    auto* self = Self(L);
    Sprite* sprite = luaZyr::fromLua<Sprite*>(L, 2);
    if (!sprite)
        return 0;
    self->addSpriteToUpdateList(sprite, luaZyr::fromLua<Vec2>(L, 3), int16_t(intArg(L, 4)), boolArg(L, 5),
                                boolArg(L, 6));
    return 0;
}

// A creator on the scene object: the old logic goes first, then `make`
// (given the object's footprint) makes the new one, pushed as an object of
// `cls`; nil when it makes none.
template <class Make>
int createOn(lua_State* L, const luaZyr::LuaClass& cls, Make make)
{
    GameLuaObject* owner = readGameObject(L, 1);
    if (!owner)
        return luaL_error(L, "%s's creator called without its object", cls.getName());
    owner->destroyUpdateLogic();
    auto logic = make(owner->getGamePosition());
    if (!logic)
    {
        lua_pushnil(L);
        return 1;
    }
    return placeLogic(L, owner, std::move(logic), cls);
}
}  // namespace lua_support::logic_binding
