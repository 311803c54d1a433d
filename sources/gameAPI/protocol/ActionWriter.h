#pragma once

#include "gameAPI/protocol/NamedUniParam.h"

#include "user_actions.pb.h"

#include <cstdint>
#include <string>

namespace gameAPI::protocol
{
// Builds the wire form of one player action at a time: name, time, running
// action number and the named arguments, each argument encoded by the
// run-time type of its value. One message is kept and reused.
class ActionWriter
{
public:
    // The number the next action carries.
    void start(uint32_t firstActionNumber) { mNextActionNumber = firstActionNumber; }
    uint32_t getNextActionNumber() const { return mNextActionNumber; }

    // Serialises the action into `out` (replacing its content) and moves the
    // action number on. `time` is the action's server time in seconds; 0 or
    // less takes the current server time. An argument of a value type that has
    // no encoding is reported and left out. False only without a name.
    bool write(const char* name, const NamedUniParam* params, uint32_t count, int64_t time, std::string& out);

private:
    game_logic::user_actions::StarBaseUserAction mAction;
    uint32_t mNextActionNumber = 0;
};

// Sets the value fields of `arg` from a value box; false, with `arg`
// untouched, for a value type that has no encoding.
bool encodeActionArgValue(const UniParam<64>& value, game_logic::user_actions::StarBaseUserActionArg& arg);
}  // namespace gameAPI::protocol
