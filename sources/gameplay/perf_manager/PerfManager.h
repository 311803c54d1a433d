#pragma once

#include <cstdint>

// The device rating of the game: a memory level and a performance level
// (0 low, 1 med, 2 high; 3 while not rated) from the performance test, and
// the switch to 16-bit textures on devices with little memory. It also keeps
// the scripts' queue of content archives to download and drives the content
// module's query and download for it, turning the content events into the
// game's events 139 (query ended), 140 (download ended: pointer to a bool,
// the "starter" archive was opened), 141 (progress moved a whole percent)
// and 143 (size query ended: the size as the data value). Main thread only.
namespace perf_manager
{
enum ContentState : int32_t
{
    csNone = 0,
    csQuerying = 1,
    csReadyToDownload = 2,
    csQueryFailed = 3,
    csDownloading = 4,
    csDownloaded = 5,
    csDownloadFailed = 6,
    csCancelled = 7,
    csShutdown = 8
};

// Capacities of the name lists; a name beyond them is refused with a log line.
constexpr uint32_t kMaxWanted = 512;
constexpr uint32_t kMaxSizeQueries = 512;
constexpr uint32_t kMaxOpened = 1024;
// Retries of failed archives in one download, over all archives.
constexpr int32_t kMaxRetries = 5;
constexpr const char* kStarterName = "starter";

enum Level : int32_t
{
    plLow = 0,
    plMed = 1,
    plHigh = 2,
    plNotRated = 3
};

// Reads the test's limits, runs it, rates the device and, when config 0's
// "performance_test" "memory.levelFor16bit" names a level at or above the
// memory level, turns on the texture loader's colour reduction with
// reductionFilter.
void init();
// Both levels back to not rated, the content state csShutdown, the lists
// emptied and the content events no longer heard.
void shutdown();

int32_t getMemLevel();
int32_t getPerfLevel();
void setMemLevel(int32_t level);
// The lower of the two levels.
int32_t getQualityLevel();
// "low", "med", "high", or null for any other level.
const char* getLevelName(int32_t level);
// The index of a level name, or plNotRated for an unknown or null name.
int32_t getLevelByName(const char* name);

// Levels of the scores: memory below 0.4 low, above 1.2 high; processor
// below 0.8 low, above 1.5 high; med between, bounds included.
int32_t memoryLevelOf(float score);
int32_t performanceLevelOf(float score);

// ---- content archives ----
// "<platform>_<memory level>_<compressed extension>_<name>" and
// "<platform>_common_<name>"; each call overwrites the text it returned.
const char* getZipNameForCurrentConfiguration(const char* name);
const char* getZipNameForCommonConfiguration(const char* name);

// A downloaded archive is opened (once) and answers false; otherwise the
// name joins the wanted list and the answer is true.
bool wantZip(const char* name);
// A downloaded archive answers false; otherwise the name joins the size
// queries and the answer is true.
bool wantZipSize(const char* name);
bool openZipIfNotOpen(const char* name);
// Opens the archive through the content module unless this manager did.
bool openZip(const char* name);
bool needDownload();
void clearZipSizeQueue();

// Asks for the information of the wanted archives; allowed in csNone,
// csQuerying, csDownloaded and csDownloadFailed with a wanted list that is
// not empty. Ends with event 139.
bool queryContent();
// Asks for the sizes of the size queries; an empty list fires 143 with 0 at
// once and answers false.
bool queryContentSize();
// Only in csReadyToDownload: the downloads start and the idle timer stops.
bool startDownload();
// Ends a running query or download as cancelled at the next content event;
// otherwise the state returns to csNone. Both lists are emptied.
void cancel();
bool isBusy();
int32_t getContentState();
// The content module's pending size in csReadyToDownload, else -1.
int64_t getDownloadSize();
// Whole percent in csDownloading, else -1.
int32_t getDownloadProgress();
uint32_t getNumWanted();
uint32_t getNumSizeQueries();
bool isOpenedByManager(const char* name);

void onEvent(unsigned char id, void* data);

// Keeps the script functions ("perf_manager_...") and the "PerfLevel" table
// linked into the program; they register at load time.
void linkScriptFunctions();

// The textures to reduce to 16 bits: every path but those of the popups,
// their backgrounds, the lucky-wheel extras and the editor; a null path too.
bool reductionFilter(const char* path);
}  // namespace perf_manager
