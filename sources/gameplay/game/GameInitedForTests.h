#pragma once

namespace game
{
// Marks the game started (or not) as its scene steps do; for tests that
// check what the modules tell a running game without running a scene.
void setInitedForTests(bool inited);
}  // namespace game
