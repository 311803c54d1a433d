#pragma once

#include "core/file/File.h"
#include "core/plist/Plist.h"

// Property-list file helpers of the engine's tools (scripts reach them as
// "plist_loadFromFile" and the like).
namespace tools
{
// The whole file as a tree, or null when it is missing or not a property list.
plist::Element* loadPlistFromFile(const char* path, file::StorageType storage);
// Writes the tree in either form; only writable storages succeed.
bool savePlistToFile(const char* path, file::StorageType storage, const plist::Element* root, bool binary);
// A deep copy named `name` whose elements all use `allocator` (may be null);
// children keep their order and their own names.
plist::Element* cloneElement(const plist::Element* source, const char* name, plist::Allocator* allocator);
}  // namespace tools
