/*
 * Times named nodes within a frame and turns the totals into a report, an FPS average and two
 * overlay texts. beginFrame clears the totals, scoped timers add to them while the root node is
 * open, and endFrame copies them into the histories, advances the frame clock and rebuilds the
 * report at intervals. Running timers form a stack through gOpen, each saving the node that was
 * open before it, so they must stop in reverse order of starting. The state is global and
 * unlocked, so the calls belong on one thread.
 */
#include "tools/profiler/Profiler.h"

#include "app/App.h"
#include "common/SimpleArray.h"
#include "common/SimpleString.h"
#include "core/Assert.h"
#include "core/Time.h"
#include "graphics/2d/Sprite.h"
#include "math/Vec2.h"
#include "tools/SpriteCreators.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#define ARR_SZ(a) (sizeof(a) / sizeof((a)[0]))

namespace profiler
{
namespace
{
// Function-local, so that nodes constructed as statics of other files find
// the registry ready whatever the order of static construction.
SimpleArray<Node*, kMaxNodes>& nodes()
{
    static SimpleArray<Node*, kMaxNodes> registry;
    return registry;
}

SimpleArray<const char*, kMaxStats>& stats()
{
    static SimpleArray<const char*, kMaxStats> registry;
    return registry;
}

Node* gOpen = nullptr;    // innermost entered node
bool gMeasuring = false;  // the root node is open
Node* gRoot = nullptr;
SimpleString<64> gPendingRoot;
bool gInFrame = false;

// Frame clock.
bool gClockStarted = false;
uint64_t gLastEndTicks = 0;
double gLastFrameMs = 0.0;
float gFpsRing[kHistorySize] = {};
uint8_t gFpsIndex = 0;

ReportLine gLines[kMaxReportLines];
uint32_t gNumLines = 0;
int32_t gSelectedLine = -1;
int32_t gSelectedStat = -1;

// Each buffer holds at most kTextSize - 3 characters.
char gProfilerStr[kTextSize] = {};
uint32_t gProfilerLen = 0;
char gStatsStr[kTextSize] = {};
uint32_t gStatsLen = 0;

bool gOverlayVisible = true;
Vec2 gOverlayPosition(0, 0);
float gReportCountdown = kReportInterval;  // seconds
Sprite* gTexts[2] = {nullptr, nullptr};

// Formatted append; running out of room is a programming error.
void _addString(char* buffer, uint32_t& length, const char* format, ...) __attribute__((format(printf, 3, 4)));
void _addString(char* buffer, uint32_t& length, const char* format, ...)
{
    // vsnprintf returns the length the full text would need, so cut text shows up as a result too
    // large for the check below. That check measures gProfilerStr for either buffer, which holds
    // because both are kTextSize long.
    const uint32_t bufLen = length;
    va_list args;
    va_start(args, format);
    const int res = vsnprintf(buffer + bufLen, kTextSize - bufLen, format, args);
    va_end(args);
    // clang-format off
    ZYR_FATAL_CHECK(res >= 0 && bufLen+res < ARR_SZ(gProfilerStr)-2);
    // clang-format on
    length = bufLen + uint32_t(res);
}

void clearText(char* buffer, uint32_t& length)
{
    buffer[0] = 0;
    length = 0;
}

void removeText(uint32_t index)
{
    if (gTexts[index])
        Sprite::remove(gTexts[index]);
    gTexts[index] = nullptr;
}

// Replaces an overlay text; nothing is made while the engine is not running
// or the application is not active, or for an empty text.
void showText(uint32_t index, const char* text, const Vec2& position)
{
    // Comes before the early return, so the old text goes even when no new one may be made.
    removeText(index);
    if (app::getInitCount() == 0 || !app::isActive() || !*text)
        return;
    gTexts[index] =
        tools::createText(text, 1024, INT_MAX, position, SPRITE_FLAG_SCREEN_SPACE, "Bender", 22, 0xFFFFFFFFu, 0, 0, 1);
    if (gTexts[index])
        gTexts[index]->keepForOwner();
}

// The node needs at least one call, because the count is a divisor, and gLines needs a free entry;
// buildReportLines sees to both.
void addLine(const Node* node, double percent)
{
    ReportLine& line = gLines[gNumLines++];
    line.name = node->getName();
    line.calls = node->getCalls();
    // Divides the mean total over the history by the calls of the latest frame: a mean of 4 ms
    // with 2 calls gives 2 ms.
    line.msPerCall = node->getHistoryMeanMs() / float(node->getCalls());
    line.percent = float(percent);
}

void buildReportLines()
{
    gNumLines = 0;
    if (gRoot && gRoot->getCalls() > 0)
    {
        // The root's share is of the whole frame, the other lines' shares are of the root. With a
        // 20 ms frame, a 10 ms root and a 5 ms child, both lines read 50.
        addLine(gRoot, gLastFrameMs > 0.0 ? gRoot->getTotalMs() / gLastFrameMs * 100.0 : 0.0);
        const double rootMs = gRoot->getTotalMs();
        for (Node* node : nodes())
        {
            if (gNumLines == kMaxReportLines)
                break;
            // The parent is the one from the node's latest start, so a node entered from several
            // places is listed by its last parent, with its time from all of them.
            if (node != gRoot && node->getCalls() > 0 && node->getParent() == gRoot)
                addLine(node, rootMs > 0.0 ? node->getTotalMs() / rootMs * 100.0 : 0.0);
        }
    }
    // A selection past the end moves to the last line, and to -1 when the report is empty.
    if (gSelectedLine > int32_t(gNumLines) - 1)
        gSelectedLine = int32_t(gNumLines) - 1;
}

float fpsMean()
{
    float sum = 0.0f;
    for (float fps : gFpsRing)
        sum += fps;
    // The factor is one eighth, so this is a mean as long as kHistorySize is 8. Slots not yet
    // filled count as 0: a single frame at 60 FPS reads as 7.5.
    return sum * 0.125f;
}

void buildTimingsText()
{
    clearText(gProfilerStr, gProfilerLen);
    _addString(gProfilerStr, gProfilerLen, "FPS %4.1f\n", fpsMean());
    // The FPS line is written even while the overlay is hidden; the table is not.
    if (!gOverlayVisible || gNumLines == 0)
        return;
    _addString(gProfilerStr, gProfilerLen, "                  name          calls     msec        %%\n");
    for (uint32_t i = 0; i < gNumLines; ++i)
    {
        const ReportLine& line = gLines[i];
        const char* marker = int32_t(i) == gSelectedLine ? ">>" : "  ";
        const char* format =
            i == 0 ? "%2s%20s (root)    %4d     %4.3f     %4d\n" : "%2s%20s           %4d     %4.3f     %4d\n";
        // Long names or many lines would overflow the buffer: the report
        // ends with the last line that fits.
        char text[kTextSize];
        const int res = snprintf(text, sizeof(text), format, marker, line.name, int(line.calls), double(line.msPerCall),
                                 int(std::lround(line.percent)));
        // Uses the same bound as the check in _addString, so a line that passes here cannot trip
        // that fatal check.
        if (res < 0 || size_t(res) >= sizeof(text) || gProfilerLen + uint32_t(res) >= kTextSize - 2)
            break;
        _addString(gProfilerStr, gProfilerLen, "%s", text);
    }
}

void pushFrameTime(double frameMs)
{
    // Stored even when the frame is too short for the ring, since the report and the countdown use
    // it.
    gLastFrameMs = frameMs;
    // Shorter frames are not real frames (two calls in a row).
    if (frameMs > 0.1)
    {
        gFpsRing[gFpsIndex] = float(1000.0 / frameMs);
        gFpsIndex = uint8_t((gFpsIndex + 1) % kHistorySize);
    }
}
}  // namespace

Node::Node(const char* _name) : mName(_name)
{
    ZYR_FATAL_CHECK(!getNode(_name) && "node with this name already exists!");
    // The registry holds the node's address, so the node must stay in place while it is
    // registered.
    nodes().pushBack(this);
}

float Node::getHistoryMeanMs() const
{
    float sum = 0.0f;
    for (float ms : mHistory)
        sum += ms;
    return sum / float(kHistorySize);
}

void ScopedTimer::start(ScopedTimer& timer, Node& node)
{
    timer.mNode = &node;
    timer.mPreviousOpen = gOpen;
    // A node entered inside itself keeps its outer parent.
    if (gOpen != &node)
        node.mParent = gOpen;
    gOpen = &node;
    // Set before the measuring flag is copied below, so that the root's own timer is measured too.
    if (&node == gRoot)
        gMeasuring = true;
    // Remembered for stop: a timer started before the root opened has no start time, and must add
    // nothing even if it ends while the root is open.
    timer.mMeasured = gMeasuring;
    if (gMeasuring)
        timer.mStartTicks = zyr_time::getTicks();
}

void ScopedTimer::stop(ScopedTimer& timer)
{
    Node* node = timer.mNode;
    // A timer without a node was not started or has already stopped, so a repeated stop does
    // nothing.
    if (!node)
        return;
    if (gMeasuring && timer.mMeasured)
    {
        node->mTotalMs += zyr_time::getElapsedMs(timer.mStartTicks);
        ++node->mCalls;
    }
    // Comes after the time is added, otherwise the root's own time would be lost.
    if (node == gRoot)
        gMeasuring = false;
    gOpen = timer.mPreviousOpen;
    timer.mNode = nullptr;
}

StatsBlock::StatsBlock(const char* name) : mId(-1)
{
    ZYR_FATAL_CHECK(name && *name && getStatId(name) == -1);
    // The id is the name's position in the registry, taken before the append, so the first block
    // gets 0 and ids follow the order of construction.
    mId = int32_t(stats().size());
    // The pointer is stored, not the text, so the name must outlive the registry's use of it.
    stats().pushBack(name);
}

Node* getNode(const char* name)
{
    if (!name)
        return nullptr;
    for (Node* node : nodes())
        if (strcmp(node->getName(), name) == 0)
            return node;
    return nullptr;
}

int32_t getStatId(const char* name)
{
    if (!name)
        return -1;
    const SimpleArray<const char*, kMaxStats>& names = stats();
    for (uint32_t i = 0; i < names.size(); ++i)
        if (strcmp(names.begin()[i], name) == 0)
            return int32_t(i);
    return -1;
}

void setSelectedStat(int32_t id)
{
    gSelectedStat = id;
}

bool isSelectedStat(const char* name)
{
    const int32_t id = getStatId(name);
    // An unknown name also gives -1, which would otherwise match the state in which nothing is
    // selected.
    return id != -1 && id == gSelectedStat;
}

void beginFrame()
{
    // A new root takes effect at the start of a frame, so a frame is not split between two roots.
    // If no node has the name yet, it stays pending and is tried again next frame.
    if (!gPendingRoot.empty())
    {
        if (Node* node = getNode(gPendingRoot.c_str()))
        {
            gRoot = node;
            gPendingRoot.clear();
        }
    }
    gInFrame = true;
    if (gRoot)
    {
        for (Node* node : nodes())
        {
            node->mTotalMs = 0.0;
            node->mCalls = 0;
        }
    }
}

void endFrame()
{
    if (gRoot)
    {
        for (Node* node : nodes())
        {
            // Nodes that were not called store 0, so their mean falls as older frames are
            // overwritten.
            node->mHistory[node->mHistoryIndex] = float(node->mTotalMs);
            node->mHistoryIndex = uint8_t((node->mHistoryIndex + 1) % kHistorySize);
        }
    }

    const uint64_t now = zyr_time::getTicks();
    // A frame lasts from one endFrame to the next. The first has no predecessor and counts as 0
    // ms, which keeps it out of the FPS ring.
    pushFrameTime(gClockStarted ? zyr_time::ticksToMs(gLastEndTicks, now) : 0.0);
    gClockStarted = true;
    gLastEndTicks = now;

    gReportCountdown -= float(gLastFrameMs / 1000.0);
    if (gReportCountdown <= 0.0f)
    {
        // Runs while the totals still hold this frame, and before the text, which prints these
        // lines.
        buildReportLines();
        buildTimingsText();
        showText(0, gProfilerStr, gOverlayPosition);
        gReportCountdown = kReportInterval;
    }

    if (gOverlayVisible)
    {
        // Placed after the timings text has been renewed, so the offset follows its current
        // height.
        const float below = gTexts[0] ? gTexts[0]->getSize().y : 0.0f;
        showText(1, gStatsStr, Vec2(gOverlayPosition.x, gOverlayPosition.y + below));
    }
    // The stats are gathered anew each frame, so they are cleared once shown, and also while the
    // overlay is hidden, or the buffer would fill up.
    clearText(gStatsStr, gStatsLen);
    // A hidden overlay does not renew this text, so the one left from earlier has to be hidden
    // here.
    if (gTexts[1])
        gTexts[1]->setVisible(gOverlayVisible);
    gInFrame = false;
}

void setRootName(const char* name)
{
    if (ZYR_CHECK(name))
        gPendingRoot = name;
}

Node* getRoot()
{
    return gRoot;
}

bool isMeasuring()
{
    return gMeasuring;
}

void setOverlayVisible(bool visible)
{
    gOverlayVisible = visible;
}

bool isOverlayVisible()
{
    return gOverlayVisible;
}

void setOverlayPosition(float x, float y)
{
    gOverlayPosition = Vec2(x, y);
}

void addStat(const char* name, int32_t value)
{
    // Outside beginFrame and endFrame the call is ignored, before the name is even checked.
    if (!gInFrame || !ZYR_CHECK(name))
        return;
    // The name is printed as text, never used as a format.
    _addString(gStatsStr, gStatsLen, "%s %d\n", name, value);
}

uint32_t getNumReportLines()
{
    return gNumLines;
}

const ReportLine* getReportLine(uint32_t index)
{
    // The entry is static storage that the next report overwrites, so copy what must last longer.
    return index < gNumLines ? &gLines[index] : nullptr;
}

void setSelectedLine(int32_t index)
{
    // Any negative index means no selection. The upper bound is applied when the next report is
    // built.
    gSelectedLine = index < -1 ? -1 : index;
}

int32_t getSelectedLine()
{
    return gSelectedLine;
}

float getFps()
{
    return fpsMean();
}

double getLastFrameMs()
{
    return gLastFrameMs;
}

const char* getTimingsText()
{
    return gProfilerStr;
}

const char* getStatsText()
{
    return gStatsStr;
}

Sprite* getOverlayText(uint32_t index)
{
    return index < 2 ? gTexts[index] : nullptr;
}

void shutdown()
{
    // The registries of nodes and stats stay filled, because their entries are added by
    // constructors that will not run again for the next run. The selections and the overlay's
    // position and visibility are kept as well.
    removeText(0);
    removeText(1);
    clearText(gProfilerStr, gProfilerLen);
    clearText(gStatsStr, gStatsLen);
    gRoot = nullptr;
    gPendingRoot.clear();
    gOpen = nullptr;
    gMeasuring = false;
    gInFrame = false;
    // The next run starts its own frame clock and report.
    gClockStarted = false;
    gLastFrameMs = 0.0;
    for (float& fps : gFpsRing)
        fps = 0.0f;
    gFpsIndex = 0;
    gNumLines = 0;
    gReportCountdown = kReportInterval;
}
}  // namespace profiler
