#include "network/game_center/GameCenter.h"

#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"

#include <string>

namespace game_center
{
namespace
{
int32_t gLoggedIn = 0;
bool gSupported = false;
bool gLoginInProgress = false;
bool gCancelled = false;  // the last login change came cancelled
std::string gPlayerName;
std::string gPlayerId;
std::string gPlayerToken;  // the third player text of slot 61

void clearPlayerInfo()
{
    gPlayerName.clear();
    gPlayerId.clear();
    gPlayerToken.clear();
}

void updatePlayerInfo()
{
    platform::TextAnswer text;
    if (platform::gameServicesGetPlayerName(text))
        gPlayerName = text.c_str();
    text.clear();
    if (platform::gameServicesGetPlayerId(text))
        gPlayerId = text.c_str();
    text.clear();
    if (platform::gameServicesGetPlayerToken(text))
        gPlayerToken = text.c_str();
}
}  // namespace

void init()
{
    platform::gameServicesSetStatusCallback(loggedInStatusChanged);
    gLoggedIn = platform::gameServicesIsLoggedIn() ? 1 : 0;
    gSupported = platform::gameServicesIsSupported();
    gLoginInProgress = false;
    gCancelled = false;
    clearPlayerInfo();
    if (gSupported && gLoggedIn)
        updatePlayerInfo();
    if (!gSupported)
        ZYR_LOG_WARNING("Game Center is not supported on this device!\n");
}

void shutdown()
{
    platform::gameServicesSetStatusCallback(nullptr);
    gLoggedIn = 0;
    gSupported = false;
    gLoginInProgress = false;
    gCancelled = false;
    clearPlayerInfo();
}

void loggedInStatusChanged(int32_t loggedIn, bool cancelled)
{
    ZYR_LOG_INFO("loggedInStatusChanged: %d->%d! %s\n", gLoggedIn, loggedIn, cancelled ? "(cancelled)" : "");
    gLoggedIn = loggedIn;
    gSupported = platform::gameServicesIsSupported();
    gLoginInProgress = false;
    gCancelled = cancelled;
    clearPlayerInfo();
    if (gSupported && gLoggedIn)
        updatePlayerInfo();
    const uintptr_t state = gLoggedIn ? 1 : cancelled ? 2 : 0;
    event::fireEvent(EVENT_GAME_SERVICES_STATE, reinterpret_cast<void*>(state));
}

bool isSupported()
{
    return gSupported;
}

bool isLoggedIn()
{
    return gLoggedIn != 0;
}

bool isLoginInProgress()
{
    return gLoginInProgress;
}

bool login()
{
    if (gLoggedIn)
    {
        ZYR_LOG_WARNING("Attempt to login was ignored, because player is already logged in.\n");
        return false;
    }
    if (gCancelled)
    {
        ZYR_LOG_WARNING("iOS Game Center: Attempt to login after it was cancelled! Please try to login from device "
                        "settins or restart app.\n");
        return false;
    }
    gLoginInProgress = true;
    if (!platform::gameServicesLogin())
    {
        ZYR_LOG_ERROR("Fail to login to Game Center! Unknown error!\n");
        return false;
    }
    return true;
}

bool logout()
{
    if (!gLoggedIn)
    {
        ZYR_LOG_WARNING("Attempt to logout was ignored, because player is not logged in.\n");
        return false;
    }
    if (!platform::gameServicesLogout())
    {
        ZYR_LOG_ERROR("Fail to logout from Game Center! Unknown error!\n");
        return false;
    }
    return true;
}

const char* getPlayerName()
{
    if (!gLoggedIn)
        ZYR_LOG_WARNING("Request Player Name without logged in!\n");
    return gPlayerName.c_str();
}

const char* getPlayerId()
{
    if (!gLoggedIn)
        ZYR_LOG_WARNING("Request Player ID without logged in!\n");
    return gPlayerId.c_str();
}

bool showAchievementsUI()
{
    if (!gLoggedIn)
    {
        ZYR_LOG_WARNING("To show achievements UI you must login first!\n");
        return false;
    }
    return platform::gameServicesShowAchievements() != 0;
}

bool showSettingsUI()
{
    if (!gLoggedIn)
    {
        ZYR_LOG_WARNING("To show settings UI you must login first!\n");
        return false;
    }
    return platform::gameServicesShowSettings() != 0;
}

int32_t getSignInMode()
{
    return 0;
}

bool isAchievementsReady()
{
    return false;
}

double getAchievementProgress(const char*)
{
    return 0.0;
}

bool unlockAchievement(const char*)
{
    return false;
}
}  // namespace game_center
