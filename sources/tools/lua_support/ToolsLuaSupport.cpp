/*
 * Registers the game's small script services with the Lua binding layer: free functions,
 * constants, the GameRandom class and the object-less RenderHelper. Each binding reads its
 * arguments from the Lua stack, calls the engine or game function behind it and returns how many
 * results it pushed. A few calls share state kept here: the last frame-group error, one open
 * directory and the two hidden layer ranges. File and directory calls pass their path through one
 * check before they touch a storage. The static gBindings object at the end ties the tables
 * together in a fixed order.
 */
#include "tools/lua_support/ToolsLuaSupport.h"

#include "app/App.h"
#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "core/Time.h"
#include "core/file/File.h"
#include "core/plist/PlistAccess.h"
#include "gameplay/game/TextTools.h"
#include "tools/game_analytics/GameAnalytics.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Render.h"
#include "lua/LuaZyr.h"
#include "lua/LuaZyrEngineExport.h"
#include "network/purchase/Purchase.h"
#include "tools/lua_support/GameLuaObjectSupport.h"
#include "tools/SpriteCreators.h"
#include "tools/Tools.h"
#include "tools/dev_center/dev_center.h"
#include "tools/game_tools/GameTools.h"
#include "ui/elems/props/SpriteColorMatrix.h"

#include <climits>
#include <cstring>

ZYR_LUA_CLASS(GameRandom, "GameRandom")

