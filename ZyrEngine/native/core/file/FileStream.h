#pragma once

#include "core/file/File.h"

// Streams read a file, or an entry of an open archive for the data storage,
// piece by piece. They are named by ids from 1 that are never reused in a
// run; at most kMaxStreams are open. Every operation holds the file lock.
namespace file
{
constexpr uint32_t kMaxStreams = 32;

// The new id, 0 on failure. `archive` must be null. Opening off the main
// thread is not supported and is reported.
uint32_t streamOpen(StorageType storage, const char* path, int32_t* outSize = nullptr, bool inBackgroundThread = false,
                    Archive* archive = nullptr);
// Bytes read; 0 at the end and after an error; -1 for an unknown id.
int32_t streamRead(uint32_t id, void* buffer, uint32_t length);
// The position, -1 for an unknown id.
int32_t streamGetPosition(uint32_t id, int32_t* outSize = nullptr);
// Moves to the position, clamped into 0..size.
bool streamSetPosition(uint32_t id, int32_t position);
bool streamClose(uint32_t id);
uint32_t getNumOpenStreams();
}  // namespace file
