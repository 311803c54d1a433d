#pragma once

#include "gameAPI/protocol/NamedUniParam.h"

#include "user_actions.pb.h"

namespace gameAPI::protocol
{
// Turns a received action argument (of a tutorial step or an event message)
// back into a named parameter: the name, cut to 31 characters, and the value
// of the first typed field present, in the order int, float, bool, text. The
// raw value is never read. False, with `out` emptied, when the argument has
// no typed field or its text does not fit a value box.
bool readActionArg(const game_logic::user_actions::StarBaseUserActionArg& arg, NamedUniParam& out);
}  // namespace gameAPI::protocol
