#pragma once

#include <cstdint>
#include <string>

// The device description the engine asks of the platform (slot 28), read
// from the system's facts at each question.
namespace zyr_ios
{
// Installs slot 28; `hardwareId` answers kind 10.
void installClientInfo(const std::string& hardwareId);

namespace platform
{
// Slot 28: the text of one kind into `out` (ASCII, at most size - 1
// characters); a text that does not fit or is not ASCII leaves it empty.
// Always true.
bool getClientInfo(int32_t kind, char* out, uint32_t size);
// The device model's name for a machine identifier (kind 0).
std::string deviceModelName(const std::string& machine);
// Kind 4: whole hours east of GMT, "+" for 0 and above.
std::string timeZoneOffsetText(int32_t offsetSeconds);
}  // namespace platform
}  // namespace zyr_ios
