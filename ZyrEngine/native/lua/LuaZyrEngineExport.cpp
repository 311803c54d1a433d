#include "lua/LuaZyrEngineExport.h"

#include "core/Memory.h"
#include "core/file/File.h"
#include "core/plist/PlistTools.h"
#include "lua/LuaSandbox.h"
#include "lua/LuaZyrEngineExportFamilies.h"
#include "tools/debug_draw/DebugDraw.h"

#include <unordered_set>

ZYR_LUA_CLASS(plist::Elem, "Elem")
ZYR_LUA_CLASS(zyr_time::TimeDate, "TimeDate")
// Read and pushed by several units; its methods are the UI element unit's.
ZYR_LUA_LIVE_CLASS(UIElement, "UIElement")

namespace luaZyrEngineExport
{
namespace
{
using luaZyr::fromLua;
using luaZyr::toLua;
using plist::Elem;
using zyr_time::TimeDate;

// ---- Property lists --------------------------------------------------------------

// The roots that scripts made and have not cleared. Every other element a
// script holds belongs to a tree it does not own (a config, a child of one of
// these roots), so `clear` destroys only these. Main thread only.
std::unordered_set<plist::Element*> gScriptRoots;

// A root the script now owns, as a new script object (invalid for null).
int pushScriptRoot(lua_State* L, plist::Element* root)
{
    if (root)
        gScriptRoots.insert(root);
    return toLua(L, Elem(root));
}

// The handle of a method's object; an invalid one on the class table.
Elem self(lua_State* L)
{
    const Elem* handle = luaZyr::luaSelf<Elem>(L);
    return handle ? *handle : Elem();
}

int elem_getType(lua_State* L)
{
    return toLua(L, plist::getType(self(L)));
}

int elem_isValid(lua_State* L)
{
    return toLua(L, bool(self(L)));
}

int elem_getName(lua_State* L)
{
    // A nameless element answers "" as an invalid one does: always a string.
    const char* name = plist::getName(self(L));
    return toLua(L, name ? name : "");
}

int elem_getBool(lua_State* L)
{
    return toLua(L, plist::getBool(self(L), false));
}

int elem_getInt(lua_State* L)
{
    return toLua(L, plist::getInt(self(L), 0));
}

int elem_getFloat(lua_State* L)
{
    return toLua(L, plist::getFloat(self(L), 0.0f));
}

int elem_getString(lua_State* L)
{
    return toLua(L, plist::getString(self(L), ""));
}

int elem_getElem(lua_State* L)
{
    return toLua(L, plist::getElem(self(L), fromLua<const char*>(L, 2)));
}

int elem_getElemByPath(lua_State* L)
{
    return toLua(L, plist::getElemByPath(self(L), fromLua<const char*>(L, 2)));
}

int elem_getNumElems(lua_State* L)
{
    return toLua(L, plist::getNumElems(self(L)));
}

int elem_addArray(lua_State* L)
{
    return toLua(L, plist::addArray(self(L), fromLua<const char*>(L, 2)));
}

int elem_addDict(lua_State* L)
{
    return toLua(L, plist::addDict(self(L), fromLua<const char*>(L, 2)));
}

int elem_addBool(lua_State* L)
{
    return toLua(L, plist::addBool(self(L), fromLua<const char*>(L, 2), fromLua<bool>(L, 3)));
}

int elem_addInt(lua_State* L)
{
    return toLua(L, plist::addInt(self(L), fromLua<const char*>(L, 2), fromLua<int>(L, 3)));
}

int elem_addFloat(lua_State* L)
{
    return toLua(L, plist::addFloat(self(L), fromLua<const char*>(L, 2), fromLua<float>(L, 3)));
}

int elem_addString(lua_State* L)
{
    return toLua(L, plist::addString(self(L), fromLua<const char*>(L, 2), fromLua<const char*>(L, 3)));
}

// Destroys a root the script owns and empties this object's handle; any other
// element is left alone, since its tree belongs to someone else.
int elem_clear(lua_State* L)
{
    Elem* handle = luaZyr::luaSelf<Elem>(L);
    if (!handle || !*handle)
        return 0;
    if (gScriptRoots.erase(handle->elem) == 0)
    {
        // The element may be gone already (a child of a cleared root), so it is
        // not read here.
        ZYR_LOG_WARNING("Elem:clear refused: the element is not a root the script created or loaded\n");
        return 0;
    }
    plist::clear(*handle);
    return 0;
}

int plist_getElemByIndex(lua_State* L)
{
    const Elem parent = fromLua<Elem>(L, 1);
    return toLua(L, plist::getElemByIndex(parent, uint32_t(fromLua<int>(L, 2))));
}

int plist_elemToString(lua_State* L)
{
    char* text = plist::elemToString(fromLua<Elem>(L, 1));
    toLua(L, text ? text : "");
    zyr_free(text);
    return 1;
}

int plist_createNewDict(lua_State* L)
{
    return pushScriptRoot(L, plist::createElement(plist::tDict, nullptr, nullptr));
}

int plist_saveToFile(lua_State* L)
{
    const char* path = fromLua<const char*>(L, 1);
    const int storage = luaZyr::readNumberArg(L, 2);
    const Elem root = fromLua<Elem>(L, 3);
    const bool binary = fromLua<bool>(L, 4);
    // As for a load; a read-only storage answers false as any failed save.
    if (!luaZyr::isScriptStorage(storage, false))
        return luaZyr::refuseScriptStorage(L, "plist_saveToFile", storage);
    return toLua(L, tools::savePlistToFile(path, file::StorageType(storage), root.elem, binary));
}

int plist_loadFromFile(lua_State* L)
{
    const char* path = fromLua<const char*>(L, 1);
    const int storage = luaZyr::readNumberArg(L, 2);
    // A storage number from a script: reads outside the storages are refused.
    if (!luaZyr::isScriptStorage(storage, false))
        return luaZyr::refuseScriptStorage(L, "plist_loadFromFile", storage);
    return pushScriptRoot(L, path ? tools::loadPlistFromFile(path, file::StorageType(storage)) : nullptr);
}

const luaZyr::LuaConstant kPlistConstants[] = {
    {"tBool", plist::tBool},     {"tInt", plist::tInt},     {"tFloat", plist::tFloat}, {"tData", plist::tData},
    {"tString", plist::tString}, {"tArray", plist::tArray}, {"tDict", plist::tDict},   {"tNum", plist::tNum},
};
const luaL_Reg kElemMethods[] = {
    {"getType", elem_getType},         {"isValid", elem_isValid},   {"getName", elem_getName},
    {"getBool", elem_getBool},         {"getInt", elem_getInt},     {"getFloat", elem_getFloat},
    {"getString", elem_getString},     {"getElem", elem_getElem},   {"getElemByPath", elem_getElemByPath},
    {"getNumElems", elem_getNumElems}, {"addArray", elem_addArray}, {"addDict", elem_addDict},
    {"addBool", elem_addBool},         {"addInt", elem_addInt},     {"addFloat", elem_addFloat},
    {"addString", elem_addString},     {"clear", elem_clear},
};
const luaL_Reg kPlistFunctions[] = {
    {"plist_getElemByIndex", plist_getElemByIndex}, {"plist_elemToString", plist_elemToString},
    {"plist_createNewDict", plist_createNewDict},   {"plist_saveToFile", plist_saveToFile},
    {"plist_loadFromFile", plist_loadFromFile},
};

// ---- Files ---------------------------------------------------------------------

int file_isExists(lua_State* L)
{
    const int storage = luaZyr::readNumberArg(L, 1);
    const char* path = fromLua<const char*>(L, 2);
    // "None" would let a script look at any path of the machine.
    if (!luaZyr::isScriptStorage(storage, false))
        return luaZyr::refuseScriptStorage(L, "file_isExists", storage);
    return toLua(L, path && file::isExists(file::StorageType(storage), path));
}

const luaZyr::LuaConstant kFileConstants[] = {
    {"stData", file::stData},   {"stDocuments", file::stDocuments}, {"stPersistentStorage", file::stPersistentStorage},
    {"stCache", file::stCache}, {"stNone", file::stNone},           {"stLocal", file::stLocal},
    {"numStorageTypes", 7},
};
const luaL_Reg kFileFunctions[] = {{"file_isExists", file_isExists}};

// ---- Time ----------------------------------------------------------------------

// A getter of one field; 0 on the class table.
template <int32_t TimeDate::*FIELD>
int timeDateField(lua_State* L)
{
    const TimeDate* self = luaZyr::luaSelf<TimeDate>(L);
    return toLua(L, self ? self->*FIELD : 0);
}

int zyr_time_getSecondsSince1970(lua_State* L)
{
    return toLua(L, double(zyr_time::getSecondsSince1970()));
}

int zyr_time_getTimeDate(lua_State* L)
{
    return toLua(L, zyr_time::getTimeDate());
}

int zyr_time_convertUtcSecondsToTimeDate(lua_State* L)
{
    const unsigned int seconds = fromLua<unsigned int>(L, 1);
    TimeDate date = {};
    zyr_time::convertUtcSecondsToTimeDate(int64_t(seconds), date);
    return toLua(L, date);
}

const luaL_Reg kTimeDateMethods[] = {
    {"getYear", timeDateField<&TimeDate::year>},     {"getMonth", timeDateField<&TimeDate::month>},
    {"getYDay", timeDateField<&TimeDate::yday>},     {"getMDay", timeDateField<&TimeDate::mday>},
    {"getWDay", timeDateField<&TimeDate::wday>},     {"getHour", timeDateField<&TimeDate::hour>},
    {"getMinute", timeDateField<&TimeDate::minute>}, {"getSecond", timeDateField<&TimeDate::seconds>},
};
const luaL_Reg kTimeFunctions[] = {
    {"zyr_time_getSecondsSince1970", zyr_time_getSecondsSince1970},
    {"zyr_time_getTimeDate", zyr_time_getTimeDate},
    {"zyr_time_convertUtcSecondsToTimeDate", zyr_time_convertUtcSecondsToTimeDate},
};

// ---- Debug drawing ---------------------------------------------------------------
// Shapes count only inside the debug-draw pass, from listeners of its events.

int debugDraw_setColor(lua_State* L)
{
    debug_draw::setColor(fromLua<float>(L, 1), fromLua<float>(L, 2), fromLua<float>(L, 3), fromLua<float>(L, 4));
    return 0;
}

int debugDraw_drawCircle2D(lua_State* L)
{
    debug_draw::drawCircle2D(fromLua<Vec2>(L, 1), fromLua<float>(L, 2));
    return 0;
}

int debugDraw_drawEllipse2D(lua_State* L)
{
    debug_draw::drawEllipse2D(fromLua<Vec2>(L, 1), fromLua<Vec2>(L, 2));
    return 0;
}

int debugDraw_setPointSize(lua_State* L)
{
    debug_draw::setPointSize(fromLua<float>(L, 1));
    return 0;
}

int debugDraw_drawPoint2D(lua_State* L)
{
    debug_draw::drawPoint2D(fromLua<Vec2>(L, 1));
    return 0;
}

const luaL_Reg kDebugDrawFunctions[] = {
    {"debugDraw_setColor", debugDraw_setColor},           {"debugDraw_drawCircle2D", debugDraw_drawCircle2D},
    {"debugDraw_drawEllipse2D", debugDraw_drawEllipse2D}, {"debugDraw_setPointSize", debugDraw_setPointSize},
    {"debugDraw_drawPoint2D", debugDraw_drawPoint2D},
};

const luaZyr::LuaBindings gBindings([] {
    luaZyr::addLuaConstants("plist", kPlistConstants);
    luaZyr::addLuaClass<Elem>(kElemMethods);
    luaZyr::addLuaFunctions(kPlistFunctions);
    luaZyr::addLuaConstants("file", kFileConstants);
    luaZyr::addLuaFunctions(kFileFunctions);
    luaZyr::addLuaClass<TimeDate>(kTimeDateMethods);
    luaZyr::addLuaFunctions(kTimeFunctions);
    addGraphicsBindings();
    addUIPropBindings();
    addUIElementBindings();
    addGameSpriteBindings();
    addSoundBindings();
    addServerAnswerBindings();
    addDeviceBindings();
    luaZyr::addLuaFunctions(kDebugDrawFunctions);
    addLocalizationBindings();
    addAccountBindings();
    addAppFlagBindings();
    addLastServiceBindings();
});
}  // namespace

void linkBindings() {}

void destroyScriptRoots()
{
    for (plist::Element* root : gScriptRoots)
        plist::destroyElement(root);
    gScriptRoots.clear();
}

const char* getElemMetatableName()
{
    return luaZyr::LuaType<Elem>::luaClass().getMetatableName();
}

const char* getTimeDateMetatableName()
{
    return luaZyr::LuaType<TimeDate>::luaClass().getMetatableName();
}
}  // namespace luaZyrEngineExport
