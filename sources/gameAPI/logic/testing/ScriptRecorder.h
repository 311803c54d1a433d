#pragma once

#include "lua/LuaZyr.h"

#include <lua.hpp>

#include <string>

namespace qor_test
{
// Lua for tests that watch what the game tells the scripts: the event
// handler and "GUICallbackCenter" append one "name arg ..." line per call to
// the global `journal`.
inline constexpr const char* kScriptRecorder = R"(
    journal = {}
    local function record(name)
        return function(self, ...)
            local parts = {name}
            for i = 1, select('#', ...) do parts[#parts + 1] = tostring(select(i, ...)) end
            journal[#journal + 1] = table.concat(parts, ' ')
        end
    end
    Recorder = setmetatable({}, {__index = function(t, name) return record(name) end})
    GUICallbackCenter = setmetatable({}, {__index = function(t, name)
        local f = record(name)
        return function(...) return f(nil, ...) end
    end})
    function luaCreateGameAPIEventHandler() return Recorder end
)";

// The journal's lines joined with "; ", emptying it.
inline std::string takeJournal()
{
    lua_State* L = luaZyr::getState();
    luaL_dostring(L, "return table.concat(journal, '; ')");
    std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_settop(L, 0);
    luaL_dostring(L, "journal = {}");
    return text;
}
}  // namespace qor_test
