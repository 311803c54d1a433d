#pragma once

#include "core/plist/PlistAccess.h"
#include "gameplay/game/GameAPIEventNotifiers.h"
#include "math/Vec2.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

struct lua_State;

namespace gameAPI
{
class Decoration;
class Garbage;
}

// Tells the scripts what happened in the game state: one notifier per row of
// QOR_GAME_API_NOTIFIERS, each calling the method of its name on the
// scripts' handler object with the object first and the row's arguments.
// Nothing is read back; a missing method or a script error is logged at the
// error level and changes nothing. The star base owns the handler.
//
// The handler's reference belongs to the Lua state it was made in: after a
// new state replaces that one, it delivers nothing (one log line) until the
// next scene makes a new handler. Main thread only.
class GameAPIEventHandler
{
public:
    // Wraps the registry reference of a script object in the state running now.
    explicit GameAPIEventHandler(int32_t luaObjectRef);
    // Releases what it keeps in the state, when that state runs.
    ~GameAPIEventHandler();
    GameAPIEventHandler(const GameAPIEventHandler&) = delete;
    GameAPIEventHandler& operator=(const GameAPIEventHandler&) = delete;

    // Calls the scripts' "luaCreateGameAPIEventHandler" and wraps the object
    // it returns (or the registry reference of one); null, logged, when it
    // gives neither or there is no Lua state.
    static GameAPIEventHandler* createFromScripts();

    // A new garbage object or decoration gets its map object; one that
    // cannot stand on the map is deleted and the answer is false. They need
    // no handler object.
    static bool onGarbageCreated(gameAPI::Garbage* garbage);
    static bool onDecorationCreated(gameAPI::Decoration* decoration);
    // Whether a new decoration of `type` could stand at `cell` (logged when
    // not), asked before its price is spent and the server is told.
    static bool canDecorationStand(int32_t type, const Vec2& cell);

    int32_t getLuaObjectRef() const { return mRef; }
    // Whether notifiers reach the scripts' object: the state it was made in runs.
    bool isDeliverable() const;

    // The notifiers, one per row, named like the methods they call.
#define QOR_NOTIFIER_METHOD(name, ...)                                                                                 \
    template <class... A>                                                                                              \
    void name(const A&... args)                                                                                        \
    {                                                                                                                  \
        notify<game::Notifier::name>(args...);                                                                         \
    }
    QOR_GAME_API_NOTIFIERS(QOR_NOTIFIER_METHOD)
#undef QOR_NOTIFIER_METHOD

    // A crystal change without a reason passes "not specified".
    void onCrystalsChange(int32_t change, const char* reason = nullptr)
    {
        notify<game::Notifier::onCrystalsChange>(change, reason ? reason : "not specified");
    }
    void onCrystalsChange(int32_t change, std::nullptr_t)
    {
        onCrystalsChange(change);
    }

    // The C++ type that carries each kind of argument.
    template <game::NotifyArg K>
    using ArgType = std::conditional_t<
        K == game::NotifyArg::uid || K == game::NotifyArg::uinteger, uint32_t,
        std::conditional_t<K == game::NotifyArg::integer, int32_t,
                           std::conditional_t<K == game::NotifyArg::text, const char*,
                                              std::conditional_t<K == game::NotifyArg::boolean, bool,
                                                                 std::conditional_t<K == game::NotifyArg::number, float,
                                                                                    plist::Elem>>>>>;

    // The call of one row with its arguments, each converted to its kind.
    template <game::Notifier N, class... A>
    void notify(const A&... args)
    {
        constexpr const game::NotifierRow& row = game::notifierRow(N);
        static_assert(sizeof...(A) == row.numArgs, "a notifier takes the arguments of its row");
        int top = 0;
        lua_State* L = begin(N, top);
        if (!L)
            return;
        pushAll<N>(L, std::index_sequence_for<A...>{}, args...);
        finish(L, row.method, int(sizeof...(A)), top);
    }

private:
    // Pushes the traceback handler (at top + 1), the method and the object;
    // null when nothing can be delivered.
    lua_State* begin(game::Notifier notifier, int& top);
    // Pushes the method name of a row: the state's string, kept in the
    // registry from the first call on, so that no call hashes the name again.
    void pushMethodName(lua_State* L, game::Notifier notifier);
    // The protected call with that handler; the stack as it was.
    void finish(lua_State* L, const char* method, int nargs, int top);

    template <game::Notifier N, size_t... I, class... A>
    static void pushAll([[maybe_unused]] lua_State* L, std::index_sequence<I...>, const A&... args)
    {
        (pushArg<game::notifierRow(N).args[I]>(L, args), ...);
    }
    template <game::NotifyArg K, class A>
    static void pushArg(lua_State* L, const A& arg)
    {
        using T = ArgType<K>;
        static_assert(std::is_convertible_v<const A&, T>, "an argument of another kind than its row's");
        push(L, T(arg));
    }
    static void push(lua_State* L, uint32_t value);
    static void push(lua_State* L, int32_t value);
    static void push(lua_State* L, const char* value);
    static void push(lua_State* L, bool value);
    static void push(lua_State* L, float value);
    static void push(lua_State* L, const plist::Elem& value);

    int32_t mRef;             // registry reference of the scripts' object
    const lua_State* mState;  // the state it lives in
    uint64_t mStateSerial;    // that state's serial: a new state at the same address has another
    // The traceback handler's registry copy and its function.
    int32_t mTracebackRef = 0;
    int (*mTraceback)(lua_State*) = nullptr;
    // The method names' strings, one per row: the registry reference (0
    // until first used) and the string's text as the state holds it.
    struct NameRef
    {
        int32_t ref = 0;
        const char* text = nullptr;
    };
    NameRef mNames[size_t(game::Notifier::count)];
    mutable bool mStateReported = false;
};
