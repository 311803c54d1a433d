// The script API of localisation: the language constants and the functions
// that choose languages, look texts up and resolve language placeholders.

#include "common/localization/Localization.h"
#include "core/Assert.h"
#include "lua/LuaZyrEngineExport.h"
#include "lua/LuaZyrEngineExportFamilies.h"

#include <cstring>

namespace luaZyrEngineExport
{
namespace
{
using luaZyr::fromLua;
using luaZyr::toLua;

// The placeholder that a name carries in place of the language suffix.
constexpr char kPlaceholder[] = "_lng";
constexpr size_t kPlaceholderLength = sizeof kPlaceholder - 1;

// Every "_lng" of the name replaced by the current language's suffix, left to
// right, stopping where the text would outgrow 63 characters; the name as it
// is without a language. The text lives in one buffer until the next call.
const char* resolveName(const char* v)
{
    static char sBuffer[64];
    sBuffer[0] = '\0';
    if (!ZYR_CHECK(v))
        return sBuffer;
    const char* p = v;
    size_t length = 0;
    while (*p && length < sizeof sBuffer - 1)
        sBuffer[length++] = *p++;
    sBuffer[length] = '\0';
    ZYR_CHECK(!*p);

    const int32_t language = localization::getLanguage();
    if (language >= localization::kNumLanguages)
        return sBuffer;
    const char* suffix = localization::getLanguageSuffixByIndex(language);
    const size_t suffixLength = strlen(suffix);
    char* at = sBuffer;
    while ((at = strstr(at, kPlaceholder)) != nullptr)
    {
        if (length - kPlaceholderLength + suffixLength > sizeof sBuffer - 1)
            break;
        const char* rest = at + kPlaceholderLength;
        memmove(at + suffixLength, rest, strlen(rest) + 1);
        memcpy(at, suffix, suffixLength);
        length = length - kPlaceholderLength + suffixLength;
        at += suffixLength;
    }
    return sBuffer;
}

int localization_getLanguage(lua_State* L)
{
    return toLua(L, localization::getLanguage());
}

int localization_setLanguage(lua_State* L)
{
    const int language = luaZyr::readNumberArg(L, 1);
    const bool reload = fromLua<bool>(L, 2);
    return toLua(L, localization::setLanguage(language, reload));
}

int localization_reloadStrings(lua_State* L)
{
    return toLua(L, localization::reloadStrings());
}

int localization_setLanguageSupported(lua_State* L)
{
    const int language = luaZyr::readNumberArg(L, 1);
    const bool supported = fromLua<bool>(L, 2);
    localization::setLanguageSupported(language, supported);
    return 0;
}

int localization_isLanguageSupported(lua_State* L)
{
    return toLua(L, localization::isLanguageSupported(luaZyr::readNumberArg(L, 1)));
}

int localization_getString(lua_State* L)
{
    const char* id = fromLua<const char*>(L, 1);
    const char* def = fromLua<const char*>(L, 2);
    return toLua(L, localization::getString(id, def));
}

int localization_hasString(lua_State* L)
{
    const char* id = fromLua<const char*>(L, 1);
    return toLua(L, id && *id && localization::hasString(id));
}

int localization_resolveName(lua_State* L)
{
    return toLua(L, resolveName(fromLua<const char*>(L, 1)));
}

int localization_getLanguageName(lua_State* L)
{
    return toLua(L, localization::getLanguageName(luaZyr::readNumberArg(L, 1)));
}

int localization_getLanguageByName(lua_State* L)
{
    return toLua(L, localization::getLanguageByName(fromLua<const char*>(L, 1)));
}

// Named constants for the first fifteen languages only, as globals.
const luaZyr::LuaConstant kLanguageConstants[] = {
    {"lEnglish", 0},    {"lRussian", 1},
    {"lGerman", 2},     {"lFrench", 3},
    {"lItalian", 4},    {"lSpanish", 5},
    {"lPortuguese", 6}, {"lJapanese", 7},
    {"lKorean", 8},     {"lChineseSimplified", 9},
    {"lMalaysian", 10}, {"lIndonesian", 11},
    {"lCzech", 12},     {"lIran", 13},
    {"lPolish", 14},    {"numLanguages", localization::kNumLanguages},
};
const luaL_Reg kLocalizationFunctions[] = {
    {"localization_getLanguage", localization_getLanguage},
    {"localization_setLanguage", localization_setLanguage},
    {"localization_reloadStrings", localization_reloadStrings},
    {"localization_setLanguageSupported", localization_setLanguageSupported},
    {"localization_isLanguageSupported", localization_isLanguageSupported},
    {"localization_getString", localization_getString},
    {"localization_hasString", localization_hasString},
    {"localization_resolveName", localization_resolveName},
    {"localization_getLanguageName", localization_getLanguageName},
    {"localization_getLanguageByName", localization_getLanguageByName},
};
}  // namespace

void addLocalizationBindings()
{
    luaZyr::addLuaConstants(nullptr, kLanguageConstants);
    luaZyr::addLuaFunctions(kLocalizationFunctions);
}
}  // namespace luaZyrEngineExport
