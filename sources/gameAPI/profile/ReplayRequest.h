#pragma once

// The profile root's replay request (the rest of its requests are in
// profile.h): the replay of a recorded match as a star base, event 130 with it.

namespace gameAPI::profile
{
// "replay" with "match_id" on the event attack's path, the space attack's,
// or the attack's; an empty id is refused ("matchId && *matchId").
bool requestStarBaseForReplay(const char* matchId, bool isEvent, bool isSpace);
}  // namespace gameAPI::profile
