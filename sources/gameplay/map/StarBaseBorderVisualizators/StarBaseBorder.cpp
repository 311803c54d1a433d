/*
 * Holds the one border view of the current base and passes calls from the game and from Lua
 * scripts on to it. init chooses the space or the ordinary view, and shutdown destroys it. Between
 * shutdown and the next init there is no view: commands then do nothing and the inside and outside
 * questions answer false.
 */
#include "gameplay/map/StarBaseBorderVisualizators/StarBaseBorder.h"

#include "core/Event.h"
#include "core/EventIds.h"
#include "gameplay/map/StarBaseBorderVisualizators/StarBaseBorderVisualizator.h"
#include "gameplay/map/StarBaseBorderVisualizators/StarBaseBorderVisualizatorSpace.h"
#include "lua/LuaZyrPrivate.h"

#include <memory>

namespace starbase_border
{
namespace
{
std::unique_ptr<StarBaseBorderVisualizatorBase> gView;

// The arguments are read only when a view exists, so without one they are not examined at all.
int l_setup(lua_State* L)
{
    if (gView)
        gView->setup(luaZyr::fromLua<float>(L, 1), luaZyr::fromLua<uint32_t>(L, 2), luaZyr::fromLua<uint32_t>(L, 3),
                     luaZyr::fromLua<int32_t>(L, 4));
    return 0;
}

int l_recreate(lua_State*)
{
    recreate();
    return 0;
}

int l_show(lua_State*)
{
    show();
    return 0;
}

int l_hide(lua_State*)
{
    hide();
    return 0;
}

int l_setAlwaysVisible(lua_State* L)
{
    if (gView)
        gView->setAlwaysVisible(luaZyr::fromLua<bool>(L, 1));
    return 0;
}

const luaL_Reg kFunctions[] = {
    {"starbase_border_setup", l_setup},
    {"starbase_border_recreate", l_recreate},
    {"starbase_border_show", l_show},
    {"starbase_border_hide", l_hide},
    {"starbase_border_dev_setAlwaysVisible", l_setAlwaysVisible},
};

void onEngineShutdown(unsigned char, void*)
{
    starbase_border::shutdown();
}

const luaZyr::LuaBindings gBindings([] { luaZyr::addLuaFunctions(kFunctions); });
}  // namespace

void init(bool space)
{
    // Drops the former view and its event registration first, so calling init again does not
    // register the callback twice.
    shutdown();
    if (space)
        gView = std::make_unique<StarBaseBorderVisualizatorSpace>();
    else
        gView = std::make_unique<StarBaseBorderVisualizator>();
    // The view holds a texture: it goes before the renderer stops, also when
    // the engine stops without the game's own shutdown.
    event::regCallback(EVENT_ENGINE_SHUTDOWN, onEngineShutdown);
}

void shutdown()
{
    event::unregCallback(EVENT_ENGINE_SHUTDOWN, onEngineShutdown);
    gView.reset();
}

StarBaseBorderVisualizatorBase* get()
{
    return gView.get();
}

void show()
{
    if (gView)
        gView->show();
}

void hide()
{
    if (gView)
        gView->hide();
}

void recreate()
{
    if (gView)
        gView->recreate();
}

// Without a view both this and isOutsidePlatforms return false, so a false answer from one does
// not imply a true answer from the other.
bool isInside(const Vec2& cell)
{
    return gView && gView->isInside(cell);
}

bool isOutsidePlatforms(const Vec2& cell)
{
    return gView && gView->isOutsidePlatforms(cell);
}
}  // namespace starbase_border
