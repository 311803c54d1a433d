#include "tools/offline_mode/offline_mode.h"

#include "app/App.h"
#include "common/SimpleString.h"
#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/PlatformCallbacks.h"
#include "core/Vary.h"
#include "core/file/File.h"
#include "core/plist/Plist.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/Tutorial/Tutorial.h"
#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/map/Map.h"
#include "lua/LuaZyr.h"
#include "network/GSProtocol/GSProtocol.h"
#include "tools/encryption/XorCrc32.h"

#include <lua.hpp>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace offline_mode
{
namespace
{
constexpr const char* kFileName = "om";
constexpr const char* kLastAttackTheme = "TutorialAttack3";
constexpr float kLocalAnswerDelay = 0.5f;  // seconds before a local answer arrives
constexpr const char* kActionsPathEnd = "/apply_actions";
// The launch setting that starts offline mode at the game's start, honoured
// under the developer setting only.
constexpr const char* kLaunchSetting = "offline_mode";

struct PendingResponse
{
    SimpleString<512> path;
    GSProtocol::Handle handle = GSProtocol::GS_HANDLE_INVALID;
    GSProtocol::Queue* queue = nullptr;
    float countdown = 0.0f;
    uint8_t* data = nullptr;
    int32_t size = 0;
    bool final = false;
};

bool gActive = false;
bool gCompleted = false;
bool gSkipTutorial = false;
plist::Element* gState = nullptr;
std::vector<PendingResponse> gPending;
// The action batch that carries the applied offline part, while it is on
// its way; "om" goes only once the server has accepted it.
GSProtocol::Handle gCarrying = GSProtocol::GS_HANDLE_INVALID;
// Own bases loaded (event 130) since the start, and the count when the saved
// part was last applied: a part the server refused is applied again only on
// a base loaded anew, never twice on the same one.
uint32_t gOwnBaseLoads = 0;
uint32_t gAppliedAtLoad = UINT32_MAX;
// The key of the saved state that lists what was applied and sent (the
// entries built, each true); a file without it reads as before.
constexpr const char* kSentKey = "sent";

const unsigned char kEvents[] = {EVENT_STAR_BASE_LOADED, EVENT_SCENE_LOADED, EVENT_STAR_BASE_RELEASING,
                                 EVENT_MATCH_ANSWERED};

bool isActionBatchPath(const char* path)
{
    const size_t length = strlen(path);
    const size_t endLength = strlen(kActionsPathEnd);
    return length >= endLength && strcmp(path + length - endLength, kActionsPathEnd) == 0;
}

void dropPending()
{
    for (PendingResponse& response : gPending)
    {
        zyr_free(response.data);
        delete response.handle;
    }
    gPending.clear();
}

void onRequestFinished(unsigned char id, void* data);

void unsubscribe()
{
    for (unsigned char id : kEvents)
        event::unregCallback(id, onEvent);
    event::unregCallback(EVENT_GS_REQUEST_FINISHED, onRequestFinished);
    vary::removeUpdateCallback(onFrame);
}

void destroyState()
{
    plist::destroyElement(gState);
    gState = nullptr;
}

plist::Elem state()
{
    if (!gState)
        gState = plist::createElement(plist::tDict, nullptr, nullptr);
    return plist::Elem(gState);
}

plist::Elem child(plist::Elem parent, const char* name)
{
    plist::Elem found = plist::getElem(parent, name);
    if (!found)
        found = plist::addDict(parent, name);
    return found;
}

// The player's action batches are answered here with an empty answer (the
// channel reads none; the offline base keeps the actions' effects itself).
// Any other request needs what only the server has: it becomes the final
// record, whose failed answer ends offline mode, and the hook goes at once so
// that the requests after it reach the server instead of waiting on a mode
// that is about to end. Answers arrive in order, after a short countdown each.
GSProtocol::Handle requestHook(const char* path, const gs_protocol::KeyValues&, GSProtocol::Queue* queue)
{
    PendingResponse response;
    response.path = path ? path : "";
    // A record of its own gives the local answer a handle no real request has.
    response.handle = new GSProtocol::Request();
    response.queue = queue;
    response.countdown = kLocalAnswerDelay;
    response.final = !isActionBatchPath(response.path.c_str());
    gPending.push_back(response);
    if (response.final)
        gameAPI::protocol::setRequestHook(nullptr);
    return response.handle;
}

// Posts as the channel would and keeps the handle of the last action batch:
// the one that carries the actions queued before the forced send.
GSProtocol::Handle captureHook(const char* path, const gs_protocol::KeyValues& keys, GSProtocol::Queue* queue)
{
    const GSProtocol::Handle handle = GSProtocol::makeRequest(path, keys, queue);
    if (handle != GSProtocol::GS_HANDLE_INVALID && path && isActionBatchPath(path))
        gCarrying = handle;
    return handle;
}

// Whether the base holds a building of the type at the saved cell: what an
// earlier run sent and the server kept.
bool isOnBase(const gameAPI::StarBase& base, int32_t type, const Vec2& cell)
{
    const std::vector<gameAPI::Building*>* list = base.getBuildingsOfType(type);
    if (!list)
        return false;
    for (const gameAPI::Building* building : *list)
        if (int32_t(building->getPosition().x) == int32_t(cell.x) &&
            int32_t(building->getPosition().y) == int32_t(cell.y))
            return true;
    return false;
}

void updateTutorialRecord(const gameAPI::StarBase& base)
{
    const plist::Elem themes = child(state(), "completed_tutorial");
    const gameAPI::Tutorial& tutorial = base.getTutorial();
    for (int32_t index = 0; index < tutorial.getNumThemes(); ++index)
    {
        const gameAPI::Tutorial::Theme* theme = tutorial.getTheme(index);
        if (theme && theme->complete && !plist::getElem(themes, theme->name.c_str()))
            plist::addBool(themes, theme->name.c_str(), true);
    }
    if (plist::getElem(themes, kLastAttackTheme) && !gCompleted)
        complete();
}

void saveOwnBase(const gameAPI::StarBase& base)
{
    plist::removeElem(state(), "starbase");
    const plist::Elem starbase = plist::addDict(state(), "starbase");
    const plist::Elem builds = plist::addDict(starbase, "builds");
    // The headquarters is the real base's own and is never carried over.
    for (int32_t type = 1; type < gameAPI::buildings::numBuildingTypes; ++type)
        if (const std::vector<gameAPI::Building*>* list = base.getBuildingsOfType(type))
            for (const gameAPI::Building* building : *list)
            {
                const char* name = gameAPI::Building::getTypeName(type);
                if (!name || !*name || plist::getElem(builds, name))
                    continue;
                const plist::Elem entry = plist::addDict(builds, name);
                plist::addInt(entry, "x", int32_t(building->getPosition().x));
                plist::addInt(entry, "y", int32_t(building->getPosition().y));
            }
    const plist::Elem resources = plist::addDict(starbase, "resources");
    plist::addInt(resources, "crystals", base.getCrystals());
    plist::addInt(resources, "titan", base.getResource(0));
    plist::addInt(resources, "energy", base.getResource(1));
}

// Gives through the tutorial; amounts below 1 are nothing to give, so a call
// with none of them at 1 or more is not made (the tutorial reports a call
// while it is not active).
void give(gameAPI::StarBase& base, int32_t crystals, int32_t titan, int32_t energy)
{
    if (crystals >= 1 || titan >= 1 || energy >= 1)
        base.getTutorial().addNecessaryResources(crystals, titan, energy);
}

// Gives whatever part of each running amount is below zero.
void giveShortfall(gameAPI::StarBase& base, int32_t crystals, int32_t titan, int32_t energy)
{
    give(base, crystals < 0 ? -crystals : 0, titan < 0 ? -titan : 0, energy < 0 ? -energy : 0);
}

void applySavedBase(gameAPI::StarBase& base)
{
    // Applied on this base already: its batch is on its way, or was refused
    // and waits for the base to be loaded anew.
    if (gCarrying != GSProtocol::GS_HANDLE_INVALID || gAppliedAtLoad == gOwnBaseLoads)
        return;
    const plist::Elem builds = plist::getElemByPath(state(), "starbase.builds");
    int32_t crystals = base.getCrystals();
    int32_t titan = base.getResource(0);
    int32_t energy = base.getResource(1);
    uint32_t built = 0;
    uint32_t there = 0;
    std::vector<std::string> sent;
    for (uint32_t index = 0; index < plist::getNumElems(builds); ++index)
    {
        const plist::Elem entry = plist::getElemByIndex(builds, index);
        const char* name = plist::getName(entry);
        const int32_t type = gameAPI::Building::getTypeByName(name);
        if (type < 0 || type >= gameAPI::buildings::numBuildingTypes)
        {
            ZYR_LOG(elWarning, "The offline state '%s' names no building type '%.63s'; the entry is skipped\n",
                    kFileName, name ? name : "");
            continue;
        }
        const Vec2 cell(float(plist::getInt(plist::getElem(entry, "x"), 0)),
                        float(plist::getInt(plist::getElem(entry, "y"), 0)));
        // Sent by an earlier run whose end did not see the server's answer.
        if (isOnBase(base, type, cell))
        {
            ZYR_LOG_INFO("Offline mode completed, building '%s' at pos '%d,%d' is on the base already\n", name,
                         int32_t(cell.x), int32_t(cell.y));
            ++there;
            continue;
        }
        const int32_t size = gameAPI::Building::getSizeOnMap(type);
        if (!map::canEstablishSquare(cell, size))
        {
            ZYR_LOG_INFO("Offline mode completed, building '%s' does not fit at pos '%d,%d'; skipped\n", name,
                         int32_t(cell.x), int32_t(cell.y));
            continue;
        }
        ZYR_LOG_INFO("Offline mode completed, try to apply building '%s' at pos '%d,%d'\n", name, int32_t(cell.x),
                     int32_t(cell.y));
        const int32_t cost = gameAPI::Building::getUpgradeCost(type, 0);
        const int32_t costResource = gameAPI::Building::getUpgradeCostResource(type, 0);
        if (costResource == 0)
            titan -= cost;
        else if (costResource == 1)
            energy -= cost;
        if (gameAPI::Building::needCrystalsForBuild(type))
            crystals -= gameAPI::Building::getNumCrystalsForBuildNew(type, base.getBuildingsCount(type));
        giveShortfall(base, crystals, titan, energy);
        gameAPI::Building* building = base.createBuilding(type, cell, false);
        if (!building)
            continue;
        ++built;
        sent.emplace_back(name);
        if (building->isUpgrading())
        {
            give(base, building->getNumCrystalsForFinishUpgrade(), 0, 0);
            if (building->canFinishUpgrade())
                building->finishUpgrade();
        }
    }
    if (built == 0)
    {
        if (there > 0)
            ZYR_LOG_INFO("Offline mode completed, the server has its %u building(s) already, remove self...\n", there);
        else
            ZYR_LOG_INFO("Offline mode completed, remove self...\n");
        remove();
        return;
    }
    gAppliedAtLoad = gOwnBaseLoads;
    const plist::Elem resources = plist::getElemByPath(state(), "starbase.resources");
    give(base, plist::getInt(plist::getElem(resources, "crystals"), 0) - base.getCrystals(),
         plist::getInt(plist::getElem(resources, "titan"), 0) - base.getResource(0),
         plist::getInt(plist::getElem(resources, "energy"), 0) - base.getResource(1));
    // What goes to the server is kept before it goes: a run that ends before
    // the answer finds the file and, on a base loaded anew, applies what the
    // server does not have.
    plist::removeElem(state(), kSentKey);
    const plist::Elem record = plist::addDict(state(), kSentKey);
    for (const std::string& name : sent)
        plist::addBool(record, name.c_str(), true);
    if (!saveState())
        return;
    gCarrying = GSProtocol::GS_HANDLE_INVALID;
    gameAPI::protocol::setRequestHook(captureHook);
    gameAPI::protocol::sendActionsForced(false);
    gameAPI::protocol::setRequestHook(nullptr);
    if (gCarrying == GSProtocol::GS_HANDLE_INVALID)
    {
        ZYR_LOG(elWarning,
                "Offline mode completed, but no action batch could carry its %u building(s); '%s' is "
                "kept for the next start\n",
                built, kFileName);
        return;
    }
    ZYR_LOG_INFO("Offline mode completed, %u building(s) applied and sent; '%s' stays until the server accepts them\n",
                 built, kFileName);
}

// The answer to the batch that carries the applied part.
void onRequestFinished(unsigned char, void* data)
{
    const auto* response = static_cast<const GSProtocol::Response*>(data);
    if (!gActive || !response || gCarrying == GSProtocol::GS_HANDLE_INVALID || response->request != gCarrying)
        return;
    gCarrying = GSProtocol::GS_HANDLE_INVALID;
    if (response->status == GSProtocol::sCompleted)
    {
        // The saved base now lives on the server: applying it again on a
        // later scene would build it twice.
        ZYR_LOG_INFO("Offline mode completed, the server accepted the applied buildings, remove self...\n");
        remove();
        return;
    }
    ZYR_LOG(elWarning,
            "The action batch carrying the offline part was not accepted (%s); '%s' is kept and applied "
            "again on the own base loaded anew\n",
            response->errorMessage && *response->errorMessage ? response->errorMessage : "no answer", kFileName);
}

void markThemesComplete(gameAPI::StarBase& base)
{
    const plist::Elem themes = plist::getElem(state(), "completed_tutorial");
    gameAPI::Tutorial& tutorial = base.getTutorial();
    for (uint32_t index = 0; index < plist::getNumElems(themes); ++index)
    {
        const char* name = plist::getName(plist::getElemByIndex(themes, index));
        int32_t theme = tutorial.getThemeIndex(name);
        if (theme < 0)
            theme = tutorial.addNewTheme(name);
        if (theme >= 0 && !tutorial.isThemeComplete(theme))
            tutorial.setThemeComplete(theme, true);
    }
}
}  // namespace

uint32_t getKey()
{
    platform::TextAnswer text;
    if (!platform::getLaunchParamString("offline_mode_key", text) || text.empty())
        return kDefaultKey;
    // A whole number of 32 bits, decimal or "0x" hexadecimal, with no sign.
    if (isdigit(static_cast<unsigned char>(text.c_str()[0])))
    {
        errno = 0;
        char* end = nullptr;
        const unsigned long long value = strtoull(text.c_str(), &end, 0);
        if (errno == 0 && end && *end == '\0' && value <= UINT32_MAX)
            return uint32_t(value);
    }
    // Said once for each text that is refused: the key is read at every save.
    static std::string refused;
    if (refused != text.c_str())
    {
        refused = text.c_str();
        ZYR_LOG(elWarning, "The launch setting 'offline_mode_key' is no 32-bit number; the built-in key is used\n");
    }
    return kDefaultKey;
}

plist::Element* readState(const void* data, uint32_t size, const char* source)
{
    uint32_t length = 0;
    uint8_t* plain = encryption::xorDecryptCRC32(data, size, getKey(), &length);
    if (!plain)
    {
        ZYR_LOG(elWarning, "The offline state '%s' does not unscramble; it is not used\n", source);
        return nullptr;
    }
    plist::Element* root = plist::load(plain, length);
    zyr_free(plain);
    if (!root || plist::getType(plist::Elem(root)) != plist::tDict)
    {
        ZYR_LOG(elWarning, "The offline state '%s' holds no dictionary; it is not used\n", source);
        plist::destroyElement(root);
        return nullptr;
    }
    return root;
}

bool start()
{
    if (gActive)
        return false;
    if (file::isExists(file::stDocuments, kFileName))
    {
        uint32_t size = 0;
        uint8_t* bytes = file::readData(file::stDocuments, kFileName, &size);
        plist::Element* root = bytes ? readState(bytes, size, kFileName) : nullptr;
        zyr_free(bytes);
        if (!root)
            return false;
        destroyState();
        gState = root;
    }
    gCompleted = plist::getBool(plist::getElem(state(), "completed"), false);
    gActive = true;
    gCarrying = GSProtocol::GS_HANDLE_INVALID;
    gOwnBaseLoads = 0;
    gAppliedAtLoad = UINT32_MAX;
    if (plist::getElem(state(), kSentKey))
        ZYR_LOG_INFO("Offline mode: '%s' holds buildings sent before the server's answer came; those on the own "
                     "base are not built again\n",
                     kFileName);
    if (!gCompleted)
        gameAPI::protocol::setRequestHook(requestHook);
    for (unsigned char id : kEvents)
        event::regCallback(id, onEvent);
    event::regCallback(EVENT_GS_REQUEST_FINISHED, onRequestFinished);
    vary::addUpdateCallback(onFrame, game_queues::kRoot);
    return true;
}

bool startFromLaunchSetting()
{
    platform::TextAnswer text;
    if (!platform::getLaunchParamString(kLaunchSetting, text) || text.empty() || strcmp(text.c_str(), "0") == 0)
        return false;
    if (strcmp(text.c_str(), "1") != 0)
    {
        ZYR_LOG(elWarning, "The launch setting '%s' is neither 1 nor 0; offline mode is not started\n", kLaunchSetting);
        return false;
    }
    if (!config::getBool(0, "game.developer_settings", false))
    {
        ZYR_LOG(elWarning, "The launch setting '%s' needs the developer setting; offline mode is not started\n",
                kLaunchSetting);
        return false;
    }
    if (!start())
        return false;
    ZYR_LOG_INFO("Offline mode started by the launch setting '%s' (%s)\n", kLaunchSetting,
                 gCompleted ? "completed: the saved base waits for the own base" : "local answers");
    return true;
}

bool isActive()
{
    return gActive;
}

bool isCompleted()
{
    return gCompleted;
}

void reset()
{
    gActive = false;
}

void stop()
{
    if (!gActive)
        return;
    dropPending();
    gameAPI::protocol::setRequestHook(nullptr);
    unsubscribe();
    destroyState();
    gCarrying = GSProtocol::GS_HANDLE_INVALID;
    gActive = false;
}

bool saveState()
{
    uint32_t length = 0;
    uint8_t* plain = plist::save(gState ? gState : state().elem, true, &length);
    if (!ZYR_CHECK_TEXT(plain, "decryptedData"))
    {
        ZYR_LOG(elError, "Fail to serialize plist to binary data!\n");
        remove();
        return false;
    }
    uint32_t scrambledLength = 0;
    uint8_t* scrambled = encryption::xorEncryptCRC32(plain, length, getKey(), &scrambledLength);
    zyr_free(plain);
    if (!ZYR_CHECK_TEXT(scrambled, "cryptedData"))
    {
        ZYR_LOG(elError, "Fail to crypt binary data!\n");
        remove();
        return false;
    }
    const bool res = file::writeDataWhole(file::stDocuments, kFileName, scrambled, scrambledLength, true);
    zyr_free(scrambled);
    if (!ZYR_CHECK(res))
    {
        remove();
        return false;
    }
    return true;
}

void complete()
{
    if (!gActive)
        return;
    if (!gCompleted)
    {
        gCompleted = true;
        plist::removeElem(state(), "completed");
        plist::addBool(state(), "completed", true);
        saveState();
    }
    gameAPI::protocol::setRequestHook(nullptr);
    dropPending();
}

void remove()
{
    // A mode that never saved has no file to take with it.
    const bool saved = file::isExists(file::stDocuments, kFileName);
    if (saved)
        ZYR_LOG_INFO("Offline mode removed with its saved state '%s'\n", kFileName);
    else if (gActive)
        ZYR_LOG_INFO("Offline mode removed; it had saved no state\n");
    destroyState();
    if (saved)
        file::remove(file::stDocuments, kFileName);
    gameAPI::protocol::setRequestHook(nullptr);
    dropPending();
    unsubscribe();
    gCarrying = GSProtocol::GS_HANDLE_INVALID;
    gActive = false;
    gCompleted = false;
    gSkipTutorial = false;
}

void markSkipTutorial()
{
    if (gActive && !gCompleted)
        gSkipTutorial = true;
}

bool isSkipTutorialMarked()
{
    return gSkipTutorial;
}

void onFrame(float dt)
{
    if (!gActive || gPending.empty() || !app::isActive())
        return;
    PendingResponse& first = gPending.front();
    first.countdown -= dt;
    if (first.countdown > 0.0f)
        return;
    PendingResponse response = first;
    gPending.erase(gPending.begin());
    GSProtocol::Response record;
    GSProtocol::initResponse(record, response.handle, response.queue, response.path.c_str(), -1, nullptr);
    record.status = GSProtocol::sCompleted;
    record.data = response.data;
    record.dataSize = response.size;
    if (response.final)
    {
        record.status = GSProtocol::sFailed;
        remove();
    }
    event::fireEvent(EVENT_GS_REQUEST_FINISHED, &record);
    zyr_free(response.data);
    delete response.handle;
}

void onEvent(unsigned char id, void* data)
{
    if (!gActive)
        return;
    auto* base = static_cast<gameAPI::StarBase*>(data);
    const bool own = base && base->getMode() == gameAPI::StarBase::modeOwn;
    const bool attack = base && base->getMode() == gameAPI::StarBase::modeAttack;
    if (gCompleted)
    {
        if (id == EVENT_SCENE_LOADED && own)
            applySavedBase(*base);
        else if (id == EVENT_STAR_BASE_LOADED && own)
        {
            ++gOwnBaseLoads;
            markThemesComplete(*base);
        }
    }
    else if (id == EVENT_MATCH_ANSWERED)
    {
        const gameAPI::StarBase* current = gameAPI::profile::getStarBase();
        if (current && current->getMode() == gameAPI::StarBase::modeAttack)
        {
            const gameAPI::AttackInfo& attackInfo = current->getAttackInfo();
            const plist::Elem starbase = child(state(), "starbase");
            plist::removeElem(starbase, "resources");
            const plist::Elem resources = plist::addDict(starbase, "resources");
            plist::addInt(resources, "crystals", attackInfo.getAttackerInfo().getCrystals());
            plist::addInt(resources, "titan", attackInfo.getResultResource(0, false));
            plist::addInt(resources, "energy", attackInfo.getResultResource(1, false));
            saveState();
        }
    }
    else if (id == EVENT_STAR_BASE_RELEASING && attack)
    {
        updateTutorialRecord(*base);
        if (gActive)
            saveState();
    }
    else if (id == EVENT_STAR_BASE_RELEASING && own)
    {
        saveOwnBase(*base);
        updateTutorialRecord(*base);
        if (gActive)
            saveState();
    }
    if (!gActive || !gSkipTutorial)
        return;
    if (id == EVENT_STAR_BASE_RELEASING)
    {
        remove();
    }
    else if (id == EVENT_SCENE_LOADED && own)
    {
        gSkipTutorial = false;
        if (luaZyr::getState() && luaZyr::hasFunction("TutorialManager", "_skipTutorial"))
        {
            lua_settop(luaZyr::getState(), 0);
            luaZyr::callLuaProc("TutorialManager", "_skipTutorial");
        }
        else if (luaZyr::getState())
        {
            lua_settop(luaZyr::getState(), 0);
        }
    }
}

plist::Elem getState()
{
    return plist::Elem(gState);
}

uint32_t getNumPendingResponses()
{
    return uint32_t(gPending.size());
}
}  // namespace offline_mode
