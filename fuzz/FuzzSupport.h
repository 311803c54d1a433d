#pragma once
// Shared set-up of the fuzz targets: the engine modules a reader needs,
// started once per process, and a quiet log.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zyr_fuzz
{
// Starts the tasks' lock pool, the file module and the property-list lock,
// with every storage root in a fresh temporary folder. Called once.
void startFileModules();
// The root folder startFileModules made.
const std::string& rootFolder();
}  // namespace zyr_fuzz
