#include "gameplay/perf_manager/PerfManager.h"

#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "tools/profiler/PerformanceTester.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace perf_manager
{
namespace
{
const char* const gLevelNames[] = {"low", "med", "high"};

// Names holding one of these keep their full colour depth.
const char* const kFullDepthMarkers[] = {"luckyEtc_", "popup_", "popupBackground_", "editor_"};

int32_t gMemLevel = plNotRated;
int32_t gPerfLevel = plNotRated;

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
    const plist::Elem setting =
        plist::getElemByPath(performance_tester::getSettingsSection(), "memory.levelFor16bit");
    const int32_t level = getLevelByName(plist::getString(setting, ""));
    if (level == plNotRated || level < gMemLevel)
        return;
    TextureLoader::setColorReduction(true);
    TextureLoader::setColorReductionFilter(reductionFilter);
}
}  // namespace

void init()
{
    performance_tester::init();
    performance_tester::test();
    gMemLevel = memoryLevelOf(performance_tester::getMemoryScore());
    gPerfLevel = performanceLevelOf(performance_tester::getCpuScore());
    applyColourReduction();
    ZYR_LOG_INFO("Memory level is '%s'. Performance level is '%s'.\n", getLevelName(gMemLevel),
                 getLevelName(gPerfLevel));
}

void shutdown()
{
    gMemLevel = plNotRated;
    gPerfLevel = plNotRated;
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
