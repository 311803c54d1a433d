#pragma once

#include <cstdint>

// The player's progress and outside sign-in identities (Game Center, the
// social service, two web portals). When an identity is bound on the server
// to another base, or to none, the scripts offer the player the choice:
// keep the current base, or switch (through account migration). A declined
// Game Center identity is remembered in "i" and not offered again; returning
// players are signed in to Game Center automatically once per run. Main
// thread only; the game root starts and stops it.
namespace game_account
{
constexpr int32_t kNoService = 15;

void init();
void shutdown();
// The module's state as at the program's start: no account offered, no
// sign-in pending (the tests' process reset).
void resetToProgramStart();
void onEvent(unsigned char id, void* data);

bool hasServiceAwaiting();
int32_t getServiceAwaiting();
bool isServiceConnectedBaseNewEmpty();
int32_t getServiceConnectedBaseRank();
const char* getServiceConnectedBaseName();
const char* getServiceConnectedAccountId();
bool isBaseChangePending();
// The player keeps the current base: a Game Center identity is remembered
// as declined, the service signed out.
bool cancelServiceAwaiting();
// The player switches to the offered base: the game restarts on it and the
// service signs in again at the next event 142.
bool changeBase();
bool setupBaseInfo(int32_t service, const char* accountId, bool isNewEmpty, int32_t rank, const char* name);

bool isFacebookConnected();
bool signinFacebook();
bool signoutFacebook();
void showGameCenterUI();
bool loginGameCenter();
bool isGameCenterConnected();

// The declined Game Center player id ("i"), empty when none.
const char* getIgnoredGameCenterPlayerId();
// Reads "i"; false (with a warning naming it) for bytes that are no text
// of at most 1,024 bytes.
bool readIgnoredFile(const void* data, uint32_t size);
}  // namespace game_account
