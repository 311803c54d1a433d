#pragma once

#include "Session.h"

#include <cstdint>
#include <string>
#include <vector>

class UIElement;

namespace uikit
{
class Application;
}

namespace qor
{
class QorAppDelegate;

// The first element named `name` under `root`, depth first in child order;
// removed elements and their subtrees are passed over. Null when none.
UIElement* findElementByName(UIElement* root, const char* name);

// Plays a session's taps on the application's turns: at its frame a tap
// finds its element by name in the UI tree and touches the centre of its
// touch rectangle through the engine view, as a finger would (the touch
// begins on that frame and ends on the next).
class SessionTaps
{
public:
    // Frames are the delegate's: counted from 1 at the engine's first frame.
    void schedule(QorAppDelegate& delegate, uikit::Application& application, const std::vector<Session::Tap>& taps);

    // One line per tap that found no element or no engine view, or whose
    // frame never came.
    std::vector<std::string> failures() const;
    uint32_t tapsLanded() const { return mLanded; }

private:
    void play(QorAppDelegate& delegate, uikit::Application& application, size_t index);

    std::vector<Session::Tap> mTaps;
    std::vector<bool> mPlayed;
    std::vector<std::string> mFailures;
    uint32_t mLanded = 0;
};
}  // namespace qor
