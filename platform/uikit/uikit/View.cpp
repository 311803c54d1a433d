/*
 * Keeps the view tree as plain pointers in both directions: a parent lists its children and each
 * child points back. Adding, removing and destroying a view update both sides, so neither keeps a
 * pointer to a destroyed view. Window coordinates are converted by walking up the same links.
 */
#include "uikit/View.h"

#include <algorithm>

namespace uikit
{
View::~View()
{
    removeFromSuperview();
    for (View* child : mSubviews)
        child->mSuperview = nullptr;
}

void View::addSubview(View* view)
{
    if (!view || view == this)
        return;
    // Leaving the old parent first keeps the view in one list; adding it again to the same parent
    // moves it to the front.
    view->removeFromSuperview();
    view->mSuperview = this;
    mSubviews.push_back(view);
}

void View::removeFromSuperview()
{
    if (!mSuperview)
        return;
    auto& siblings = mSuperview->mSubviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    mSuperview = nullptr;
}

void View::bringSubviewToFront(View* view)
{
    auto it = std::find(mSubviews.begin(), mSubviews.end(), view);
    if (it == mSubviews.end())
        return;
    mSubviews.erase(it);
    mSubviews.push_back(view);
}

Point View::convertPointFromWindow(const Point& point) const
{
    Point p = point;
    // The root's own origin is not subtracted: window point (50, 50) becomes (40, 30) in a child
    // placed at (10, 20) in the root.
    for (const View* v = this; v && v->mSuperview; v = v->mSuperview)
    {
        p.x -= v->mFrame.origin.x;
        p.y -= v->mFrame.origin.y;
    }
    return p;
}

Rect View::convertRectFromWindow(const Rect& rect) const
{
    return {convertPointFromWindow(rect.origin), rect.size};
}

void ActivityIndicatorView::setCenter(Point centre)
{
    // The large style is 37 points square, the others 20.
    const float side = mStyle == ActivityIndicatorStyle::whiteLarge ? 37.0f : 20.0f;
    setFrame(Rect::make(centre.x - side / 2, centre.y - side / 2, side, side));
}

Point ActivityIndicatorView::center() const
{
    return {frame().origin.x + frame().size.width / 2, frame().origin.y + frame().size.height / 2};
}

void ViewController::presentViewController(const std::string& kind, void* object, bool animated)
{
    if (mPresented)
        return;  // the platform refuses a second modal presentation
    mPresentedStore = std::make_unique<Presented>(Presented{kind, object, animated});
    mPresented = true;
}

void ViewController::dismissViewController(bool)
{
    // Counts each call, even when nothing was presented.
    ++mDismissCount;
    mPresented = false;
    mPresentedStore.reset();
}
}  // namespace uikit
