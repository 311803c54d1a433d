#include "tools/lua_support/StarBaseSupport.h"

#include "gameAPI/logic/Decoration/Decoration.h"
#include "gameAPI/logic/Garbage/Garbage.h"
#include "gameAPI/profile/profile.h"

#include <new>

namespace lua_support
{
namespace
{
// The script object at `index` belongs to the base loaded now. Only this
// unit's pushers make star-base objects; a userdata of another size under
// one of their classes did not come from them and is refused as stale.
void checkAlive(lua_State* L, int index, const luaZyr::LuaClass& luaClass)
{
    const auto* container = static_cast<const BaseObjectContainer*>(lua_touserdata(L, index));
    if (lua_objlen(L, index) != sizeof(BaseObjectContainer) || !gameAPI::profile::getStarBase() ||
        container->mGeneration != gameAPI::profile::getStarBaseGeneration())
        luaL_error(L, "%s object used after its star base was released", luaClass.getMetatableName());
    const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    switch (container->mKind)
    {
    case PlacedKind::none:
        break;
    case PlacedKind::building:
        if (!base->isLiveBuilding(static_cast<const gameAPI::Building*>(container->mPlaced), container->mUID))
            luaL_error(L, "%s object used after its building was deleted", luaClass.getMetatableName());
        break;
    case PlacedKind::garbage:
        if (!base->isLiveGarbage(static_cast<const gameAPI::Garbage*>(container->mPlaced), container->mUID))
            luaL_error(L, "%s object used after it left its star base", luaClass.getMetatableName());
        break;
    case PlacedKind::decoration:
        if (!base->isLiveDecoration(static_cast<const gameAPI::Decoration*>(container->mPlaced), container->mUID))
            luaL_error(L, "%s object used after it left its star base", luaClass.getMetatableName());
        break;
    case PlacedKind::module:
    {
        // The base's own modules, or the attacker's of its attack session.
        const auto* module = static_cast<const gameAPI::Module*>(container->mPlaced);
        if (!base->getInventory().isLiveModule(module, container->mUID) &&
            !base->getAttackInfo().getInventory().isLiveModule(module, container->mUID))
            luaL_error(L, "%s object used after its inventory was loaded again", luaClass.getMetatableName());
        break;
    }
    }
}

int pushContainer(lua_State* L, const luaZyr::LuaClass& luaClass, void* pointer, PlacedKind kind,
                  const void* placed, uint32_t uid)
{
    if (!pointer)
    {
        lua_pushnil(L);
        return 1;
    }
    new (lua_newuserdata(L, sizeof(BaseObjectContainer)))
        BaseObjectContainer(pointer, gameAPI::profile::getStarBaseGeneration(), kind, placed, uid);
    luaClass.setMetatable(L);
    return 1;
}
}  // namespace

int pushBaseObject(lua_State* L, const luaZyr::LuaClass& luaClass, void* pointer)
{
    return pushContainer(L, luaClass, pointer, PlacedKind::none, nullptr, 0);
}

int pushBuildingObject(lua_State* L, const luaZyr::LuaClass& luaClass, void* pointer, gameAPI::Building* building)
{
    return pushContainer(L, luaClass, pointer, building ? PlacedKind::building : PlacedKind::none, building,
                         building ? building->getUID() : 0);
}

int pushPlacedObject(lua_State* L, const luaZyr::LuaClass& luaClass, void* pointer, PlacedKind kind, uint32_t uid)
{
    return pushContainer(L, luaClass, pointer, kind, pointer, uid);
}

void* checkBaseSelf(lua_State* L, const luaZyr::LuaClass& luaClass)
{
    void* object = luaClass.checkOwnSelf(L);
    if (object)
        checkAlive(L, 1, luaClass);
    return object;
}

void* readBaseObject(lua_State* L, int index, const luaZyr::LuaClass& luaClass)
{
    void* object = luaZyr::readObject(L, index, luaClass);
    if (object)
        checkAlive(L, index, luaClass);
    return object;
}
}  // namespace lua_support
