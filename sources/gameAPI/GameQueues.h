#pragma once

#include <cstdint>

// The game's update queues, after the engine's own. Each is created by the
// module named beside it.
namespace game_queues
{
constexpr uint32_t kRoot = 9;          // "VARY_ROOT_QUEUE": deferred work, pings, faders (game root)
constexpr uint32_t kGameAPI = 10;      // "VARY_GAME_API_QUEUE": the star base, timed flushes (profile root)
constexpr uint32_t kLuaObjects = 11;   // "GAME_LUA_OBJECTS_VARY_QUEUE": map objects (map)
constexpr uint32_t kGameEffects = 12;  // "VARY_GAME_EFFECTS_QUEUE": game sprites
constexpr uint32_t kAttackLog = 14;    // "GAME_ATTACK_LOG_QUEUE": the attack recorder
constexpr uint32_t kParticles = 15;    // "VARY_PARTICLES_QUEUE"
constexpr uint32_t kGameTools = 16;    // "VARY_GAME_TOOLS_QUEUE": game-time users
}  // namespace game_queues
