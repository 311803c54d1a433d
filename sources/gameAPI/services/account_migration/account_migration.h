#pragma once

#include "common/SimpleString.h"
#include "core/Vary.h"
#include "core/plist/PlistAccess.h"

#include <cstdint>

// Moving the player to another account by a short secret token: the old
// device asks the server for a token, the new one asks which account owns it
// and, on the player's confirmation, switches to it. The switch (also the
// game account's base switch) restarts the game's online part under the new
// id, and the server hears which account the player came from. Main thread
// only; the profile root subscribes and unsubscribes the module.
namespace gameAPI::accMigration
{
void subscribe();
void unsubscribe();
// The scripts' calls: without a current star base obtainKey answers false.
bool obtainKey();
void checkKey(const char* token);
void onEvent(unsigned char id, void* data);

// Switches to `accountId` one update later (queue 9): only the account of
// the last successful token check, or the base the game account offers, is
// accepted; any other id is refused with a log line.
bool perform_migration(const char* accountId);
// The switch itself, for the ids the caller vouches for.
void performTrusted(const char* accountId);
// The id the last successful token check named; empty when none.
const char* getValidatedAccountId();
// Copies the pending account id into `out`, empties it, and answers whether
// there was one (the root's restart).
bool takePendingAccountId(SimpleString<64>& out);
bool isRequesting();
// The token of a token answer as the player is shown it: its "token", at
// most 15 characters (a longer one is cut, and the cut reported once).
SimpleString<16> tokenOf(plist::Elem answer);
// A token check answer: whether an account has the token ("exists"), its
// id ("account_id", at most 63 characters, a longer one cut and reported)
// and its base's level ("new_level").
struct TokenCheck
{
    bool exists = false;
    SimpleString<64> accountId;
    int32_t newLevel = 0;
};
TokenCheck tokenCheckOf(plist::Elem answer);

// The queue-9 object that carries a switch out of the request callback:
// its first update disconnects the chat, ends offline mode, leaves the id
// pending and restarts the game's online part; then it leaves and is deleted.
class DeferredSetAccountIdCaller : public Vary
{
public:
    explicit DeferredSetAccountIdCaller(const char* accountId);
    bool update(float dt) override;
    void onVaryRemoved() override;

private:
    SimpleString<64> mAccountId;
};
}  // namespace gameAPI::accMigration
