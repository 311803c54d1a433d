#pragma once

// The game mode's player-account paths: the consent agreements (three
// agreements with names and texts in two languages and one the client does
// not know), their acceptance and the e-mail address; the migration token
// ("K7Q2PX91", ten minutes) and its check (the second account for that
// token, none for any other); the coupons ("STARDUST100" 100 crystals once,
// then refused as applied; "NOTHING" 0 crystals; "UNKNOWN" not found;
// "EXPIRED" another code; any other a wrong key); the authorization offer's
// claim (the modules); the Game Center identity's check ("exists" for the
// second account, "not_exists" with "gc_not_exists") and connect. Each
// request goes into the transcript with its arguments.

#include "GameMode.h"

#include <functional>
#include <string>

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameserver::accounts
{
inline constexpr const char* kSecondAccountId = "player_second_base";
inline constexpr const char* kMigrationToken = "K7Q2PX91";
inline constexpr const char* kCrystalCoupon = "STARDUST100";

// A scenario line of this part ("gc_not_exists"); false for another line.
bool takeScenarioLine(const std::string& word);

using Record = std::function<void(const TranscriptAction&)>;
using Wrap = std::function<Handler(Handler)>;
// The modules as answered at that server time.
using Modules = std::function<std::string(int32_t now)>;
// The paths on `server`; the scenario lines read so far apply, and the
// used coupons start empty.
void install(GameServer& server, const Record& record, const Wrap& wrap, const Modules& modules);
// An own profile as answered: the consent deadline from the answer, and the
// second account's base under its own name and rank.
void adjustProfile(game_logic::profile_data::ProfileData& profile);
}  // namespace gameserver::accounts
