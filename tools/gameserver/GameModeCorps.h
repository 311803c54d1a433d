#pragma once

// The game mode's corporation war and massacres: the war's start, state
// and rating, the corporation massacre's start, state and rating, the
// player massacre's start and state, each request into the transcript with
// its arguments. The war state goes through QUALIFICATION, WAITING (joining
// closed for ten minutes), WAR, WAITING_RESULTS and NO_ACTIVE call by call,
// with four corporations with logos, three chests and four last results;
// the massacres answer ACTIVE first and then WAITING_RESULTS or NO_ACTIVE,
// with six members (seven with "massacre_seventh_member") or three
// corporations and the army allowed. The ratings answer property lists.

#include "GameMode.h"

#include <functional>
#include <istream>
#include <string>

namespace gameserver::corps
{
// A scenario line of this part ("massacre_seventh_member", "event_base_count
// <n>"); false for another line.
bool takeScenarioLine(const std::string& word, std::istream& words);
// The bases a war or massacre attack's profile carries (10 by default).
uint32_t eventBaseCount();

using Record = std::function<void(const TranscriptAction&)>;
using Wrap = std::function<Handler(Handler)>;
// The paths on `server`; `record` puts a request into the transcript,
// `wrap` gives a handler the scenario's errors. Counts start again.
void install(GameServer& server, const Record& record, const Wrap& wrap);
}  // namespace gameserver::corps
