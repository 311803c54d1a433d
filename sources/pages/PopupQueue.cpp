#include "pages/PopupQueue.h"

#include "common/SimpleString.h"
#include "core/Log.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTools.h"
#include "lua/LuaZyr.h"
#include "lua/LuaZyrEngineExport.h"
#include "lua/LuaZyrPrivate.h"

#include <cstring>
#include <vector>

namespace popup_queue
{
namespace
{
struct Entry
{
    SimpleString<kNameCapacity> name;
    plist::Element* info;  // owned
};

std::vector<Entry> gEntries;
std::vector<plist::Element*> gRetired;

void retire(plist::Element* info)
{
    if (!info)
        return;
    if (luaZyr::getState())
        gRetired.push_back(info);
    else
        plist::destroyElement(info);
}

int32_t find(const char* name)
{
    for (size_t i = 0; i < gEntries.size(); ++i)
        if (strcmp(gEntries[i].name.c_str(), name) == 0)
            return int32_t(i);
    return -1;
}
}  // namespace

void add(const char* name, plist::Element* info)
{
    if (!name)
    {
        ZYR_LOG_WARNING("popupQueue_add: no name given\n");
        if (info)
            plist::destroyElement(info);
        return;
    }
    Entry entry{SimpleString<kNameCapacity>(name), info};
    const int32_t at = find(entry.name.c_str());
    if (at < 0)
    {
        gEntries.push_back(entry);
        return;
    }
    retire(gEntries[size_t(at)].info);
    gEntries[size_t(at)].info = info;
}

void remove(const char* name)
{
    const int32_t at = name ? find(name) : -1;
    if (at < 0)
        return;
    retire(gEntries[size_t(at)].info);
    gEntries.erase(gEntries.begin() + at);
}

uint32_t size()
{
    return uint32_t(gEntries.size());
}

const char* keyAt(int32_t index)
{
    return index >= 0 && size_t(index) < gEntries.size() ? gEntries[size_t(index)].name.c_str() : "";
}

plist::Element* infoAt(int32_t index)
{
    return index >= 0 && size_t(index) < gEntries.size() ? gEntries[size_t(index)].info : nullptr;
}

void clear()
{
    for (Entry& entry : gEntries)
        retire(entry.info);
    gEntries.clear();
    releaseRetired();
}

void releaseRetired()
{
    if (luaZyr::getState())
        return;
    for (plist::Element* info : gRetired)
        plist::destroyElement(info);
    gRetired.clear();
}

uint32_t getNumRetired()
{
    return uint32_t(gRetired.size());
}
}  // namespace popup_queue

namespace
{
using luaZyr::fromLua;
using luaZyr::toLua;

// Deep enough for any popup description; deeper tables are cut there.
constexpr int kMaxTableDepth = 16;

void addValue(lua_State* L, int index, plist::Elem parent, const char* name, int depth);

// A Lua sequence 1..n becomes an array, anything else a dictionary whose
// keys are the table's keys as text.
void convertTable(lua_State* L, int index, plist::Elem target, int depth)
{
    const bool array = plist::getType(target) == plist::tArray;
    if (array)
    {
        const int n = int(lua_objlen(L, index));
        for (int i = 1; i <= n; ++i)
        {
            lua_rawgeti(L, index, i);
            addValue(L, lua_gettop(L), target, nullptr, depth);
            lua_pop(L, 1);
        }
        return;
    }
    lua_pushnil(L);
    while (lua_next(L, index) != 0)
    {
        // A copy of the key: lua_tostring on a number key would confuse lua_next.
        lua_pushvalue(L, -2);
        const char* key =
            lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER ? lua_tostring(L, -1) : nullptr;
        if (key)
            addValue(L, lua_gettop(L) - 1, target, key, depth);
        else
            ZYR_LOG_WARNING("popupQueue_add: a key of type %s is skipped\n", luaL_typename(L, -1));
        lua_pop(L, 2);
    }
}

bool isSequence(lua_State* L, int index)
{
    const size_t n = lua_objlen(L, index);
    if (n == 0)
        return false;
    size_t count = 0;
    lua_pushnil(L);
    while (lua_next(L, index) != 0)
    {
        ++count;
        lua_pop(L, 1);
    }
    return count == n;
}

void addValue(lua_State* L, int index, plist::Elem parent, const char* name, int depth)
{
    switch (lua_type(L, index))
    {
    case LUA_TBOOLEAN:
        plist::addBool(parent, name, lua_toboolean(L, index) != 0);
        return;
    case LUA_TNUMBER:
    {
        const double value = lua_tonumber(L, index);
        const int32_t whole = plist::clampToInt(value);
        if (double(whole) == value)
            plist::addInt(parent, name, whole);
        else
            plist::addFloat(parent, name, float(value));
        return;
    }
    case LUA_TSTRING:
        plist::addString(parent, name, lua_tostring(L, index));
        return;
    case LUA_TTABLE:
    {
        if (depth >= kMaxTableDepth)
        {
            ZYR_LOG_WARNING("popupQueue_add: tables nested deeper than %d are cut\n", kMaxTableDepth);
            return;
        }
        plist::Elem child = isSequence(L, index) ? plist::addArray(parent, name) : plist::addDict(parent, name);
        if (child)
            convertTable(L, index, child, depth + 1);
        return;
    }
    default:
        ZYR_LOG_WARNING("popupQueue_add: a value of type %s is skipped\n", luaL_typename(L, index));
        return;
    }
}

// The information argument as a tree of the queue's own: a table converted,
// an Elem value copied (its tree stays the script's), nothing otherwise.
plist::Element* readInfo(lua_State* L, int index)
{
    if (lua_istable(L, index))
    {
        plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
        if (root)
            convertTable(L, index, plist::Elem(root), 0);
        return root;
    }
    const plist::Elem info = fromLua<plist::Elem>(L, index);
    return info ? tools::cloneElement(info.elem, nullptr, nullptr) : nullptr;
}

int popupQueue_add(lua_State* L)
{
    const char* name = fromLua<const char*>(L, 1);
    plist::Element* info = readInfo(L, 2);
    popup_queue::add(name, info);
    return 0;
}

int popupQueue_remove(lua_State* L)
{
    popup_queue::remove(fromLua<const char*>(L, 1));
    return 0;
}

int popupQueue_size(lua_State* L)
{
    return toLua(L, popup_queue::size());
}

int popupQueue_keyAt(lua_State* L)
{
    return toLua(L, popup_queue::keyAt(fromLua<int>(L, 1)));
}

int popupQueue_infoAt(lua_State* L)
{
    const int index = fromLua<int>(L, 1);
    if (index < 0 || uint32_t(index) >= popup_queue::size())
    {
        lua_pushnil(L);
        return 1;
    }
    return toLua(L, plist::Elem(popup_queue::infoAt(index)));
}

const luaL_Reg kFunctions[] = {
    {"popupQueue_add", popupQueue_add},       {"popupQueue_remove", popupQueue_remove},
    {"popupQueue_size", popupQueue_size},     {"popupQueue_keyAt", popupQueue_keyAt},
    {"popupQueue_infoAt", popupQueue_infoAt},
};

const luaZyr::LuaBindings gBindings([] { luaZyr::addLuaFunctions(kFunctions); });
}  // namespace
