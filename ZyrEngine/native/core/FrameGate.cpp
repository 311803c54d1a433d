#include "core/FrameGate.h"

#include "core/Assert.h"

#include <condition_variable>
#include <mutex>

namespace frame_gate
{
namespace
{
struct Gate
{
    std::mutex lock;                  // guards the three fields below
    std::condition_variable changed;  // the gate opened, closed or a worker left
    bool enabled = false;
    bool open = true;
    uint32_t inside = 0;
};

// Never destroyed: a worker that was given up may still wait in it while
// the program exits.
Gate& gate()
{
    static Gate* instance = new Gate;
    return *instance;
}

// How often a waiting worker looks at its abandon flag, which nobody
// announces.
constexpr std::chrono::milliseconds kAbandonPoll{1};
}  // namespace

void setEnabled(bool enabled)
{
    Gate& g = gate();
    {
        std::lock_guard<std::mutex> guard(g.lock);
        g.enabled = enabled;
        g.open = !enabled;
    }
    g.changed.notify_all();
}

bool isEnabled()
{
    Gate& g = gate();
    std::lock_guard<std::mutex> guard(g.lock);
    return g.enabled;
}

void open()
{
    Gate& g = gate();
    {
        std::lock_guard<std::mutex> guard(g.lock);
        g.open = true;
    }
    g.changed.notify_all();
}

bool close(std::chrono::steady_clock::time_point deadline)
{
    Gate& g = gate();
    std::unique_lock<std::mutex> guard(g.lock);
    if (!g.enabled)
        return true;
    g.open = false;
    return g.changed.wait_until(guard, deadline, [&g] { return g.inside == 0; });
}

bool enter(const std::atomic<bool>* abandon)
{
    Gate& g = gate();
    std::unique_lock<std::mutex> guard(g.lock);
    while (g.enabled && !g.open)
    {
        if (abandon && abandon->load())
            return false;
        if (abandon)
            g.changed.wait_for(guard, kAbandonPoll);
        else
            g.changed.wait(guard);
    }
    ++g.inside;
    return true;
}

void leave()
{
    Gate& g = gate();
    {
        std::lock_guard<std::mutex> guard(g.lock);
        if (ZYR_CHECK_MSG(g.inside > 0, "a worker leaves the frame gate it never entered"))
            --g.inside;
    }
    g.changed.notify_all();
}

uint32_t countInside()
{
    Gate& g = gate();
    std::lock_guard<std::mutex> guard(g.lock);
    return g.inside;
}
}  // namespace frame_gate
