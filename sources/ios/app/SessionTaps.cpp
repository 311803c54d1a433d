#include "SessionTaps.h"

#include "QorAppDelegate.h"
#include "app/App.h"
#include "core/Log.h"
#include "ios/app/ZyrView.h"
#include "math/Rect.h"
#include "ui/elems/UIElement.h"
#include "uikit/Application.h"

#include <cstring>
#include <memory>

namespace qor
{
UIElement* findElementByName(UIElement* root, const char* name)
{
    if (!root || !name || !*name || root->isRemoved())
        return nullptr;
    if (strcmp(root->getCharName(), name) == 0)
        return root;
    for (UIElement* child = root->getFirstChild(); child; child = child->getNext())
        if (UIElement* found = findElementByName(child, name))
            return found;
    return nullptr;
}

void SessionTaps::schedule(QorAppDelegate& delegate, uikit::Application& application,
                          const std::vector<Session::Tap>& taps)
{
    mTaps = taps;
    mPlayed.assign(taps.size(), false);
    for (size_t i = 0; i < mTaps.size(); ++i)
        delegate.scheduleAtFrame(mTaps[i].frame,
                                 [this, &delegate, &application, i] { play(delegate, application, i); });
}

void SessionTaps::play(QorAppDelegate& delegate, uikit::Application& application, size_t index)
{
    const Session::Tap& tap = mTaps[index];
    mPlayed[index] = true;
    const std::string what = "the tap on '" + tap.target + "' at frame " + std::to_string(tap.frame);
    zyr_ios::ZyrView* view = zyr_ios::ZyrView::get();
    UIElement* element = findElementByName(UIElement::getRoot(), tap.target.c_str());
    if (!view || !element)
    {
        mFailures.push_back(what + (view ? " found no such element" : " found no engine view"));
        ZYR_LOG_WARNING("qor: %s\n", mFailures.back().c_str());
        return;
    }
    // Design units of the touch rectangle to the view's points: the engine
    // takes touches in pixels and scales them by the touch scale.
    Vec2 inflate;
    const Rect area = element->getInputRect(inflate);
    const float toPoints = app::getInitParams().touchScale * application.screen().scale;
    if (!(toPoints > 0))
    {
        mFailures.push_back(what + " has no touch scale");
        return;
    }
    const uikit::Point at{(area.pos.x + area.size.x / 2) / toPoints, (area.pos.y + area.size.y / 2) / toPoints};
    ZYR_LOG_INFO("qor: frame %llu: tap on '%s' at (%.1f, %.1f)\n", static_cast<unsigned long long>(tap.frame),
                 tap.target.c_str(), double(at.x), double(at.y));
    auto touch = std::make_shared<uikit::Touch>(uikit::Touch{at, at});
    view->touchesBegan({touch.get()}, {touch.get()});
    ++mLanded;
    // The finger lifts on the next frame, on the view of that moment.
    delegate.scheduleAtFrame(tap.frame + 1, [touch] {
        if (zyr_ios::ZyrView* current = zyr_ios::ZyrView::get())
            current->touchesEnded({touch.get()}, {touch.get()});
    });
}

std::vector<std::string> SessionTaps::failures() const
{
    std::vector<std::string> out = mFailures;
    for (size_t i = 0; i < mTaps.size(); ++i)
        if (!mPlayed[i])
            out.push_back("the tap on '" + mTaps[i].target + "' at frame " + std::to_string(mTaps[i].frame) +
                          " never came (the run ended first)");
    return out;
}
}  // namespace qor
