#pragma once

#include <cstdint>

// The two e-mails the scripts can send: to support and about a player of a
// corporation. Both go through the platform's mail composer; without one the
// player is told where to write instead. The support address is config 0's
// "game.support_email".
namespace root
{
// kind 1..4 adds its topic to the subject; text (or null) leads the body.
void sendSupportEmail(int32_t kind, const char* text);
void sendCorporationReportEmail(const char* playerId, const char* name, const char* description);
const char* getSupportAddress();
}  // namespace root
