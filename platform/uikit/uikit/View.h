#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Views, touches, windows and view controllers of the headless UI. A view
// keeps its subviews in order (last is frontmost); touches are plain records
// that tests and the main job inject into a view.
namespace uikit
{
struct Point
{
    float x = 0;
    float y = 0;
    bool operator==(const Point&) const = default;
};

struct Size
{
    float width = 0;
    float height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect
{
    Point origin;
    Size size;
    bool operator==(const Rect&) const = default;
    static Rect make(float x, float y, float w, float h) { return {{x, y}, {w, h}}; }
};

// One finger: where it is and where it was, in the coordinates of the view
// it is delivered to (points).
struct Touch
{
    Point location;
    Point previousLocation;
};

// The touches of one event, in the set's enumeration order.
using TouchSet = std::vector<const Touch*>;

struct Color
{
    float red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const Color&) const = default;
    static Color white(float alpha = 1.0f) { return {1, 1, 1, alpha}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
};

class View
{
public:
    explicit View(const Rect& frame = {}) : mFrame(frame) {}
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    const Rect& frame() const { return mFrame; }
    void setFrame(const Rect& frame) { mFrame = frame; }
    Rect bounds() const { return {{0, 0}, mFrame.size}; }

    // Subviews are not owned; a view leaves its old parent when added.
    void addSubview(View* view);
    void removeFromSuperview();
    void bringSubviewToFront(View* view);
    View* superview() const { return mSuperview; }
    const std::vector<View*>& subviews() const { return mSubviews; }

    // The frame converted from the window's coordinates into this view's:
    // the window's origin is the root view's.
    Rect convertRectFromWindow(const Rect& rect) const;
    Point convertPointFromWindow(const Point& point) const;

    void setUserInteractionEnabled(bool on) { mUserInteraction = on; }
    bool isUserInteractionEnabled() const { return mUserInteraction; }
    void setMultipleTouchEnabled(bool on) { mMultipleTouch = on; }
    bool isMultipleTouchEnabled() const { return mMultipleTouch; }
    void setExclusiveTouch(bool on) { mExclusiveTouch = on; }
    bool isExclusiveTouch() const { return mExclusiveTouch; }
    void setContentScaleFactor(float scale) { mContentScale = scale; }
    float contentScaleFactor() const { return mContentScale; }
    void setOpaque(bool on) { mOpaque = on; }
    bool isOpaque() const { return mOpaque; }
    void setBackgroundColor(const Color& color) { mBackground = color; }
    const Color& backgroundColor() const { return mBackground; }

    // The responder chain's touch messages; the base does nothing.
    virtual void touchesBegan(const TouchSet&, const TouchSet& /*allTouches*/) {}
    virtual void touchesMoved(const TouchSet&, const TouchSet&) {}
    virtual void touchesEnded(const TouchSet&, const TouchSet&) {}
    virtual void touchesCancelled(const TouchSet&, const TouchSet&) {}

private:
    Rect mFrame;
    View* mSuperview = nullptr;
    std::vector<View*> mSubviews;
    bool mUserInteraction = true;
    bool mMultipleTouch = false;
    bool mExclusiveTouch = false;
    bool mOpaque = true;
    float mContentScale = 1.0f;
    Color mBackground = Color::clear();
};

// A view controller: its view, and the controller it presents modally.
class ViewController
{
public:
    virtual ~ViewController() = default;

    void setView(View* view) { mView = view; }
    View* view() const { return mView; }

    // Presenting replaces nothing: a controller presents at most one other.
    // The presented object is named by what it shows ("alert", "mail", ...)
    // and kept as an opaque pointer that the presenter does not own.
    struct Presented
    {
        std::string kind;
        void* object = nullptr;
        bool animated = false;
    };
    void presentViewController(const std::string& kind, void* object, bool animated);
    void dismissViewController(bool animated);
    const Presented* presented() const { return mPresented ? &*mPresentedStore : nullptr; }
    // How many times something was dismissed; tests read it.
    uint32_t dismissCount() const { return mDismissCount; }

private:
    View* mView = nullptr;
    bool mPresented = false;
    std::unique_ptr<Presented> mPresentedStore;
    uint32_t mDismissCount = 0;
};

// An image view: the bundle image of that name, or none.
class ImageView : public View
{
public:
    using View::View;
    std::string imageName;  // empty: no image
};

enum class ActivityIndicatorStyle
{
    whiteLarge,
    white,
    gray,
};

class ActivityIndicatorView : public View
{
public:
    explicit ActivityIndicatorView(ActivityIndicatorStyle style) : mStyle(style) {}
    ActivityIndicatorStyle style() const { return mStyle; }
    // Places the view so that its centre is at the point.
    void setCenter(Point centre);
    Point center() const;
    void startAnimating() { mAnimating = true; }
    bool isAnimating() const { return mAnimating; }

private:
    ActivityIndicatorStyle mStyle;
    bool mAnimating = false;
};

class Label : public View
{
public:
    using View::View;
    std::string text;
    std::string fontName;
    float fontSize = 17.0f;
    Color textColor = Color::black();
};

class Window : public View
{
public:
    using View::View;
    void setRootViewController(ViewController* controller) { mRoot = controller; }
    ViewController* rootViewController() const { return mRoot; }
    void makeKeyAndVisible() { mKeyAndVisible = true; }
    bool isKeyAndVisible() const { return mKeyAndVisible; }

private:
    ViewController* mRoot = nullptr;
    bool mKeyAndVisible = false;
};
}  // namespace uikit
