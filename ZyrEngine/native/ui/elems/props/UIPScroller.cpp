/*
 * Scrolls items by moving a container child inside the element. setup has to run first, because it
 * creates the container that adding, scrolling and input depend on, and flush then sizes that
 * container to its items, which sets the scroll range. Drags, wheel steps, inertia and percent
 * requests all end in setScrollPosition, which clamps the request, moves the container and sends
 * the change and overshoot events. A listener may remove the element during such a send, so the
 * owner is checked again afterwards. handleInput leaves its last step in the velocity, and update
 * goes on applying it while no drag is active.
 */
#include "ui/elems/props/UIPScroller.h"

#include "app/InputEvent.h"
#include "core/Assert.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/UIPUserData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Changes smaller than this are no move.
constexpr float kScrollEpsilon = 0.001f;
// A touch continues the drag when its previous place is this close (squared).
constexpr float kSameTouchSq = 1.0f;
// Layers a "_container" covers when its parent says nothing.
constexpr int64_t kDefaultScrollAreaRange = 20;

float lengthSq(const Vec2& v)
{
    return v.x * v.x + v.y * v.y;
}

// Content that fits the viewport cannot scroll, so its position is 0. Otherwise the end of the
// range is the hidden length: content 300 in a viewport of 100 turns a request of 250 into 200.
float clampAxis(float request, float content, float viewport)
{
    if (content <= viewport)
        return 0;
    return std::min(std::max(request, 0.0f), content - viewport);
}
}  // namespace

