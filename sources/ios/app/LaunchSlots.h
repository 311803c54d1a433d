#pragma once

#include "launch/LaunchParameters.h"

#include <string>
#include <vector>

namespace qor
{
// Fills the process's launch parameters from the command line's and the
// session's texts (the command line's win), each source's refused texts
// skipped with one warning naming the source and the reason; then installs
// the two launch-parameter slots of the platform callback table (90 and 92)
// so that the engine and the game read them.
void installLaunchParameters(const std::vector<launch::Parameter>& fromSession,
                             const std::vector<std::string>& fromCommandLine);

// The slots' answers over the process's launch parameters.
bool launchParamInto(const char* name, char* buffer, uint32_t bufferSize);
}  // namespace qor
