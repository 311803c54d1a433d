#pragma once

#include <cstdint>

// Named data sets fetched by the scripts: each answer is a property list,
// downloaded once, kept in memory, stored in the documents storage between
// runs and handed to a script callback. Main thread only.
namespace big_request_loader
{
void init();
void shutdown();

// True when the callback was already called, false while the answer is pending.
bool query(const char* name, const char* table, const char* function, bool isTemporary);
void refresh(const char* name, int32_t time);
void refreshTemporary(int32_t time);
void setUrl(const char* name, const char* url);
void clear(const char* name);

// A name usable as part of a file name: letters, digits, "_", "-" and "."
// without "..", 1 to 31 characters.
bool isValidName(const char* name);

// For tests: the records' count and one record's state by name.
uint32_t getNumRequests();
bool isLoaded(const char* name);
bool isDownloading(const char* name);
int32_t getTime(const char* name);
}  // namespace big_request_loader
