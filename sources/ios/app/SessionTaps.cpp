#include "SessionTaps.h"

#include "QorAppDelegate.h"
#include "app/App.h"
#include "app/InputEvent.h"
#include "core/Log.h"
#include "gameplay/camera/Camera.h"
#include "gameplay/map/Map.h"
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

namespace
{
const char* gestureName(Session::Gesture::Kind kind)
{
    switch (kind)
    {
    case Session::Gesture::kTapCell:
        return "tapcell";
    case Session::Gesture::kDoubleTapCell:
        return "doubletapcell";
    case Session::Gesture::kDragCell:
        return "dragcell";
    case Session::Gesture::kDrag:
        return "drag";
    case Session::Gesture::kWheel:
        return "wheel";
    }
    return "?";
}

std::string describe(const Session::Gesture& gesture)
{
    return std::string("the ") + gestureName(gesture.kind) + " at frame " + std::to_string(gesture.frame);
}

bool isCellGesture(Session::Gesture::Kind kind)
{
    return kind == Session::Gesture::kTapCell || kind == Session::Gesture::kDoubleTapCell ||
           kind == Session::Gesture::kDragCell;
}

using TouchPtr = std::shared_ptr<uikit::Touch>;

void began(const TouchPtr& touch)
{
    if (zyr_ios::ZyrView* view = zyr_ios::ZyrView::get())
        view->touchesBegan({touch.get()}, {touch.get()});
}

void moved(const TouchPtr& touch, const uikit::Point& to)
{
    touch->previousLocation = touch->location;
    touch->location = to;
    if (zyr_ios::ZyrView* view = zyr_ios::ZyrView::get())
        view->touchesMoved({touch.get()}, {touch.get()});
}

void ended(const TouchPtr& touch)
{
    touch->previousLocation = touch->location;
    if (zyr_ios::ZyrView* view = zyr_ios::ZyrView::get())
        view->touchesEnded({touch.get()}, {touch.get()});
}

void tapNow(const uikit::Point& at)
{
    auto touch = std::make_shared<uikit::Touch>(uikit::Touch{at, at});
    began(touch);
    ended(touch);
}
}  // namespace

void SessionTaps::scheduleGestures(QorAppDelegate& delegate, uikit::Application& application,
                                   const std::vector<Session::Gesture>& gestures)
{
    mGestures = gestures;
    mGesturesPlayed.assign(gestures.size(), false);
    for (size_t i = 0; i < mGestures.size(); ++i)
        delegate.scheduleAtFrame(mGestures[i].frame,
                                 [this, &delegate, &application, i] { playGesture(delegate, application, i); });
}

