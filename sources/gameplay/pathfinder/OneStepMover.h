#pragma once

#include <cstdint>

class GameLuaObject;

// Re-establishes several buildings moved in one step, in an order in which
// none lands on cells still held by another moved building's old footprint.
namespace one_step_mover
{
// Remembers the building's footprint as it is now (its old one); anything
// but a building, a space platform or a second entry is refused (reported).
bool add(GameLuaObject* object);
// Calls "establishHere" of every entry in a safe order and empties the list.
void establish();
void clear();
int32_t getCount();
}  // namespace one_step_mover