namespace
{
using luaZyr::fromLua;
using luaZyr::toLua;

// Added to each layer number a script passes through toGameLayer(): 0 becomes 1000 and -5 becomes
// 995.
constexpr int32_t kGameLayerBase = 1000;
constexpr int32_t kMaxGameLayer = 6000;

// Holds the text of the latest createAnimFramesGroup() call until the next one clears it.
SimpleString<2048> gAnimFramesError;
// The one listing shared by file_openDir(), file_getNextNameInDir() and file_closeDir(); two
// scripts cannot walk two directories at the same time.
file::DirHandle* gDir = nullptr;
// Ids from Render::addHiddenLayers(), kept so that the next call can take the ranges away again;
// -1 means that no range is set on that side.
int32_t gHiddenBelow = -1;
int32_t gHiddenAbove = -1;

// Scripts stay inside their storages: no absolute path, no ".." part, and
// not the storage that takes paths unchanged.
bool isScriptPathInside(const char* function, int storage, const char* path)
{
    // The storage number comes straight from the script, so it is range-checked here before the
    // callers cast it to file::StorageType. Null and empty paths fail as well.
    bool inside = path && *path && path[0] != '/' && storage >= file::stData && storage < file::stNone;
    // Walks the path one part at a time. For "keep/../note.txt" the parts are "keep" and "..", and
    // the second one ends the walk with a refusal.
    for (const char* p = path; inside && p && *p;)
    {
        const size_t part = strcspn(p, "/");
        // The length must be exactly 2, so names such as "..." or "a..b" pass; only a whole ".."
        // part is refused.
        if (part == 2 && p[0] == '.' && p[1] == '.')
            inside = false;
        p += part;
        // Steps over the separator. Without this, strcspn() would give length 0 at the same slash
        // and the loop would not end.
        if (*p == '/')
            ++p;
    }
    // The null test is needed because a missing path reaches this log line too.
    if (!inside)
        ZYR_LOG_WARNING("%s: refused the path '%s' of storage %d\n", function, path ? path : "null", storage);
    return inside;
}

// ---- Tool functions ----

int rotationToIntRange(lua_State* L)
{
    const float angle = fromLua<float>(L, 1);
    const int count = fromLua<int>(L, 2);
    // A count of zero or less answers 0 here; a negative count cast to unsigned would become a
    // huge number of directions.
    return toLua(L, count > 0 ? game_tools::rotationToIntRange(angle, uint32_t(count)) : 0u);
}

int tools_getServerTime(lua_State* L)
{
    return toLua(L, static_cast<long long>(game_tools::getServerTime()));
}

int tools_parseConfigTimeStr(lua_State* L)
{
    return toLua(L, game_tools::parseConfigTimeStr(fromLua<const char*>(L, 1)));
}

int toGameLayer(lua_State* L)
{
    return toLua(L, fromLua<int>(L, 1) + kGameLayerBase);
}

int maxGameLayer(lua_State* L)
{
    return toLua(L, kMaxGameLayer);
}

int tools_createSprite(lua_State* L)
{
    const char* name = fromLua<const char*>(L, 1);
    const int layer = fromLua<int>(L, 2);
    const Vec2 position = fromLua<Vec2>(L, 3);
    // A null name skips the creation and falls into the same report as a failed one.
    Sprite* sprite = name ? tools::createSprite(name, layer, position, 0, 0, 1) : nullptr;
    if (!sprite)
    {
        // The failure is reported three ways: as an assertion, in the log and as a game analytics
        // exception. The Lua traceback is added so that the calling script can be found, and the
        // script still gets nil instead of an error.
        ZYR_REPORT("sp");
        SimpleString<2048> stack;
        luaZyr::getTraceback(stack);
        SimpleString<2048> message;
        message.format("createSprite failed: %s%s%s", name ? name : "null", stack.empty() ? "" : " ", stack.c_str());
        ZYR_LOG_WARNING("%s\n", message.c_str());
        game_analytics::trackException("Lua Error", message.c_str(), true);
    }
    return toLua(L, sprite);
}

int tools_createTextSprite(lua_State* L)
{
    // Arguments are read by position, so the order of these lines mirrors the script's call and
    // argument 9 keeps its place although its value is dropped.
    const char* text = fromLua<const char*>(L, 1);
    const int widthLimit = fromLua<int>(L, 2);
    const int layer = fromLua<int>(L, 3);
    const Vec2 position = fromLua<Vec2>(L, 4);
    const int spriteFlags = fromLua<int>(L, 5);
    const char* font = fromLua<const char*>(L, 6);
    const int fontSize = fromLua<int>(L, 7);
    const unsigned colour = fromLua<unsigned int>(L, 8);
    (void)fromLua<int>(L, 9);  // read and not used
    const int heightLimit = fromLua<int>(L, 10);
    const bool e = fromLua<bool>(L, 11);
    // Text and font are both required; without either one the script gets nil and no text is laid
    // out.
    if (!text || !font)
        return toLua(L, static_cast<Sprite*>(nullptr));
    // The flag is passed on inverted: true becomes 0 and false becomes 1.
    return toLua(L, tools::createText(text, widthLimit, layer, position, uint32_t(spriteFlags), font, fontSize, colour,
                                      1, heightLimit, e ? 0 : 1));
}

int tools_destroySprite(lua_State* L)
{
    Sprite* sprite = fromLua<Sprite*>(L, 1);
    // refusedScriptDestroy() is asked before the removal and can veto it; the function name is
    // handed over to identify the caller. A nil sprite is ignored.
    if (sprite && !luaZyrEngineExport::refusedScriptDestroy(sprite, "tools_destroySprite"))
        Sprite::remove(sprite);
    return 0;
}

int tools_getDataDir(lua_State* L)
{
    return toLua(L, app::getInitParams().dataPath);
}

int tools_getScreenSize(lua_State* L)
{
    Render* render = Render::get();
    // Without a renderer the script gets a default Vec2 instead of nil, so it can read the fields
    // without a check.
    return toLua(L, render ? render->getScreenSize() : Vec2());
}

int tools_removeFile(lua_State* L)
{
    const int storage = luaZyr::readNumberArg(L, 1);
    const char* path = fromLua<const char*>(L, 2);
    // The path check comes first, so a refused path does not even reveal whether the file exists.
    if (!isScriptPathInside("tools_removeFile", storage, path))
        return toLua(L, false);
    if (!file::isExists(file::StorageType(storage), path))
        return toLua(L, false);
    file::remove(file::StorageType(storage), path);
    // Success is judged by looking again: the answer is true only when the file existed before and
    // is gone afterwards.
    return toLua(L, !file::isExists(file::StorageType(storage), path));
}

int getCreateAnimFramesGroupError(lua_State* L)
{
    return toLua(L, gAnimFramesError.c_str());
}

int createAnimFramesGroup(lua_State* L)
{
    const char* format = fromLua<const char*>(L, 1);
    const int first = fromLua<int>(L, 2);
    const int last = fromLua<int>(L, 3);
    const bool pingPong = fromLua<bool>(L, 4);
    // Cleared before each attempt, so the getter describes the latest call. The text may be filled
    // even when a group was made, for instance when an open-ended search stops at the first
    // missing frame, so scripts should judge success by the returned group.
    gAnimFramesError.clear();
    return toLua(L, game_tools::_loadAnimFrames(format, first, last, pingPong, true, &gAnimFramesError));
}

int createAnimSprite(lua_State* L)
{
    const int group = fromLua<int>(L, 1);
    const int layer = fromLua<int>(L, 2);
    const Vec2 position = fromLua<Vec2>(L, 3);
    return toLua(L, tools::createAnimSprite(group, layer, position, 0, 0, 0));
}

int adjustSpriteColor(lua_State* L)
{
    Sprite* sprite = fromLua<Sprite*>(L, 1);
    const float hue = fromLua<float>(L, 2);
    const float saturation = fromLua<float>(L, 3);
    const float brightness = fromLua<float>(L, 4);
    // The remaining arguments have been read by now; a nil sprite then makes the call do nothing.
    if (!sprite)
        return 0;
    // A sprite whose colour matrix cannot be had stays as it is.
    if (auto* matrix = static_cast<SSISpriteColorMatrix*>(getSpriteColorMatrix(sprite)))
        matrix->adjustColor(hue, saturation, brightness);
    return 0;
}

int config_get(lua_State* L)
{
    const int index = fromLua<int>(L, 1);
    // A negative index is turned into the largest unsigned value, so it is looked up like any
    // number past the end. The script receives an Elem by value that refers to the config's data,
    // and collecting it leaves the config in place.
    return toLua(L, plist::Elem(config::getConfig(uint32_t(index < 0 ? 0xFFFFFFFFu : uint32_t(index)))));
}

int tools_getPlatform(lua_State* L)
{
    return toLua(L, "ios");
}

int tools_getBuildName(lua_State* L)
{
    return toLua(L, "ios");
}

int platform_isIphoneX(lua_State* L)
{
    return toLua(L, platform::isIphoneX());
}

int tools_getLocalTimeOfDaySeconds(lua_State* L)
{
    const zyr_time::TimeDate now = zyr_time::getTimeDate();
    // Seconds since local midnight: 13:05:09 gives 46800 + 300 + 9 = 47109.
    return toLua(L, now.hour * 3600 + now.minute * 60 + now.seconds);
}

int tools_getDayOfWeek(lua_State* L)
{
    return toLua(L, zyr_time::getTimeDate().wday);
}

int textLengthWithoutTags(lua_State* L)
{
    return toLua(L, game::textLengthWithoutTags(fromLua<const char*>(L, 1)));
}

int tools_fillTextString(lua_State* L)
{
    UIElement* element = fromLua<UIElement*>(L, 1);
    const char* text = fromLua<const char*>(L, 2);
    const float fraction = fromLua<float>(L, 3);
    const int count = fromLua<int>(L, 4);
    // Scripts pass the fraction before the count, while fillTextString() takes the count first, so
    // the two change places here.
    game::fillTextString(element, text, count, fraction);
    return 0;
}

// The system object a script value stands for: its pointer, or null for nil
// and for values that are no script objects.
void* systemObject(lua_State* L, int index)
{
    // lua_getmetatable() pushes a value only when it succeeds, which is why the pop below comes
    // after this test; popping on the failing path would unbalance the stack.
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
        return nullptr;
    lua_pop(L, 1);
    return static_cast<luaZyr::LuaPtrContainer*>(lua_touserdata(L, index))->mPointer;
}

int tools_arePointersEaqual(lua_State* L)
{
    // Compares the engine pointers and not the Lua values, because two script objects may wrap the
    // same element. Values that are no script objects count as null, so nil equals nil, and a
    // number equals nil too.
    return toLua(L, systemObject(L, 1) == systemObject(L, 2));
}

int tools_emailIsValid(lua_State* L)
{
    return toLua(L, tools::isEmailValid(fromLua<const char*>(L, 1)));
}

int tools_isIconFileExists(lua_State* L)
{
    return toLua(L, game::isIconFileExists(fromLua<const char*>(L, 1)));
}

int tools_openSubscriptionSettings(lua_State*)
{
    purchase::openSubscriptionSettings();
    return 0;
}

// ---- One directory at a time ----

int file_openDir(lua_State* L)
{
    const int storage = luaZyr::readNumberArg(L, 1);
    const char* path = fromLua<const char*>(L, 2);
    // The previous listing is closed before the new path is checked, so a refused path does not
    // keep it going.
    if (gDir)
        file::closeDir(gDir);
    if (!isScriptPathInside("file_openDir", storage, path))
        return toLua(L, false);
    gDir = file::openDir(file::StorageType(storage), path, 0);
    if (!gDir)
        ZYR_LOG_WARNING("Fail to open dir '%s' to scan!\n", path);
    return toLua(L, gDir != nullptr);
}

// Answers nil both at the end of the listing and when nothing is open, so a script can use the
// function directly as the iterator of a `for` loop. Whether an entry is a directory is read but
// not passed on.
int file_getNextNameInDir(lua_State* L)
{
    bool isDirectory = false;
    const char* name = gDir ? file::readDir(gDir, &isDirectory, nullptr) : nullptr;
    return toLua(L, name);
}

int file_closeDir(lua_State*)
{
    if (gDir)
        file::closeDir(gDir);
    return 0;
}

// The scene object hears of the sprite's end through its script's
// "onGameSpriteFinish"; either of the two may end first, each forgetting the
// other (GameSprite::Listener). A removed game sprite is reported and takes
// the listener all the same.
int gamesprite_setGameLuaObjectAsListener(lua_State* L)
{
    GameSprite* gameSprite = fromLua<GameSprite*>(L, 1);
    // The object may be null, in which case null is handed to setListener(); a nil game sprite
    // makes the call do nothing.
    GameLuaObject* object = lua_support::readGameObject(L, 2);
    if (gameSprite)
        gameSprite->setListener(object);
    return 0;
}

// ---- The developer centre ----

int dev_center_forceRestartGame(lua_State*)
{
    dev_center::forceRestartGame();
    return 0;
}

int dev_center_getServerType(lua_State* L)
{
    return toLua(L, dev_center::getServerType());
}

int dev_center_setServerType(lua_State* L)
{
    dev_center::setServerType(luaZyr::readNumberArg(L, 1));
    return 0;
}

int dev_center_changeAccount(lua_State* L)
{
    return toLua(L, dev_center::changeAccount(fromLua<const char*>(L, 1)));
}

int dev_center_createNewAccount(lua_State*)
{
    dev_center::createNewAccount();
    return 0;
}

int dev_center_showTextureMemoryInfo(lua_State*)
{
    dev_center::showTextureMemoryInfo();
    return 0;
}

int dev_center_setCustomServerURL(lua_State* L)
{
    dev_center::setCustomServerURL(fromLua<const char*>(L, 1));
    return 0;
}

int dev_center_restartIfNeeded(lua_State*)
{
    dev_center::restartIfNeeded();
    return 0;
}

int dev_center_setNetSpeedLimit(lua_State* L)
{
    dev_center::setNetSpeedLimit(luaZyr::readNumberArg(L, 1));
    return 0;
}

int dev_center_getNetSpeedLimit(lua_State* L)
{
    return toLua(L, dev_center::getNetSpeedLimit());
}

int dev_center_setPurchaseAPI(lua_State* L)
{
    return toLua(L, dev_center::setPurchaseAPI(luaZyr::readNumberArg(L, 1), fromLua<bool>(L, 2)));
}

int dev_center_getPurchaseAPI(lua_State* L)
{
    return toLua(L, dev_center::getPurchaseAPI());
}

int dev_center_getPurchaseIsTest(lua_State* L)
{
    return toLua(L, dev_center::getPurchaseIsTest());
}

// ---- GameRandom ----

int createGameRandom(lua_State* L)
{
    return toLua(L, GameRandom());
}

// The methods below use the result without a null check, so they rely on answerWithoutObject()
// leaving through a Lua error when the first argument is no GameRandom.
GameRandom* randomSelf(lua_State* L)
{
    GameRandom* self = luaZyr::luaSelf<GameRandom>(L);
    if (!self)
        luaZyr::answerWithoutObject(L);
    return self;
}

int gameRandom_init(lua_State* L)
{
    GameRandom* self = randomSelf(L);
    // The object itself is argument 1, so the method's own arguments start at 2.
    const unsigned actions = fromLua<unsigned int>(L, 2);
    const unsigned attempts = fromLua<unsigned int>(L, 3);
    const double minInterval = fromLua<double>(L, 4);
    return toLua(L, self->init(actions, attempts, minInterval));
}

int gameRandom_getRandomValue(lua_State* L)
{
    return toLua(L, randomSelf(L)->getRandomValue());
}

int gameRandom_shiftProbability(lua_State* L)
{
    GameRandom* self = randomSelf(L);
    self->shiftProbability(fromLua<int>(L, 2));
    return 0;
}

const luaL_Reg kGameRandomMethods[] = {
    {"init", gameRandom_init},
    {"getRandomValue", gameRandom_getRandomValue},
    {"shiftProbability", gameRandom_shiftProbability},
};

// ---- RenderHelper: a class without objects ----

luaZyr::LuaClass& renderHelperClass()
{
    // Built on first use, so the class object exists whenever the registration asks for it,
    // whatever the order of static initialisation.
    static luaZyr::LuaClass sClass("RenderHelper");
    return sClass;
}

int renderHelper_setLayerThresholds(lua_State* L)
{
    // Gives the index of the first real argument, so the class table passed by the colon call is
    // not read as a layer.
    const int first = luaZyr::staticArg(L);
    const int minLayer = fromLua<int>(L, first);
    const int maxLayer = fromLua<int>(L, first + 1);
    Render* render = Render::get();
    // Leaves the stored ids untouched when there is no renderer.
    if (!render)
        return 0;
    // Both old ranges go before new ones are added, so repeated calls replace the thresholds
    // instead of piling up hidden ranges. Resetting the ids to -1 keeps a removed range from being
    // removed twice.
    for (int32_t* id : {&gHiddenBelow, &gHiddenAbove})
    {
        if (*id >= 0)
            render->removeHiddenLayers(*id);
        *id = -1;
    }
    // INT_MIN means no lower limit, and the test also keeps minLayer - 1 from overflowing.
    // Thresholds 100 and 200 hide everything up to 99 and from 201 on, so layers 100 to 200 stay
    // visible.
    if (minLayer != INT_MIN)
        gHiddenBelow = render->addHiddenLayers(INT_MIN, minLayer - 1);
    // The same at the upper end: INT_MAX means no limit, and maxLayer + 1 would overflow without
    // this test.
    if (maxLayer != INT_MAX)
        gHiddenAbove = render->addHiddenLayers(maxLayer + 1, INT_MAX);
    return 0;
}

const luaL_Reg kRenderHelperMethods[] = {
    {"setLayerThresholds", renderHelper_setLayerThresholds},
};

// In this order: the first fifteen functions, the constants, the rest.
const luaL_Reg kFunctionsFirst[] = {
    {"rotationToIntRange", rotationToIntRange},
    {"tools_getServerTime", tools_getServerTime},
    {"tools_parseConfigTimeStr", tools_parseConfigTimeStr},
    {"toGameLayer", toGameLayer},
    {"maxGameLayer", maxGameLayer},
    {"tools_createSprite", tools_createSprite},
    {"tools_createTextSprite", tools_createTextSprite},
    {"tools_destroySprite", tools_destroySprite},
    {"tools_getDataDir", tools_getDataDir},
    {"tools_getScreenSize", tools_getScreenSize},
    {"tools_removeFile", tools_removeFile},
    {"getCreateAnimFramesGroupError", getCreateAnimFramesGroupError},
    {"createAnimFramesGroup", createAnimFramesGroup},
    {"createAnimSprite", createAnimSprite},
    {"adjustSpriteColor", adjustSpriteColor},
};

// Numbers that scripts pass to config_get(). They are neither sorted nor contiguous, and a changed
// value would make scripts read a different config.
const luaZyr::LuaConstant kConfigNumbers[] = {
    {"ctConfig", 0},
    {"ctPurchases", 3},
    {"ctModules", 34},
    {"ctCorporations", 33},
    {"ctCorporationBonuses", 25},
    {"ctPlayerSettings", 44},
    {"ctAd", 37},
    {"ctAttack", 21},
    {"ctRatings", 45},
    {"ctRevenge", 22},
    {"ctCorporateWars", 46},
    {"ctResources", 18},
    {"ctHeroes", 13},
    {"ctBuildingLevelLimits", 48},
    {"ctSupplyPacks", 47},
    {"ctSpaceStarBase", 49},
    {"ctSpecialOffers", 52},
    {"ctResourcesWSShop", 53},
    {"ctCorpMassacre", 55},
    {"ctLeagueTournament", 59},
    {"ctCorporationLeague", 61},
};

const luaL_Reg kFunctionsSecond[] = {
    {"config_get", config_get},
    {"tools_getPlatform", tools_getPlatform},
    {"tools_getBuildName", tools_getBuildName},
    {"platform_isIphoneX", platform_isIphoneX},
    {"tools_getLocalTimeOfDaySeconds", tools_getLocalTimeOfDaySeconds},
    {"tools_getDayOfWeek", tools_getDayOfWeek},
    {"textLengthWithoutTags", textLengthWithoutTags},
    {"tools_fillTextString", tools_fillTextString},
    {"tools_arePointersEaqual", tools_arePointersEaqual},
    {"tools_emailIsValid", tools_emailIsValid},
    {"tools_isIconFileExists", tools_isIconFileExists},
    {"tools_openSubscriptionSettings", tools_openSubscriptionSettings},
};

const luaL_Reg kRandomAndFileFunctions[] = {
    {"createGameRandom", createGameRandom},
    {"file_openDir", file_openDir},
    {"file_getNextNameInDir", file_getNextNameInDir},
    {"file_closeDir", file_closeDir},
    {"dev_center_forceRestartGame", dev_center_forceRestartGame},
    {"dev_center_getServerType", dev_center_getServerType},
    {"dev_center_setServerType", dev_center_setServerType},
    {"dev_center_changeAccount", dev_center_changeAccount},
    {"dev_center_createNewAccount", dev_center_createNewAccount},
    {"dev_center_showTextureMemoryInfo", dev_center_showTextureMemoryInfo},
    {"dev_center_setCustomServerURL", dev_center_setCustomServerURL},
    {"dev_center_restartIfNeeded", dev_center_restartIfNeeded},
    {"dev_center_setNetSpeedLimit", dev_center_setNetSpeedLimit},
    {"dev_center_getNetSpeedLimit", dev_center_getNetSpeedLimit},
    {"dev_center_setPurchaseAPI", dev_center_setPurchaseAPI},
    {"dev_center_getPurchaseAPI", dev_center_getPurchaseAPI},
    {"dev_center_getPurchaseIsTest", dev_center_getPurchaseIsTest},
    {"gamesprite_setGameLuaObjectAsListener", gamesprite_setGameLuaObjectAsListener},
};

// Taken from the dev_center enum, so scripts and C++ agree on the numbers that the server-type
// getter and setter exchange.
const luaZyr::LuaConstant kServerTypes[] = {
    {"Dev", dev_center::stDev},   {"QA", dev_center::stQA},         {"GD", dev_center::stGD},
    {"Prod", dev_center::stProd}, {"Custom", dev_center::stCustom},
};

const luaZyr::LuaConstant kStoreInterfaces[] = {
    {"Default", 0},
    {"YooKassa", 1},
    {"Num", 2},
};

// A static object whose constructor receives the registration code, so no explicit call is needed
// to enlist it. The null table name makes the config numbers plain globals, while the server types
// and store interfaces go into the tables "dev_center" and "purchase". A new function has to be
// added to one of these arrays to be visible to scripts.
const luaZyr::LuaBindings gBindings([] {
    luaZyr::addLuaFunctions(kFunctionsFirst);
    luaZyr::addLuaConstants(nullptr, kConfigNumbers);
    luaZyr::addLuaFunctions(kFunctionsSecond);
    luaZyr::addLuaClass<GameRandom>(kGameRandomMethods);
    luaZyr::addLuaClass(renderHelperClass(), kRenderHelperMethods, uint32_t(std::size(kRenderHelperMethods)));
    luaZyr::addLuaFunctions(kRandomAndFileFunctions);
    luaZyr::addLuaConstants("dev_center", kServerTypes);
    luaZyr::addLuaConstants("purchase", kStoreInterfaces);
});
}  // namespace

namespace lua_support
{
// The empty body is enough: a linker takes an object file from a static library only when
// something refers to a symbol in it, and that reference brings gBindings along.
void linkToolBindings() {}

int32_t getHiddenRangeBelow()
{
    return gHiddenBelow;
}

int32_t getHiddenRangeAbove()
{
    return gHiddenAbove;
}
}  // namespace lua_support