void SessionTaps::playGesture(QorAppDelegate& delegate, uikit::Application& application, size_t index)
{
    const Session::Gesture& g = mGestures[index];
    mGesturesPlayed[index] = true;
    const std::string what = describe(g);
    const float toPoints = app::getInitParams().touchScale * application.screen().scale;
    std::string failure;
    if (!zyr_ios::ZyrView::get())
        failure = " found no engine view";
    else if (!(toPoints > 0))
        failure = " has no touch scale";
    else if (isCellGesture(g.kind) && !camera::isInited())
        failure = " found no map";
    if (!failure.empty())
    {
        mFailures.push_back(what + failure);
        ZYR_LOG_WARNING("qor: %s\n", mFailures.back().c_str());
        return;
    }
    // A point of the gesture in the view's points.
    auto point = [&](const float* p) {
        Vec2 screen(p[0] * toPoints, p[1] * toPoints);
        if (isCellGesture(g.kind))
            screen = camera::sceneToScreen(map::cellToPos(Vec2(p[0], p[1])));
        return uikit::Point{screen.x / toPoints, screen.y / toPoints};
    };
    const uikit::Point from = point(g.from);
    if (g.kind == Session::Gesture::kWheel)
        ZYR_LOG_INFO("qor: frame %llu: wheel of %.2f\n", static_cast<unsigned long long>(g.frame), double(g.from[1]));
    else
        ZYR_LOG_INFO("qor: frame %llu: %s at (%.1f, %.1f)\n", static_cast<unsigned long long>(g.frame),
                     gestureName(g.kind), double(from.x), double(from.y));
    ++mLanded;
    switch (g.kind)
    {
    case Session::Gesture::kTapCell:
        tapNow(from);
        break;
    case Session::Gesture::kDoubleTapCell:
        tapNow(from);
        delegate.scheduleAtFrame(g.frame + 1, [from] { tapNow(from); });
        break;
    case Session::Gesture::kDragCell:
    case Session::Gesture::kDrag:
    {
        const uikit::Point to = point(g.to);
        auto touch = std::make_shared<uikit::Touch>(uikit::Touch{from, from});
        began(touch);
        for (uint32_t k = 1; k <= g.steps; ++k)
        {
            const float t = float(k) / float(g.steps);
            const uikit::Point at{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
            delegate.scheduleAtFrame(g.frame + k, [touch, at] { moved(touch, at); });
        }
        delegate.scheduleAtFrame(g.frame + g.steps + 1, [touch] { ended(touch); });
        break;
    }
    case Session::Gesture::kWheel:
    {
        // The view has no wheel of its own: the record goes to the engine
        // as a platform with a mouse sends it, unscaled.
        InputEvent wheel;
        wheel.type = InputEvent::itWheel;
        const uikit::Screen& screen = application.screen();
        wheel.wheelPosition = Vec2(screen.width * screen.scale * 0.5f, screen.height * screen.scale * 0.5f);
        wheel.wheelDelta = Vec2(0.0f, g.from[1]);
        app::onTouches(wheel);
        break;
    }
    }
}

namespace
{
void sendKey(InputEvent::Type type, int32_t code)
{
    InputEvent record;
    record.type = type;
    InputKeys keys;
    keys.keyCode = code;
    app::onTouches(record, keys);
}

std::string describeKey(const Session::Key& key)
{
    return "the key F" + std::to_string(key.code - kKeyF1 + 1) + " at frame " + std::to_string(key.frame);
}
}  // namespace

void SessionTaps::scheduleKeys(QorAppDelegate& delegate, const std::vector<Session::Key>& keys)
{
    mKeys = keys;
    mKeysPlayed.assign(keys.size(), false);
    for (size_t i = 0; i < mKeys.size(); ++i)
        delegate.scheduleAtFrame(mKeys[i].frame, [this, &delegate, i] {
            const Session::Key key = mKeys[i];
            mKeysPlayed[i] = true;
            ZYR_LOG_INFO("qor: frame %llu: key F%d\n", static_cast<unsigned long long>(key.frame),
                         int(key.code - kKeyF1 + 1));
            ++mLanded;
            sendKey(InputEvent::itKeyDown, key.code);
            delegate.scheduleAtFrame(key.frame + 1, [code = key.code] { sendKey(InputEvent::itKeyUp, code); });
        });
}

std::vector<std::string> SessionTaps::failures(bool unplayedToo) const
{
    std::vector<std::string> out = mFailures;
    if (!unplayedToo)
        return out;
    for (size_t i = 0; i < mKeys.size(); ++i)
        if (!mKeysPlayed[i])
            out.push_back(describeKey(mKeys[i]) + " never came (the run ended first)");
    for (size_t i = 0; i < mGestures.size(); ++i)
        if (!mGesturesPlayed[i])
            out.push_back(describe(mGestures[i]) + " never came (the run ended first)");
    for (size_t i = 0; i < mTaps.size(); ++i)
        if (!mPlayed[i])
            out.push_back("the tap on '" + mTaps[i].target + "' at frame " + std::to_string(mTaps[i].frame) +
                          " never came (the run ended first)");
    return out;
}
}  // namespace qor
