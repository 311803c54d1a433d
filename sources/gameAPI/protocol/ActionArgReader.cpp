/*
 * Picks the value by asking which field is present, not what it holds, so a present 0 or false
 * still counts.
 */
#include "gameAPI/protocol/ActionArgReader.h"

namespace gameAPI::protocol
{
bool readActionArg(const game_logic::user_actions::StarBaseUserActionArg& arg, NamedUniParam& out)
{
    out.name = "";
    out.value.reset();
    if (arg.has_int_value())
        out.value.setValue(arg.int_value());
    else if (arg.has_float_value())
        out.value.setValue(arg.float_value());
    else if (arg.has_bool_value())
        out.value.setValue(arg.bool_value());
    else if (arg.has_string_value())
        out.value.setString(arg.string_value().c_str());  // a text of 64 or more is refused and reported
    // A refused text leaves the box empty just as a missing field does, so both end here with the
    // name still empty.
    if (out.value.empty())
        return false;
    out.name = arg.name().c_str();
    return true;
}
}  // namespace gameAPI::protocol
