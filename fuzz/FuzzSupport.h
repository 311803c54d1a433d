#pragma once
// Shared set-up of the fuzz targets: the engine modules a reader needs,
// started once per process, and a quiet log.
#include <cstddef>
#include <cstdint>
#include <string>

namespace plist
{
class Element;
}

namespace zyr_fuzz
{
// Starts the tasks' lock pool, the file module and the property-list lock,
// with every storage root in a fresh temporary folder. Called once.
void startFileModules();
// Starts the whole engine instead, on a 64 x 48 Metal view (sound on
// OpenAL Soft's null output), with the same storage roots. Called once;
// never with startFileModules.
void startEngine();
// startFileModules, then the config module (shut down at exit). Called once.
void startConfigModules();
// Takes `size` bytes as a property list and sets it as the config called
// `name`; false when the bytes are no property list or the config refuses
// them (the tree is then released).
bool setConfigFromBytes(const char* name, const uint8_t* data, size_t size);
// `size` bytes as a property list's tree, as a file or a server's answer
// arrives: none past the targets' limit of 1 MiB or when the bytes are no
// property list. The caller destroys the tree.
plist::Element* loadPlist(const uint8_t* data, size_t size);
// Copies a Debian font (DejaVu Sans) to `path` of the data storage.
void copyFontToData(const char* path);
// The root folder startFileModules or startEngine made.
const std::string& rootFolder();
// Writes `size` bytes as `path` of the data storage (folders made as
// needed), which the engine itself only reads; aborts when it cannot. The
// file's full path.
std::string writeDataFile(const char* path, const uint8_t* data, size_t size);
// The same in a writable storage (1 documents, 2 persistent, 3 cache),
// without the engine's flush to the disk: a target's own set-up per input.
std::string writeStorageFile(int32_t storage, const char* path, const uint8_t* data, size_t size);
}  // namespace zyr_fuzz
