#pragma once

#include <cstdint>

class Sprite;

// Frame timings of named sections and an overlay with the frame rate, the
// timings under a chosen root node and free-form statistics lines. Only
// sections inside the root node's section are measured; without a root the
// overlay shows the frame rate and the statistics alone. Main thread only.
namespace profiler
{
constexpr uint32_t kMaxNodes = 256;
constexpr uint32_t kHistorySize = 8;
constexpr uint32_t kMaxReportLines = 32;
constexpr uint32_t kMaxStats = 64;
constexpr uint32_t kTextSize = 2048;     // bytes of each overlay buffer
constexpr float kReportInterval = 0.5f;  // seconds between two timings reports

// One measured place, created once (usually a function-local static) and
// registered for the life of the process. Names are unique.
class Node
{
public:
    explicit Node(const char* _name);
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const char* getName() const { return mName; }
    // This frame's sum and count; both restart at each frame begin while a root is set.
    double getTotalMs() const { return mTotalMs; }
    uint32_t getCalls() const { return mCalls; }
    // The node that was open when this one was last entered.
    Node* getParent() const { return mParent; }
    // The mean of the totals of the last kHistorySize frames.
    float getHistoryMeanMs() const;

private:
    friend class ScopedTimer;
    friend void beginFrame();
    friend void endFrame();

    const char* mName;
    double mTotalMs = 0.0;
    uint32_t mCalls = 0;
    Node* mParent = nullptr;
    float mHistory[kHistorySize] = {};
    uint8_t mHistoryIndex = 0;
};

// Brackets one measured section; the scoped form starts at construction and
// stops at destruction.
class ScopedTimer
{
public:
    explicit ScopedTimer(Node& node) { start(*this, node); }
    ~ScopedTimer() { stop(*this); }
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;

    static void start(ScopedTimer& timer, Node& node);
    static void stop(ScopedTimer& timer);

private:
    Node* mNode = nullptr;
    Node* mPreviousOpen = nullptr;  // the open node to restore at stop
    uint64_t mStartTicks = 0;
    bool mMeasured = false;  // the start tick was taken
};

// Registers a statistic name for the life of the process; at most kMaxStats.
class StatsBlock
{
public:
    explicit StatsBlock(const char* name);
    StatsBlock(const StatsBlock&) = delete;
    StatsBlock& operator=(const StatsBlock&) = delete;

    int32_t getId() const { return mId; }

private:
    int32_t mId;
};

// One line of the timings report.
struct ReportLine
{
    const char* name;
    uint32_t calls;
    float msPerCall;  // the node's mean frame total over the history, per call of this frame
    float percent;    // share of the parent's time: the frame's for the root
};

Node* getNode(const char* name);
// Index of a registered statistic, or -1.
int32_t getStatId(const char* name);
// Chooses the statistic shown as selected; -1 selects none.
void setSelectedStat(int32_t id);
bool isSelectedStat(const char* name);

// Around each frame, from the platform layer.
void beginFrame();
void endFrame();

// The node of this name becomes the root at the next frame begin, when it
// exists by then; until then the old root stays. At most 63 characters.
void setRootName(const char* name);
Node* getRoot();
bool isMeasuring();

void setOverlayVisible(bool visible);
bool isOverlayVisible();
void setOverlayPosition(float x, float y);

// Appends "<name> <value>\n" to the statistics shown with the next frame
// end; outside a frame nothing happens.
void addStat(const char* name, int32_t value);

// The last report: its lines and the line marked selected (-1: none).
uint32_t getNumReportLines();
const ReportLine* getReportLine(uint32_t index);
void setSelectedLine(int32_t index);
int32_t getSelectedLine();

float getFps();
double getLastFrameMs();
// The timings text of the last report and the statistics of the open frame.
const char* getTimingsText();
const char* getStatsText();
// The overlay sprites: 0 timings, 1 statistics; null while not shown.
Sprite* getOverlayText(uint32_t index);

// Removes the overlay texts, clears both buffers, forgets the root and the
// pending name and restarts the frame clock. Registered nodes stay.
void shutdown();
}  // namespace profiler

#define ZYR_PROFILE_CONCAT2(a, b) a##b
#define ZYR_PROFILE_CONCAT(a, b) ZYR_PROFILE_CONCAT2(a, b)
// Times the rest of the enclosing scope under the node `label` (a literal).
#define ZYR_PROFILE_SCOPE(label)                                                                                       \
    static profiler::Node ZYR_PROFILE_CONCAT(zyrProfileNode, __LINE__)(label);                                         \
    profiler::ScopedTimer ZYR_PROFILE_CONCAT(zyrProfileTimer, __LINE__)(ZYR_PROFILE_CONCAT(zyrProfileNode, __LINE__))
