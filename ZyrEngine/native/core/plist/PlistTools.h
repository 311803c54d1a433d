#pragma once

#include "core/file/File.h"
#include "core/plist/Plist.h"

// Property-list file helpers of the engine's tools (scripts reach them as
// "plist_loadFromFile" and the like).
namespace tools
{
// plist::load of a file's bytes; a file that does not load (or loads without
// its closing tag) gets one warning naming the storage, the path and what
// was wrong.
plist::Element* loadPlistFromData(const void* data, uint32_t size, const char* path, file::StorageType storage,
                                  plist::Allocator* allocator = nullptr);
// Null when the file is missing (silently) or does not load (with the warning).
plist::Element* loadPlistFromFile(const char* path, file::StorageType storage);
// Writes the tree in either form; only writable storages succeed.
bool savePlistToFile(const char* path, file::StorageType storage, const plist::Element* root, bool binary);
// A deep copy named `name` whose elements all use `allocator` (may be null);
// children keep their order and their own names.
plist::Element* cloneElement(const plist::Element* source, const char* name, plist::Allocator* allocator);
}  // namespace tools
