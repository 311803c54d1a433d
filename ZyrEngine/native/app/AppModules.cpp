/*
 * Turns the engine's start and stop into data: two constant tables of named functions, handed out
 * as lists and walked by one loop. app::init passes the start list to that loop and app::shutdown
 * the stop list. Nothing here checks the order, so a step that uses another module must stand at
 * the right row. Steps return nothing, so the loop cannot learn of a failure; a step that cannot
 * go on has to end the process itself, as the renderer's does.
 */
#include "app/AppModules.h"

#include "common/account/Account.h"
#include "common/config/Config.h"
#include "common/localization/Localization.h"
#include "core/Event.h"
#include "core/file/File.h"
#include "core/plist/Plist.h"
#include "core/PlatformCallbacks.h"
#include "core/Prerequisites.h"
#include "core/Task.h"
#include "core/Time.h"
#include "core/Vary.h"
#include "graphics/2d/TextSheet.h"
#include "graphics/render/Render.h"
#include "graphics/text/TextRenderer.h"
#include "game/GameSound/GameSound.h"
#include "game/GameSound/GameSoundTemplate.h"
#include "media/music/music.h"
#include "media/sound/SoundLoader.h"
#include "media/sound/SoundManager.h"
#include "tools/debug_draw/DebugDraw.h"
#include "lua/LuaZyr.h"
#include "common/content/Content.h"
#include "common/resource_loader/ResourceLoader.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/ads/Ads.h"
#include "network/game_center/GameCenter.h"
#include "network/notification/Notification.h"
#include "network/purchase/Purchase.h"
#include "network/stream/network_stream.h"
#include "tools/texture_cache/TextureCache.h"
#include "ui/elems/UIElement.h"
#include "ui/pages/PageManager.h"

#include <atomic>
#include <iterator>

namespace app
{
namespace
{
// One observer serves both directions, and neither init nor shutdown resets it: it stays until
// setStepObserver replaces it.
std::atomic<StepObserver> gObserver{nullptr};

// Back end 0: OpenAL. A manager whose device did not open stays in place,
// not ready, and tries once more at the next activation.
void startSoundManager()
{
    SoundManager::init(0);
}

// Queue 0 must exist before the tasks, the sound manager and the other modules whose updates sit
// in it. The texture cache follows the configs because it takes its settings from the main one. A
// lambda without captures converts to the plain pointer that `run` needs and drops whatever its
// call returns.
const ModuleStep kStartSteps[] = {
    {"prerequisites", prerequisites::init},
    {"game-server address", fetchServerUrl},
    {"time", zyr_time::init},
    {"file storages", file::init},
    {"update queues", vary::init},
    {"app queue", createAppQueue},
    {"event bus", event::enable},
    {"tasks", task::init},
    {"property lists", plist::init},
    {"fonts", [] { zyr_freetype::init(); }},
    {"renderer", startRenderer},  // fatal when it does not start
    {"text sheet", text_sheet::init},
    {"debug drawing", debugDraw::init},
    {"localisation", localization::init},
    {"sound manager", startSoundManager},
    {"sound loaders", SoundLoader::init},
    {"music", music::init},
    {"game-sound types", GameSoundTemplate::registerDefaultTypes},
    {"download streams", [] { network_stream::init(); }},
    {"game-server protocol", [] { GSProtocol::init(); }},
    {"account", account::init},
    {"downloadable content", content::init},
    {"notifications", notification::init},
    {"resource loader", resource_loader::init},
    {"page manager", page_manager::init},
    {"UI root", UIElement::init},
    {"advertising glue", ads::init},
    {"game services", game_center::init},
    {"purchases", purchase::init},
    // Loads every config; its event 31 reaches localisation, started before.
    {"configs", config::init},
    {"texture cache", texture_cache::init},
    {"Lua host", luaZyr::init},
};

// Not the reverse of the start.
const ModuleStep kStopSteps[] = {
    {"page manager", page_manager::shutdown},
    {"Lua host", luaZyr::shutdown},
    {"UI root", UIElement::shutdown},
    {"configs", config::shutdown},
    {"purchases", purchase::shutdown},
    {"game services", game_center::shutdown},
    {"advertising glue", ads::shutdown},
    {"notifications", notification::shutdown},
    {"account", account::shutdown},
    {"game-server protocol", GSProtocol::shutdown},
    {"download streams", network_stream::shutdown},
    {"downloadable content", content::shutdown},
    {"resource loader", resource_loader::shutdown},
    {"game sounds", GameSound::shutdown},
    {"music", music::shutdown},
    {"sound loaders", SoundLoader::shutdown},
    {"sound manager", SoundManager::shutdown},
    {"debug drawing", debugDraw::shutdown},
    {"text sheet", text_sheet::shutdown},
    {"renderer", Render::shutdown},
    {"fonts", zyr_freetype::shutdown},
    {"update queues", vary::shutdown},
    {"file storages", file::shutdown},
    {"localisation", localization::shutdown},
    {"texture cache", texture_cache::shutdown},
    {"property lists", plist::shutdown},
    {"event bus", event::disableAndClear},
    {"platform table", platform::resetCallbacks},
    {"time", zyr_time::shutdown},
    {"prerequisites", prerequisites::shutdown},
    {"tasks", task::shutdown},
};
}  // namespace

// The list points into a static table, so the caller owns nothing and it never expires. The count,
// 32 now, comes from the table itself: a new row needs no other edit here.
StepList startSteps()
{
    return {kStartSteps, uint32_t(std::size(kStartSteps))};
}

// The 31 rows do not pair up with the start: "game sounds" and "platform table" are only stopped,
// while the server address, the app queue and the game-sound types are only started. Once the
// platform table is reset, a host must install its slots again before another run.
StepList stopSteps()
{
    return {kStopSteps, uint32_t(std::size(kStopSteps))};
}

// Takes effect from the next step, so setting it between init and shutdown traces the stop alone.
void setStepObserver(StepObserver observer)
{
    gObserver.store(observer);
}

void runSteps(const StepList& list, bool starting)
{
    for (uint32_t i = 0; i < list.count; ++i)
    {
        // The pointer is loaded once per step, so the null test and the call use the same observer
        // even if another thread changes it in between.
        if (StepObserver observer = gObserver.load())
            observer(starting, list.steps[i].name);
        list.steps[i].run();
    }
}
}  // namespace app
