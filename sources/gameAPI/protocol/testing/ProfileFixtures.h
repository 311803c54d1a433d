#pragma once

#include <string>

#include "profile_data.pb.h"

namespace qor_fixture
{
// The size of a synthetic own-base profile. All content is made up and
// deterministic: the same options always give the same bytes.
struct OwnBaseOptions
{
    int buildings = 300;      // each with an upgrade or production process
    int tasksPerFactory = 3;  // queued production tasks of every factory
    int garbage = 40;
    int decorations = 60;
    int matches = 10;
};

// The options that give an own-base profile of about `bytes` serialised bytes.
OwnBaseOptions ownBaseOfAbout(size_t bytes);

// The player's own base: buildings with processes and tasks, garbage,
// decorations, heroes, offers, rewards, missions, matches and a space base.
void buildOwnBaseProfile(game_logic::profile_data::ProfileData& out, const OwnBaseOptions& options = {});

// An attack on another player's base, with corporation war and both
// massacres' data.
void buildAttackProfile(game_logic::profile_data::ProfileData& out);

// A replay of a recorded war battle.
void buildReplayProfile(game_logic::profile_data::ProfileData& out);

// The serialised form of a built profile.
std::string serialise(const game_logic::profile_data::ProfileData& profile);
}  // namespace qor_fixture
