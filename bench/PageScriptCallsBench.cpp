// The script calls of one page-manager frame with the main page and two
// popups open (each page's "onUpdate" and the popup manager's and assist
// panel's calls), made through the game's script-call functions against the
// same calls made with plain lua_getglobal and lua_pcall; and the
// typewriter's cut of a 1,000-character marked-up text.
#include "gameplay/game/GameLuaCalls.h"
#include "gameplay/game/TextTools.h"
#include "lua/LuaZyr.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>
#include <vector>

namespace
{
constexpr const char* kScripts = R"(
HUD = {n = 0} function HUD.onUpdate(dt) HUD.n = HUD.n + 1 end
InfoPopup = {n = 0} function InfoPopup.onUpdate(dt) InfoPopup.n = InfoPopup.n + 1 end
TypewriterPopup = {n = 0} function TypewriterPopup.onUpdate(dt) TypewriterPopup.n = TypewriterPopup.n + 1 end
PopupManager = {} function PopupManager.checkNeededPopup() end function PopupManager.onUpdate(dt) end
AssistPanel = {shown = {}}
function AssistPanel.updatePanel(name, dt) AssistPanel.shown[name] = (AssistPanel.shown[name] or 0) + dt end
)";

void popupFrame(const char* page, const char* root, float dt)
{
    game::callLuaProc(page, "onUpdate", dt);
    game::callLuaProc("PopupManager", "checkNeededPopup");
    game::callLuaProc("AssistPanel", "updatePanel", root, dt);
    game::callLuaProc("PopupManager", "onUpdate", dt);
}

void BM_PageFrameScriptCalls(benchmark::State& state)
{
    luaZyr::create(nullptr);
    luaL_dostring(luaZyr::getState(), kScripts);
    for (auto _ : state)
    {
        popupFrame("TypewriterPopup", "TypewriterPopup", 0.02f);
        popupFrame("InfoPopup", "InfoPopup", 0.02f);
        game::callLuaProc("HUD", "onUpdate", 0.02f);
        game::callLuaProc("PopupManager", "checkNeededPopup");
    }
    state.SetItemsProcessed(state.iterations() * 10);
    luaZyr::destroy();
}
BENCHMARK(BM_PageFrameScriptCalls);

void plainCall(lua_State* L, const char* table, const char* name, const char* text, int numbers, float dt)
{
    lua_getglobal(L, table);
    lua_getfield(L, -1, name);
    int args = 0;
    if (text)
    {
        lua_pushstring(L, text);
        ++args;
    }
    for (int i = 0; i < numbers; ++i, ++args)
        lua_pushnumber(L, dt);
    lua_pcall(L, args, 0, 0);
    lua_settop(L, 0);
}

void BM_PlainLuaCalls(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, kScripts);
    for (auto _ : state)
    {
        for (const char* page : {"TypewriterPopup", "InfoPopup"})
        {
            plainCall(L, page, "onUpdate", nullptr, 1, 0.02f);
            plainCall(L, "PopupManager", "checkNeededPopup", nullptr, 0, 0.02f);
            plainCall(L, "AssistPanel", "updatePanel", page, 1, 0.02f);
            plainCall(L, "PopupManager", "onUpdate", nullptr, 1, 0.02f);
        }
        plainCall(L, "HUD", "onUpdate", nullptr, 1, 0.02f);
        plainCall(L, "PopupManager", "checkNeededPopup", nullptr, 0, 0.02f);
    }
    state.SetItemsProcessed(state.iterations() * 10);
    lua_close(L);
}
BENCHMARK(BM_PlainLuaCalls);

// The same plain calls in the game's Lua state, with its registries.
void BM_PlainLuaCallsInTheGameState(benchmark::State& state)
{
    luaZyr::create(nullptr);
    lua_State* L = luaZyr::getState();
    luaL_dostring(L, kScripts);
    for (auto _ : state)
    {
        for (const char* page : {"TypewriterPopup", "InfoPopup"})
        {
            plainCall(L, page, "onUpdate", nullptr, 1, 0.02f);
            plainCall(L, "PopupManager", "checkNeededPopup", nullptr, 0, 0.02f);
            plainCall(L, "AssistPanel", "updatePanel", page, 1, 0.02f);
            plainCall(L, "PopupManager", "onUpdate", nullptr, 1, 0.02f);
        }
        plainCall(L, "HUD", "onUpdate", nullptr, 1, 0.02f);
        plainCall(L, "PopupManager", "checkNeededPopup", nullptr, 0, 0.02f);
    }
    state.SetItemsProcessed(state.iterations() * 10);
    luaZyr::destroy();
}
BENCHMARK(BM_PlainLuaCallsInTheGameState);

// One typewriter step's work on the text: its visible length and the raw
// cut of the visible characters shown so far, on fixed buffers.
void BM_TypewriterCut(benchmark::State& state)
{
    std::string text;
    while (text.size() < 1000)
        text += "Word <clr:#ffd060>bright</clr> and [img:star] pictures. ";
    text.resize(1000);
    std::vector<uint32_t> wide(text.begin(), text.end());
    uint32_t visible = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(game::textLengthWithoutTags(text.c_str()));
        benchmark::DoNotOptimize(game::rawLengthOfVisible(wide.data(), uint32_t(wide.size()), visible));
        visible = (visible + 7) % 900;
    }
}
BENCHMARK(BM_TypewriterCut);
}  // namespace

BENCHMARK_MAIN();
