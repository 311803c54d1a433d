#pragma once

#include <cstdint>

// The portable side of the platform's game service: it mirrors the
// platform's login state, keeps the player's name and id, starts login and
// logout, opens the achievements screen, and announces login changes as
// event 100 (1 logged in, 2 not logged in after a cancelled or failed login,
// 0 logged out). It reaches the platform only through slots 53 to 61, 66
// and 67. Main thread only.
namespace game_center
{
void init();
void shutdown();

// The slot-53 callback: the platform's new login state and whether a login
// was cancelled or failed.
void loggedInStatusChanged(int32_t loggedIn, bool cancelled);

bool isSupported();
bool isLoggedIn();
bool isLoginInProgress();
// Refused while logged in and after a cancelled login, until a later change
// comes without cancellation.
bool login();
bool logout();
// The kept texts; empty while logged out (with a warning).
const char* getPlayerName();
const char* getPlayerId();
bool showAchievementsUI();
bool showSettingsUI();

// Answers for the achievement sync another platform's service offers: on
// this one they are fixed "not available" answers.
int32_t getSignInMode();
bool isAchievementsReady();
double getAchievementProgress(const char* achievementId);
bool unlockAchievement(const char* achievementId);
}  // namespace game_center
