/*
 * Downloads the content archives for one memory level, then loads the textures inside them and
 * reports errors, byte totals and time to the HUD scripts. start saves the current level, empties
 * the content directory and sends a query; onEvent carries the run from checked content through
 * the download to runCheck, which walks the archives and ends in finish. finish restores the saved
 * level, and gRunning keeps a second start from overlapping. The end of the file exposes start and
 * two texture mode queries to Lua.
 */
#include "tools/tests/texture_test/texture_test.h"

#include "common/SimpleString.h"
#include "common/config/Config.h"
#include "common/content/Content.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Time.h"
#include "core/file/File.h"
#include "core/file/FileZip.h"
#include "gameplay/game/GameLuaCalls.h"
#include "gameplay/perf_manager/PerfManager.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "graphics/render/Texture.h"
#include "lua/LuaZyrPrivate.h"
#include "tools/Tools.h"

#include <zip.h>

#include <cstring>
#include <string>

namespace texture_test
{
namespace
{
constexpr const char* kHud = "TestToolsHUD";

int32_t gSavedLevel = perf_manager::plNotRated;
int32_t gLastPercent = 0;  // kept between runs
int32_t gLevel = 0;
bool gRunning = false;

// start refuses levels without a name, but runCheck takes its level unchecked, so the fallback
// covers that path.
const char* levelName()
{
    const char* name = perf_manager::getLevelName(gLevel);
    return name ? name : "error";
}

void addError(const char* kind, const char* what, const char* status)
{
    std::string text = "(";
    text += levelName();
    text += ")";
    text += kind;
    text += " error:\n ";
    text += what;
    if (status)
    {
        text += "\n ";
        text += status;
    }
    game::callLuaProc(kHud, "addError", text.c_str());
}

// Compares the end of the name, with case: a.zip matches .zip and a.ZIP does not. The length test
// comes first so that a short name never gives a pointer before its start.
bool hasExtension(const char* name, const char* extension)
{
    const size_t length = strlen(name);
    const size_t tail = strlen(extension);
    return length >= tail && strcmp(name + length - tail, extension) == 0;
}

// One entry of an open archive; adds the bytes of its texture to `bytes`.
void testEntry(const char* name, uint64_t& bytes)
{
    const char* extension = TextureLoader::getExtension(name);
    // Entries that are not textures are passed over without an error.
    if (!extension || TextureLoader::kindFromExtension(extension) == TextureLoader::tUnknown)
        return;
    TextureLoader* loader = TextureLoader::load(name, "", file::stData);
    if (!loader || loader->getStatus() != TextureLoader::stOk)
    {
        addError("Texture load", name, loader ? TextureLoader::getErrorText(loader->getStatus()) : nullptr);
        if (loader)
            loader->release();
        return;
    }
    const SimpleString<64> unique = tools::makeUniqueName("_tex_test_");
    Texture* texture = Texture::create(loader, unique.c_str());
    // Released before the texture is checked, so both outcomes below have only the texture left to
    // release.
    loader->release();
    if (!texture || texture->getStatus() != Texture::stOk)
    {
        addError("Texture create", name, texture ? Texture::getStatusText(texture->getStatus()) : nullptr);
        if (texture)
            texture->release();
        return;
    }
    // The first factor is widened to make the product 64-bit, and the division comes last: 256 x
    // 256 at 4 bits per pixel is 262144 / 8 = 32768 bytes, while 4 / 8 taken first would give 0.
    // Only the full-size image is counted, without smaller mip levels.
    bytes +=
        uint64_t(texture->getWidth()) * texture->getHeight() * Texture::formatGetBitsPerPixel(texture->getFormat()) / 8;
    texture->release();
}

void testArchive(const char* path, uint64_t& bytes)
{
    file::Archive* archive = file::zipOpen(content::getStorage(), path);
    if (!archive || !file::validateZip(archive))
    {
        addError("Zip load", path, nullptr);
        if (archive)
            file::zipClose(archive, false);
        return;
    }
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < entries; ++i)
    {
        // Names are copied: a loader's reads may look into the archive.
        const char* name = zip_get_name(archive, zip_uint64_t(i), 0);
        if (!name || !*name || name[strlen(name) - 1] == '/')
            continue;
        const std::string entry = name;
        testEntry(entry.c_str(), bytes);
    }
    file::zipClose(archive, false);
}

// Runs after a check and also when start's query queued nothing, where the two download callbacks
// may not be registered yet. The script call comes last, so a script that starts a new run from it
// finds gRunning cleared and the level restored.
void finish()
{
    gRunning = false;
    event::unregCallback(EVENT_GAME_CONTENT_CHECKED, onEvent);
    event::unregCallback(EVENT_CONTENT_DOWNLOAD_PROGRESS, onEvent);
    event::unregCallback(EVENT_CONTENT_DOWNLOADING_COMPLETE, onEvent);
    perf_manager::cancel();
    content::closeAll();
    perf_manager::setMemLevel(gSavedLevel);
    game::callLuaProc(kHud, "onTexturesTestFinished", true);
}
}  // namespace

