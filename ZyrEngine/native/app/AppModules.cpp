#include "app/AppModules.h"

#include "core/Event.h"
#include "core/PlatformCallbacks.h"
#include "core/Prerequisites.h"
#include "core/Task.h"
#include "core/Time.h"
#include "core/Vary.h"
#include "network/GSProtocol/GSProtocol.h"

#include <atomic>
#include <iterator>

namespace app
{
namespace
{
std::atomic<StepObserver> gObserver{nullptr};

// Modules not yet part of the engine are absent; each joins at its place:
// after "time" the file storages; after "tasks" property lists, fonts, then
// the renderer (its failure is fatal, "renderInit", and it then takes the
// scale 1 / UI scale), the text sheet, debug drawing, localisation, the sound
// manager (back end 0), the sound loaders, music, the game-sound types,
// download streams, the game-server protocol, the account, downloadable
// content, notifications, the resource loader, the page manager, the UI root,
// the advertising glue, game services, purchases, configs, the texture cache
// and last the Lua host.
const ModuleStep kStartSteps[] = {
    {"prerequisites", prerequisites::init},
    {"game-server address", fetchServerUrl},
    {"time", zyr_time::init},
    {"update queues", vary::init},
    {"app queue", createAppQueue},
    {"event bus", event::enable},
    {"tasks", task::init},
    {"game-server protocol", [] { GSProtocol::init(); }},
};

// Before "update queues": the page manager, the Lua host, the UI root,
// configs, purchases, game services, the advertising glue, notifications, the
// account, the game-server protocol, download streams, downloadable content,
// the resource loader, the game-sound types, music, the sound loaders, the
// sound manager, debug drawing, the text sheet, the renderer and fonts. After
// it: the file storages, localisation, the texture cache and property lists.
const ModuleStep kStopSteps[] = {
    {"game-server protocol", GSProtocol::shutdown},
    {"update queues", vary::shutdown},
    {"event bus", event::disableAndClear},
    {"platform table", platform::resetCallbacks},
    {"time", zyr_time::shutdown},
    {"prerequisites", prerequisites::shutdown},
    {"tasks", task::shutdown},
};
}  // namespace

StepList startSteps()
{
    return {kStartSteps, uint32_t(std::size(kStartSteps))};
}

StepList stopSteps()
{
    return {kStopSteps, uint32_t(std::size(kStopSteps))};
}

void setStepObserver(StepObserver observer)
{
    gObserver.store(observer);
}

void runSteps(const StepList& list, bool starting)
{
    for (uint32_t i = 0; i < list.count; ++i)
    {
        if (StepObserver observer = gObserver.load())
            observer(starting, list.steps[i].name);
        list.steps[i].run();
    }
}
}  // namespace app
