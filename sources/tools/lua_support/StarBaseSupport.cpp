#include "tools/lua_support/StarBaseSupport.h"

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
    if (container->mBuilding && !gameAPI::profile::getStarBase()->isLiveBuilding(container->mBuilding, container->mUID))
        luaL_error(L, "%s object used after its building was deleted", luaClass.getMetatableName());
}

int pushContainer(lua_State* L, const luaZyr::LuaClass& luaClass, void* pointer, const gameAPI::Building* building)
{
    if (!pointer)
    {
        lua_pushnil(L);
        return 1;
    }
    new (lua_newuserdata(L, sizeof(BaseObjectContainer))) BaseObjectContainer(
        pointer, gameAPI::profile::getStarBaseGeneration(), building, building ? building->getUID() : 0);
    luaClass.setMetatable(L);
    return 1;
}
}  // namespace

int pushBaseObject(lua_State* L, const luaZyr::LuaClass& luaClass, void* pointer)
{
    return pushContainer(L, luaClass, pointer, nullptr);
}

int pushBuildingObject(lua_State* L, const luaZyr::LuaClass& luaClass, void* pointer, gameAPI::Building* building)
{
    return pushContainer(L, luaClass, pointer, building);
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
