#include "lua/LuaZyrEngineExport.h"

#include "core/file/File.h"

ZYR_LUA_CLASS(zyr_time::TimeDate, "TimeDate")

namespace luaZyrEngineExport
{
namespace
{
using luaZyr::fromLua;
using luaZyr::toLua;
using zyr_time::TimeDate;

// ---- Files ---------------------------------------------------------------------

int file_isExists(lua_State* L)
{
    const int storage = luaZyr::readNumberArg(L, 1);
    const char* path = fromLua<const char*>(L, 2);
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

const luaZyr::LuaBindings gBindings([] {
    luaZyr::addLuaConstants("file", kFileConstants);
    luaZyr::addLuaFunctions(kFileFunctions);
    luaZyr::addLuaClass<TimeDate>(kTimeDateMethods);
    luaZyr::addLuaFunctions(kTimeFunctions);
});
}  // namespace

void linkBindings() {}

const char* getTimeDateMetatableName()
{
    return luaZyr::LuaType<TimeDate>::luaClass().getMetatableName();
}
}  // namespace luaZyrEngineExport