void start(int32_t level)
{
    if (!config::getBool(0, "game.developer_settings", false))
    {
        ZYR_LOG_WARNING("texture_test_start needs the developer setting\n");
        return;
    }
    if (!perf_manager::getLevelName(level))
    {
        ZYR_LOG_WARNING("texture_test_start: no memory level %d\n", level);
        return;
    }
    // Tested before any state changes: a second start would otherwise save the tested level as the
    // one to restore.
    if (gRunning)
    {
        ZYR_LOG_WARNING("texture_test_start: a test is already running\n");
        return;
    }
    gRunning = true;
    gLevel = level;
    gSavedLevel = perf_manager::getMemLevel();
    perf_manager::setMemLevel(level);
    content::closeAll();
    file::removeDirTree(content::getStorage(), content::getDirectory());
    // The manager starts at rest: an earlier run's cancel may have left it
    // cancelled, which takes no query.
    perf_manager::cancel();
    game::callLuaProc("lua_resource_loader", "queueAllResourcesForDownload");
    // Registered before the query so that an event fired during the call is not missed.
    event::regCallback(EVENT_GAME_CONTENT_CHECKED, onEvent);
    if (!perf_manager::queryContent())
    {
        ZYR_LOG_WARNING("texture_test_start: no archive was queued for the level\n");
        finish();
    }
}

bool isRunning()
{
    return gRunning;
}

bool resetToProgramStart()
{
    // A running test still needs gSavedLevel for finish.
    if (gRunning)
        return false;
    gSavedLevel = perf_manager::plNotRated;
    gLastPercent = 0;
    gLevel = 0;
    return true;
}

void onEvent(unsigned char id, void* data)
{
    switch (id)
    {
    case EVENT_GAME_CONTENT_CHECKED:
        event::unregCallback(EVENT_GAME_CONTENT_CHECKED, onEvent);
        // Through the manager when it is ready, so that a start of the
        // script host on the same event, before or after this one, finds
        // the download under way instead of starting it twice.
        if (!perf_manager::startDownload() && !content::isDownloading())
            content::startDownload();
        event::regCallback(EVENT_CONTENT_DOWNLOADING_COMPLETE, onEvent);
        event::regCallback(EVENT_CONTENT_DOWNLOAD_PROGRESS, onEvent);
        break;
    case EVENT_CONTENT_DOWNLOAD_PROGRESS:
    {
        // The number travels in the pointer value itself. Integer division drops the last two
        // digits: 4250 and 4299 both give 42, so the script is called once for them.
        const int32_t percent = int32_t(reinterpret_cast<intptr_t>(data)) / 100;
        if (percent != gLastPercent)
        {
            gLastPercent = percent;
            game::callLuaProc(kHud, "updateDownload", perf_manager::getMemLevel(), percent);
        }
        break;
    }
    case EVENT_CONTENT_DOWNLOADING_COMPLETE:
        event::unregCallback(EVENT_CONTENT_DOWNLOADING_COMPLETE, onEvent);
        event::unregCallback(EVENT_CONTENT_DOWNLOAD_PROGRESS, onEvent);
        ZYR_LOG_INFO("Downoaded\n");
        runCheck(gLevel);
        break;
    default:
        break;
    }
}

void runCheck(int32_t level)
{
    gLevel = level;
    game::callLuaProc(kHud, "updateTexturesSize", gLevel, 0);
    game::callLuaProc(kHud, "updateTime", gLevel, 0);
    uint64_t bytes = 0;
    double milliseconds = 0;
    const std::string folder = content::getDirectory();
    file::DirHandle* dir = file::openDir(content::getStorage(), folder.c_str(), 0);
    // A directory that does not open skips the loop, and the run still ends through finish. The
    // loop is left by break alone, so an opened handle reaches closeDir.
    while (dir)
    {
        bool isDirectory = false;
        const char* name = file::readDir(dir, &isDirectory, nullptr);
        if (!name)
            break;
        if (isDirectory || !hasExtension(name, ".zip"))
            continue;
        const std::string path = folder + "/" + name;
        // The clock covers opening, validating and loading one archive, not the directory reading
        // or the two progress calls below. Both totals grow from archive to archive.
        const uint64_t begin = zyr_time::getTicks();
        testArchive(path.c_str(), bytes);
        milliseconds += zyr_time::getElapsedMs(begin);
        game::callLuaProc(kHud, "updateTexturesSize", gLevel, double(bytes));
        game::callLuaProc(kHud, "updateTime", gLevel, milliseconds);
    }
    if (dir)
        file::closeDir(dir);
    finish();
}
}  // namespace texture_test

namespace TextureMode
{
bool need2xUI()
{
    return TextureLoader::isHiResEnabled();
}

bool canUse05x()
{
    return TextureLoader::isLowResEnabled();
}
}  // namespace TextureMode

namespace
{
int textureTestStart(lua_State* L)
{
    texture_test::start(luaZyr::fromLua<int>(L, 1));
    return 0;
}

int need2xUI(lua_State* L)
{
    return luaZyr::toLua(L, TextureMode::need2xUI());
}

int canUse05x(lua_State* L)
{
    return luaZyr::toLua(L, TextureMode::canUse05x());
}

const luaL_Reg kFunctions[] = {
    {"texture_test_start", textureTestStart},
    {"TextureMode_need2xUI", need2xUI},
    {"TextureMode_canUse05x", canUse05x},
};

const luaZyr::LuaBindings gBindings([] { luaZyr::addLuaFunctions(kFunctions); });
}  // namespace

namespace texture_test
{
// A call to this empty function from elsewhere makes the linker keep this object file when it sits
// in a static library. Otherwise gBindings, which no other file can name, could be left out
// together with the Lua functions it registers.
void linkScriptFunctions() {}
}  // namespace texture_test
