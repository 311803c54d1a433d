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
    const char* reason =
        lua_objlen(L, index) != sizeof(BaseObjectContainer) ? "its star base was released" : container->goneReason();
    if (reason)
        luaL_error(L, "%s object used after %s", luaClass.getMetatableName(), reason);
}

int pushContainer(lua_State* L, const luaZyr::LuaClass& luaClass, void* pointer, PlacedKind kind, const void* placed,
                  uint32_t uid)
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

const char* BaseObjectContainer::goneReason() const
{
    const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    if (!base || mGeneration != gameAPI::profile::getStarBaseGeneration())
        return "its star base was released";
    switch (mKind)
    {
    case PlacedKind::none:
        return nullptr;
    case PlacedKind::building:
        return base->isLiveBuilding(static_cast<const gameAPI::Building*>(mPlaced), mUID) ? nullptr
                                                                                          : "its building was deleted";
    case PlacedKind::garbage:
        return base->isLiveGarbage(static_cast<const gameAPI::Garbage*>(mPlaced), mUID) ? nullptr
                                                                                        : "it left its star base";
    case PlacedKind::decoration:
        return base->isLiveDecoration(static_cast<const gameAPI::Decoration*>(mPlaced), mUID) ? nullptr
                                                                                              : "it left its star base";
    case PlacedKind::module:
    {
        // The base's own modules, or the attacker's of its attack session.
        const auto* module = static_cast<const gameAPI::Module*>(mPlaced);
        return base->getInventory().isLiveModule(module, mUID) ||
                       base->getAttackInfo().getInventory().isLiveModule(module, mUID)
                   ? nullptr
                   : "its inventory was loaded again";
    }
    }
    return nullptr;
}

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