// The limits are tested before the cast, because converting a float outside the integer's range is
// undefined behaviour.
int32_t UIPScroller::truncated(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

long UIPScroller::packPair(int32_t x, int32_t y)
{
    // The mask keeps the sign bits of a negative y out of x's half: 3 and -2 give 0x0003FFFE. Only
    // the low 16 bits of each number survive.
    const uint32_t bits = (uint32_t(x) << 16) | (uint32_t(y) & 0xFFFFu);
    return long(int32_t(bits));
}

UIPScroller::~UIPScroller()
{
    mClipPass.remove();
}

// --- set-up and items ---

void UIPScroller::setup(int32_t scrollType, int32_t layerRange)
{
    UIElement* owner = getOwner();
    if (!ZYR_CHECK(owner))
        return;
    owner->setForceHandleInput(true);
    // As an unsigned number a negative type becomes very large, so one comparison rejects both
    // ends.
    if (uint32_t(scrollType) < uint32_t(numScrollTypes))
        mScrollType = scrollType;
    else
        ZYR_REPORT("scrollType < numScrollTypes");
    mLayerRange = layerRange;
    refreshClipPass();
    // A repeated set-up keeps the existing container and the items in it.
    if (!mContainer)
    {
        mContainer = UIElement::create("_container", owner->inScreenSpace());
        owner->addChild(mContainer);
    }
}

void UIPScroller::add(UIElement* e)
{
    // An item already in the container is reported and linked again.
    ZYR_CHECK(e && mContainer && e->getParent() != mContainer);
    if (!e || !mContainer)
        return;
    mContainer->addChild(e);
}

void UIPScroller::remove(UIElement* e)
{
    if (!ZYR_CHECK(e && mContainer && e->getParent() == mContainer))
        return;
    mContainer->removeChild(e);
}

void UIPScroller::removeAll(bool destroy)
{
    if (mContainer)
        mContainer->removeChildren(destroy);
}

UIElement* UIPScroller::getFirstChild() const
{
    return mContainer ? mContainer->getFirstChild() : nullptr;
}

void UIPScroller::setNeedClipRect(bool need)
{
    const uint8_t value = need ? 1 : 0;
    if (value == mNeedClipRect)
        return;
    mNeedClipRect = value;
    refreshClipPass();
}

// The position, size, scale and layer slots all come through here so that the pass follows the
// element. With clipping switched off the call drops the pass instead.
void UIPScroller::refreshClipPass()
{
    UIElement* owner = getOwner();
    if (!owner)
        return;
    if (mNeedClipRect)
        mClipPass.refresh(*owner, mLayerRange);
    else
        mClipPass.remove();
}

bool UIPScroller::send(unsigned event, long parameter)
{
    UIElement::notifyPropEvent(getOwner(), uiptScroller, event, parameter);
    return getOwner() != nullptr;
}

// --- scrolling ---

void UIPScroller::setScrollPosition(const Vec2& position)
{
    if (!ZYR_CHECK(mContainer))
        return;
    UIElement* owner = getOwner();
    if (!owner)
        return;
    const Vec2& content = mContainer->getSize();
    const Vec2& viewport = owner->getSize();
    const float x = clampAxis(position.x, content.x, viewport.x);
    const float y = clampAxis(position.y, content.y, viewport.y);

    // The container moves against the scroll position: scrolled by 40, it sits at -40. A one-axis
    // scroller keeps the container's coordinate on the other axis.
    const Vec2 current = mContainer->getPosition();
    Vec2 placed;
    switch (mScrollType)
    {
    case stHorz:
        placed = Vec2(-x, current.y);
        break;
    case stVert:
        placed = Vec2(current.x, -y);
        break;
    default:
        placed = Vec2(-x, -y);
        break;
    }

    if (std::fabs(x - mScrollPosition.x) >= kScrollEpsilon || std::fabs(y - mScrollPosition.y) >= kScrollEpsilon)
    {
        // Stored before the send, since the percent in the event is worked out from this member.
        mScrollPosition = Vec2(x, y);
        mContainer->setPosition(placed, true);
        if (!send(evScrollChanged, getScrollPercent()))
            return;
    }

    // What the clamp cut off, with its sign: in a range of 200, a request of 250 leaves 50 and a
    // request of -30 leaves -30. This is sent even when the position itself did not move, as when
    // dragging on at the end.
    const float ox = position.x - x;
    const float oy = position.y - y;
    switch (mScrollType)
    {
    case stHorz:
        if (std::fabs(ox) >= kScrollEpsilon)
            send(evOvershoot, truncated(ox));
        break;
    case stVert:
        if (std::fabs(oy) >= kScrollEpsilon)
            send(evOvershoot, truncated(oy));
        break;
    default:
        if (std::fabs(ox) >= kScrollEpsilon || std::fabs(oy) >= kScrollEpsilon)
            send(evOvershoot, packPair(truncated(ox), truncated(oy)));
        break;
    }
}

void UIPScroller::scrollBy(const Vec2& delta)
{
    setScrollPosition(mScrollPosition + delta);
}

int32_t UIPScroller::getScrollPercent() const
{
    UIElement* owner = getOwner();
    if (!mContainer || !owner || mScrollType == stBoth)
        return 0;
    const bool vertical = mScrollType == stVert;
    const float range =
        vertical ? mContainer->getSize().y - owner->getSize().y : mContainer->getSize().x - owner->getSize().x;
    if (range <= 0)
        return 0;
    const float position = vertical ? mScrollPosition.y : mScrollPosition.x;
    // The factor slightly above 100 lifts a quotient that rounding left just under a whole percent
    // before it is truncated. Position 50 in a range of 200 gives 25.00025, hence 25.
    return std::min(std::max(truncated(position / range * 100.001f), 0), 100);
}

void UIPScroller::setScrollPercent(int32_t percent)
{
    UIElement* owner = getOwner();
    if (!mContainer || !owner)
        return;
    // Percents outside 0 to 100 are limited to the ends. With content 500 in a viewport of 300, 25
    // percent asks for position 50; an stBoth scroller ignores the call.
    const float f = std::min(std::max(float(percent) * 0.01f, 0.0f), 1.0f);
    if (mScrollType == stVert)
    {
        const float range = mContainer->getSize().y - owner->getSize().y;
        if (range > 0)
            setScrollPosition(Vec2(0, f * range));
    }
    else if (mScrollType == stHorz)
    {
        const float range = mContainer->getSize().x - owner->getSize().x;
        if (range > 0)
            setScrollPosition(Vec2(f * range, 0));
    }
}

void UIPScroller::flush()
{
    if (!ZYR_CHECK(mContainer))
        return;
    setScrollPosition(Vec2());
    // Fetched only after the scroll, whose listeners may have removed the element.
    UIElement* owner = getOwner();
    if (!owner)
        return;
    mVelocity = Vec2();
    // Both start at zero, so without items the content has no length along the scroll axis and
    // cannot scroll.
    Vec2 low;
    Vec2 high;
    for (const UIElement* item = mContainer->getFirstChild(); item; item = item->getNext())
    {
        const Vec2 lt = item->getPositionLT();
        const Vec2 far = lt + item->getSize();
        low = Vec2(std::min(low.x, lt.x), std::min(low.y, lt.y));
        high = Vec2(std::max(high.x, far.x), std::max(high.y, far.y));
    }
    Vec2 content = high + low * 2;
    if (mScrollType == stVert)
        content.x = owner->getSize().x;
    else if (mScrollType == stHorz)
        content.y = owner->getSize().y;
    // Needed besides the scroll to the start, which leaves the container alone if the position was
    // already 0 and never resets the other axis of a one-axis scroller.
    mContainer->setPosition(Vec2(), true);
    mContainer->setSize(content);
}

void UIPScroller::flushAndArrange(const Vec2& spacing, bool reverse)
{
    if (!ZYR_CHECK(mContainer))
        return;
    UIElement* owner = getOwner();
    if (!owner)
        return;
    ZYR_CHECK(mScrollType != stBoth && "I don't know how to rearrange items in area! Will use stHorz.");
    const bool vertical = mScrollType == stVert;
    const Vec2 size = owner->getSize();
    Vec2 cursor = vertical ? Vec2(size.x / 2, 0) : Vec2(0, size.y / 2);
    // Half the spacing goes after each item and half before each one but the first. With spacing
    // 10, a first item 40 high starts at 0, the cursor moves to 45, and the second item starts at
    // 50.
    const Vec2 halfStep = vertical ? Vec2(0, spacing.y / 2) : Vec2(spacing.x / 2, 0);
    bool first = true;
    for (UIElement* item = reverse ? mContainer->getLastChild() : mContainer->getFirstChild(); item;
         item = reverse ? item->getPrev() : item->getNext())
    {
        if (!first)
            cursor += halfStep;
        first = false;
        if (vertical)
            item->setAnchor(uiaCenter, uiaBegin);
        else
            item->setAnchor(uiaBegin, uiaCenter);
        item->setPosition(cursor, true);
        const Vec2 length = vertical ? Vec2(0, item->getSize().y) : Vec2(item->getSize().x, 0);
        cursor += halfStep + length;
    }
    flush();
}

// --- clip of other elements ---

bool UIPScroller::clipToScrollArea(const UIElement* element, Rect& rect)
{
    if (!ZYR_CHECK(element))
        return false;
    const int64_t a = element->getGlobalLayer();
    for (const UIElement* c = element->getParent(); c; c = c->getParent())
    {
        const UIElement* area = c->getParent();
        if (!area || strcmp(c->getCharName(), "_container") != 0)
            continue;
        // The scroller's own range comes first, then the user data value with negatives taken as
        // 0, then the default.
        int64_t covered = kDefaultScrollAreaRange;
        if (UIProp* scroller = area->getProp(uiptScroller))
            covered = static_cast<UIPScroller*>(scroller)->getLayerRange();
        else if (UIProp* data = area->getProp(uiptUserData))
            covered = std::max<int64_t>(static_cast<UIPUserData*>(data)->getValue(), 0);
        const int64_t b = c->getGlobalLayer();
        // Both ends count: a container on layer 10 covering 20 accepts layers 10 to 30. An element
        // outside them is tried against the next area further out.
        if (a < b || a > b + covered)
            continue;
        const Vec2 lo = area->getGlobalPositionLT();
        const Vec2 hi = lo + area->getSize();
        const auto limit = [&lo, &hi](const Vec2& p) {
            return Vec2(std::min(std::max(p.x, lo.x), hi.x), std::min(std::max(p.y, lo.y), hi.y));
        };
        // Clamping both corners cuts the rectangle: x 80 with width 50 in a viewport from 0 to 100
        // keeps width 20. One wholly outside shrinks to zero size, and the result is still true.
        const Vec2 lt = limit(rect.pos);
        const Vec2 far = limit(rect.pos + rect.size);
        rect = Rect(lt.x, lt.y, far.x - lt.x, far.y - lt.y);
        return true;
    }
    return false;
}

// --- prop slots ---

void UIPScroller::onPositionChanged(const Vec2&)
{
    refreshClipPass();
}

void UIPScroller::onSizeChanged(const Vec2&)
{
    refreshClipPass();
}

void UIPScroller::onScaleChanged(const Vec2&)
{
    refreshClipPass();
}

void UIPScroller::onLayerChanged(int32_t)
{
    refreshClipPass();
}

void UIPScroller::onVisibilityChanged(bool visible)
{
    if (visible)
    {
        if (!mClipPass.isHeld())
            refreshClipPass();
        return;
    }
    mClipPass.remove();
    // Hiding ends the drag without evDragEnded, whereas disabling sends it.
    mDragging = 0;
}

void UIPScroller::onDisabledChanged(bool disabled)
{
    if (disabled && mDragging)
    {
        mDragging = 0;
        send(evDragEnded, 0);
    }
}

void UIPScroller::onColorAdjusted(float hue, float saturation, float brightness)
{
    if (mContainer)
        mContainer->adjustColor(hue, saturation, brightness, true);
}

// A script can reach the container among the owner's children and remove
// or move it: it is then no longer this scroller's, and the next set-up
// makes a new one.
void UIPScroller::onChildRemoved(UIElement* child)
{
    if (child == mContainer)
        mContainer = nullptr;
}

void UIPScroller::release()
{
    mClipPass.remove();
    if (mContainer && !mContainer->isRemoved())
        mContainer->remove();
    mContainer = nullptr;
    mDragging = 0;
}

// --- input ---

Rect UIPScroller::touchRect() const
{
    UIElement* owner = getOwner();
    const Vec2& lt = owner->getGlobalPositionLT();
    const Vec2& size = owner->getSize();
    Rect rect(lt.x, lt.y, size.x, size.y);
    rect.inflate(mAdditionalSpace.x, mAdditionalSpace.y);
    return rect;
}

bool UIPScroller::handleInput(const InputEvent& event)
{
    if (event.count <= 0 && event.type >= InputEvent::itBegan && event.type <= InputEvent::itEnded)
        return false;
    if (!mContainer || !getOwner())
        return false;
    // The limit keeps the loops inside the event's touch arrays.
    const int32_t count = std::min(event.count, InputEvent::kMaxTouches);
    const Rect rect = touchRect();
    switch (event.type)
    {
    case InputEvent::itBegan:
        if (mDragging)
            return false;
        for (int32_t i = 0; i < count; ++i)
        {
            if (!rect.contains(event.positions[i]))
                continue;
            // Set before the send, so a listener already sees the scroller as touched.
            mDragging = 1;
            mLastTouch = event.positions[i];
            send(evDragBegan, 0);
            return true;
        }
        return false;
    case InputEvent::itMoved:
        if (!mDragging)
            return false;
        for (int32_t i = 0; i < count; ++i)
        {
            // Touches are matched by place: the one whose previous position lies within one unit
            // of the last known position carries the drag on, even outside the touch rectangle.
            if (lengthSq(event.previousPositions[i] - mLastTouch) >= kSameTouchSq)
                continue;
            // Old minus new, so the content follows the finger: a touch going from y 100 to y 90
            // scrolls 10 further.
            mVelocity = mLastTouch - event.positions[i];
            mLastTouch = event.positions[i];
            scrollBy(mVelocity);
            return true;
        }
        // No touch matched, so the drag is dropped without evDragEnded and the event is left
        // unhandled.
        mDragging = 0;
        return false;
    case InputEvent::itEnded:
        if (!mDragging)
            return false;
        for (int32_t i = 0; i < count; ++i)
        {
            // An ending touch may match by either its previous or its current position.
            if (lengthSq(event.previousPositions[i] - mLastTouch) >= kSameTouchSq &&
                lengthSq(event.positions[i] - mLastTouch) >= kSameTouchSq)
                continue;
            mLastTouch = event.positions[i];
            mDragging = 0;
            send(evDragEnded, 0);
            return true;
        }
        mDragging = 0;
        return false;
    case InputEvent::itWheel:
    {
        if (mDragging || !rect.contains(event.wheelPosition))
            return false;
        Vec2 delta = event.wheelDelta;
        // Lets a plain vertical wheel scroll a horizontal list.
        if (mScrollType == stHorz && delta.x == 0)
            delta.x = delta.y;
        // Keeping the step as velocity makes the wheel run on with inertia too.
        mVelocity = delta;
        scrollBy(delta);
        return true;
    }
    default:
        return false;
    }
}

void UIPScroller::update(float)
{
    if (mDragging || lengthSq(mVelocity) < kInertiaStopSq)
        return;
    scrollBy(mVelocity);
    // The member is read again after the scroll, so a forceStop made by a listener holds. A
    // velocity of 10 goes on as 9.5, then 9.025, and stops after 45 steps, once its length is
    // below 1.
    mVelocity = mVelocity * kInertiaDecay;
}
