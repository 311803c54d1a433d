/*
 * Rates the device as low, med or high from its memory and CPU scores, and steers content archives
 * from being wanted to being open. Names gather in gWanted or gSizeQueries, a query asks the
 * content module about them, and startDownload() may follow once that query ends in
 * csReadyToDownload. Answers come back through onEvent(), which init() registers; it moves the one
 * shared gState and tells the game with events of its own. Whatever arrives while gState is
 * neither csQuerying nor csDownloading is dropped, so each step sets the state before it calls the
 * content module.
 */
#include "gameplay/perf_manager/PerfManager.h"

#include "common/SimpleString.h"
#include "common/content/Content.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "tools/Tools.h"
#include "core/plist/PlistAccess.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "tools/profiler/PerformanceTester.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace perf_manager
{
namespace
{
// The index is the level: getLevelName() and getLevelByName() both rely on this order.
const char* const gLevelNames[] = {"low", "med", "high"};

// Names holding one of these keep their full colour depth.
const char* const kFullDepthMarkers[] = {"luckyEtc_", "popup_", "popupBackground_", "editor_"};

int32_t gMemLevel = plNotRated;
int32_t gPerfLevel = plNotRated;

using Name = SimpleString<128>;
using NameList = std::vector<Name>;

int32_t gState = csShutdown;
bool gSizeQueryMode = false;
// Set by cancel() while work is running; the next completion or error event turns it into
// csCancelled and resets it.
bool gCancelRequested = false;
int32_t gProgress = 0;
// Counts retries over the whole download, not per archive; startDownload() sets it back to zero.
int32_t gRetryCount = 0;
NameList gWanted;
NameList gSizeQueries;
NameList gOpened;
SimpleString<32> gPlatformName;
Name gCurrentZipName;
Name gCommonZipName;

// init() and shutdown() walk this same list, so registrations stay paired. A new id also needs its
// case in onEvent().
constexpr unsigned char kContentEvents[] = {EVENT_CONTENT_REQUEST_COMPLETE, EVENT_CONTENT_DOWNLOADING_COMPLETE,
                                            EVENT_CONTENT_DOWNLOAD_PROGRESS, EVENT_CONTENT_DOWNLOADING_ERROR,
                                            EVENT_GAME_NETWORK_ERROR};

bool contains(const NameList& list, const char* name)
{
    for (const Name& n : list)
        if (n == name)
            return true;
    return false;
}

// Adds a name once; a full list refuses it with a log line.
bool addName(NameList& list, uint32_t capacity, const char* listName, const char* name)
{
    // A name already present counts as success even when the list is full.
    if (contains(list, name))
        return true;
    if (list.size() >= capacity)
    {
        ZYR_LOG_ERROR("perf_manager: the %s list is full (%u), '%s' is not added\n", listName, capacity, name);
        return false;
    }
    list.emplace_back(name);
    return true;
}

const char* platformName()
{
    if (gPlatformName.empty())
        gPlatformName = tools::getPlatformName();
    return gPlatformName.c_str();
}

// The number itself travels in the data pointer, so a receiver casts it back and must not
// dereference it.
void fireValue(unsigned char id, int64_t value)
{
    event::fireEvent(id, reinterpret_cast<void*>(uintptr_t(value)));
}

// Runs as a download ends, since startDownload() turned the idle timer off. Without a StarBase it
// does nothing.
void restoreDeviceBGMode()
{
    if (const gameAPI::StarBase* base = gameAPI::profile::getStarBase())
        base->setCurrentDeviceBGMode();
}

void stopDownload()
{
    content::resetDownloads();
    restoreDeviceBGMode();
}

bool requestInfo(const NameList& names)
{
    // These pointers lead into the buffers of `names`, so the list must not change during the
    // call.
    std::vector<const char*> pointers;
    for (const Name& n : names)
        pointers.push_back(n.c_str());
    return content::requestContent(pointers.data(), uint32_t(pointers.size()));
}

void onRequestComplete(const int32_t* code)
{
    if (!code)
        return;
    // A size query always ends with a check-result event; a failed or cancelled one reports 0
    // bytes.
    if (gSizeQueryMode)
    {
        gState = csNone;
        gSizeQueries.clear();
        int64_t size = 0;
        if (gCancelRequested)
        {
            gState = csCancelled;
            gCancelRequested = false;
        }
        else if (*code == 0)
            size = content::getDownloadSize();
        // Reset before the event goes out, so a handler may start another query without having its
        // mode wiped afterwards.
        gSizeQueryMode = false;
        fireValue(EVENT_GAME_CONTENT_CHECK_RESULT, size);
        return;
    }
    if (gState != csQuerying)
        return;
    if (gCancelRequested || *code == -2002)
    {
        gState = csCancelled;
        gCancelRequested = false;
    }
    else
        gState = *code == 0 ? csReadyToDownload : csQueryFailed;
    event::fireEvent(EVENT_GAME_CONTENT_CHECKED, nullptr);
}

void onDownloadsComplete(bool success)
{
    if (gState != csDownloading)
        return;
    // Static because the event carries its address; a local would leave a dangling pointer for
    // anyone reading it after this call.
    static bool sStarterOpened = false;
    sStarterOpened = false;
    if (gCancelRequested)
    {
        gState = csCancelled;
        gCancelRequested = false;
    }
    else if (success)
    {
        gState = csDownloaded;
        // The loop runs over a copy, so a change to gWanted while archives open cannot invalidate
        // the iteration.
        const NameList wanted = gWanted;
        for (const Name& n : wanted)
            if (!contains(gOpened, n.c_str()) && openZip(n.c_str()) && n == kStarterName)
                sStarterOpened = true;
    }
    else
        gState = csDownloadFailed;
    // Emptied before the event is fired, so names that a handler wants in response are kept.
    gWanted.clear();
    restoreDeviceBGMode();
    event::fireEvent(EVENT_GAME_CONTENT_DOWNLOADED, &sStarterOpened);
}

// Only a change of the whole percent is announced: 4275 gives 42 and fires, a following 4280 is
// still 42 and stays silent.
void onProgress(int64_t hundredths)
{
    const int32_t percent = int32_t(hundredths / 100);
    if (percent == gProgress)
        return;
    gProgress = percent;
    event::fireEvent(EVENT_GAME_CONTENT_PROGRESS, nullptr);
}

// With the network up, a named archive is retried until kMaxRetries is used up. No network, a
// refused retry or no retries left fails the whole download, and the event then carries null
// instead of the starter flag.
void onArchiveFailed(const char* name)
{
    if (gCancelRequested)
    {
        gState = csCancelled;
        gCancelRequested = false;
        return;
    }
    if (platform::isNetworkReachable() != 0)
    {
        if (!name || !*name)
            return;
        if (gRetryCount < kMaxRetries)
        {
            ++gRetryCount;
            if (content::retryDownload(name))
                return;
        }
    }
    stopDownload();
    gWanted.clear();
    gSizeQueries.clear();
    gState = csDownloadFailed;
    event::fireEvent(EVENT_GAME_CONTENT_DOWNLOADED, nullptr);
}

// Both limits belong to the middle level: with 0.4 and 1.2, a score of exactly 0.4 or 1.2 is med,
// 0.39 is low and 1.3 is high.
int32_t levelOf(float score, float lowBelow, float highAbove)
{
    if (score < lowBelow)
        return plLow;
    if (score > highAbove)
        return plHigh;
    return plMed;
}

void applyColourReduction()
{
    const plist::Elem setting = plist::getElemByPath(performance_tester::getSettingsSection(), "memory.levelFor16bit");
    const int32_t level = getLevelByName(plist::getString(setting, ""));
    // The setting is the highest memory level that still gets reduced textures: with "med", low
    // and med devices are reduced and high ones are not. A setting that names no level turns
    // reduction off.
    if (level == plNotRated || level < gMemLevel)
        return;
    TextureLoader::setColorReduction(true);
    TextureLoader::setColorReductionFilter(reductionFilter);
}
}  // namespace

void init()
{
    gState = csNone;
    gProgress = 0;
    gCancelRequested = false;
    gRetryCount = 0;
    gSizeQueryMode = false;
    performance_tester::init();
    // The scores read below come from this test, and the colour reduction in turn needs gMemLevel,
    // so the order matters.
    performance_tester::test();
    gMemLevel = memoryLevelOf(performance_tester::getMemoryScore());
    gPerfLevel = performanceLevelOf(performance_tester::getCpuScore());
    applyColourReduction();
    ZYR_LOG_INFO("Memory level is '%s'. Performance level is '%s'.\n", getLevelName(gMemLevel),
                 getLevelName(gPerfLevel));
    for (unsigned char id : kContentEvents)
        event::regCallback(id, onEvent);
}

void shutdown()
{
    for (unsigned char id : kContentEvents)
        event::unregCallback(id, onEvent);
    gMemLevel = plNotRated;
    gPerfLevel = plNotRated;
    gState = csShutdown;
    gWanted.clear();
    gSizeQueries.clear();
    gOpened.clear();
}

// Builds platform_level_extension_name, so med memory and extension ".etc" give
// "<platform>_med_etc_<name>". The result lives in a shared buffer that the next call overwrites.
const char* getZipNameForCurrentConfiguration(const char* name)
{
    const char* extension = TextureLoader::getCompressedExtension();
    if (extension && *extension == '.')
        ++extension;
    const char* level = getLevelName(gMemLevel);
    gCurrentZipName.format("%s_%s_%s_%s", platformName(), level ? level : "", extension ? extension : "",
                           name ? name : "");
    return gCurrentZipName.c_str();
}

const char* getZipNameForCommonConfiguration(const char* name)
{
    gCommonZipName.format("%s_common_%s", platformName(), name ? name : "");
    return gCommonZipName.c_str();
}

// True means the archive still has to be downloaded. One that is already there is opened at once
// and answers false.
bool wantZip(const char* name)
{
    if (!name || !*name)
        return false;
    if (content::isDownloaded(name))
    {
        openZip(name);
        return false;
    }
    addName(gWanted, kMaxWanted, "wanted", name);
    return true;
}

bool wantZipSize(const char* name)
{
    if (!name || !*name || content::isDownloaded(name))
        return false;
    addName(gSizeQueries, kMaxSizeQueries, "size-query", name);
    return true;
}

// True says the archive is downloaded, not that this call opened it.
bool openZipIfNotOpen(const char* name)
{
    if (!name || !content::isDownloaded(name))
        return false;
    openZip(name);
    return true;
}

bool openZip(const char* name)
{
    if (!name || contains(gOpened, name))
        return false;
    // Checked before content::open(), so an archive opened here always has its place in gOpened.
    if (gOpened.size() >= kMaxOpened)
    {
        ZYR_LOG_ERROR("perf_manager: the opened list is full (%u), '%s' is not opened\n", kMaxOpened, name);
        return false;
    }
    // A failed open is not remembered, so a later call tries again.
    if (!content::open(name))
        return false;
    gOpened.emplace_back(name);
    return true;
}

bool needDownload()
{
    return !gWanted.empty();
}

void clearZipSizeQueue()
{
    gSizeQueries.clear();
}

bool queryContent()
{
    // After csReadyToDownload, csQueryFailed or csCancelled a new query is refused. cancel() leads
    // back to csNone but also empties gWanted, so the names must be wanted again.
    if (gState != csNone && gState != csQuerying && gState != csDownloaded && gState != csDownloadFailed)
        return false;
    if (gWanted.empty())
    {
        ZYR_LOG_WARNING("perf_manager: no archive is wanted, nothing to query\n");
        return false;
    }
    // The content module reports a cancelled request at once as event 33
    // with -2002, which ends an earlier query as cancelled.
    if (content::isRequestingDiffs())
        content::cancelRequestDiffs();
    // These follow the cancelled request because its event passes through onRequestComplete() and
    // would overwrite a state set earlier.
    gCancelRequested = false;
    gSizeQueryMode = false;
    gState = csQuerying;
    requestInfo(gWanted);
    return true;
}

bool queryContentSize()
{
    if (gSizeQueries.empty())
    {
        // With nothing to ask, the result event is still fired, so a listener gets its answer of
        // 0.
        gState = csNone;
        fireValue(EVENT_GAME_CONTENT_CHECK_RESULT, 0);
        return false;
    }
    gSizeQueryMode = true;
    gState = csQuerying;
    requestInfo(gSizeQueries);
    return true;
}

bool startDownload()
{
    if (gState != csReadyToDownload)
        return false;
    // Set before the content module starts, or onEvent() would drop events fired from within that
    // call.
    gState = csDownloading;
    gProgress = 0;
    gRetryCount = 0;
    content::startDownload();
    platform::setIdleTimerEnabled(false);
    return true;
}

// Running work keeps its busy state until a content event settles it; only an idle manager returns
// to csNone at once.
void cancel()
{
    if (gState == csDownloading)
        stopDownload();
    if (gState == csQuerying || gState == csDownloading)
        gCancelRequested = true;
    else
        gState = csNone;
    gWanted.clear();
    gSizeQueries.clear();
}

bool isBusy()
{
    return gState == csQuerying || gState == csDownloading;
}

int32_t getContentState()
{
    return gState;
}

// Answers -1 outside csReadyToDownload, which keeps "not known" apart from a size of 0.
int64_t getDownloadSize()
{
    return gState == csReadyToDownload ? content::getDownloadSize() : -1;
}

int32_t getDownloadProgress()
{
    return gState == csDownloading ? gProgress : -1;
}

uint32_t getNumWanted()
{
    return uint32_t(gWanted.size());
}

uint32_t getNumSizeQueries()
{
    return uint32_t(gSizeQueries.size());
}

bool isOpenedByManager(const char* name)
{
    return name && contains(gOpened, name);
}

// The meaning of `data` depends on the id: a pointer to a result code, a success flag by being
// non-null, a number held in the pointer, or an archive name.
void onEvent(unsigned char id, void* data)
{
    if (gState != csQuerying && gState != csDownloading)
        return;
    switch (id)
    {
    case EVENT_CONTENT_REQUEST_COMPLETE:
        onRequestComplete(static_cast<const int32_t*>(data));
        break;
    case EVENT_CONTENT_DOWNLOADING_COMPLETE:
        onDownloadsComplete(data != nullptr);
        break;
    case EVENT_CONTENT_DOWNLOAD_PROGRESS:
        onProgress(int64_t(reinterpret_cast<uintptr_t>(data)));
        break;
    case EVENT_GAME_NETWORK_ERROR:
        if (gState == csDownloading)
            stopDownload();
        // gWanted is left as it is, so queryContent() can ask for the same archives again.
        gState = csNone;
        break;
    case EVENT_CONTENT_DOWNLOADING_ERROR:
        onArchiveFailed(static_cast<const char*>(data));
        break;
    default:
        break;
    }
}

int32_t getMemLevel()
{
    return gMemLevel;
}

int32_t getPerfLevel()
{
    return gPerfLevel;
}

void setMemLevel(int32_t level)
{
    gMemLevel = level;
}

int32_t getQualityLevel()
{
    // The weaker side decides: high performance with low memory gives low.
    return std::min(gPerfLevel, gMemLevel);
}

const char* getLevelName(int32_t level)
{
    return level >= 0 && level < int32_t(std::size(gLevelNames)) ? gLevelNames[level] : nullptr;
}

int32_t getLevelByName(const char* name)
{
    if (!name)
        return plNotRated;
    // The comparison is case-sensitive, so "Med" is not rated.
    for (int32_t i = 0; i < int32_t(std::size(gLevelNames)); ++i)
        if (strcmp(gLevelNames[i], name) == 0)
            return i;
    return plNotRated;
}

int32_t memoryLevelOf(float score)
{
    return levelOf(score, 0.4f, 1.2f);
}

int32_t performanceLevelOf(float score)
{
    return levelOf(score, 0.8f, 1.5f);
}

// True lets a texture be reduced. A marker counts anywhere in the path, so "ui/popup_shop" keeps
// its full depth; a null path is reduced.
bool reductionFilter(const char* path)
{
    if (!path)
        return true;
    for (const char* marker : kFullDepthMarkers)
        if (strstr(path, marker))
            return false;
    return true;
}
}  // namespace perf_manager
