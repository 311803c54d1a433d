/*
 * Fits an element to the screen or its parent whenever the screen changes size. The constructor
 * registers for the resize event, onEvent hands it to apply, and apply sets the size for the
 * stored fill method and finishes with the callback.
 */
#include "ui/elems/props/UIPScreenResizable.h"

#include "core/EventIds.h"
#include "graphics/render/Render.h"
#include "ui/elems/UIElement.h"

namespace
{
Vec2 screenSize()
{
    Render* render = Render::get();
    return render ? render->getScreenSize() : Vec2();
}
}  // namespace

UIPScreenResizable::UIPScreenResizable(UIElement* owner) : UIProp(owner, false)
{
    event::regListener(EVENT_SCREEN_RESIZED, this);
}

UIPScreenResizable::~UIPScreenResizable()
{
    // Covers a prop destroyed without release, which would otherwise stay registered as a dead
    // listener.
    event::unregListener(EVENT_SCREEN_RESIZED, this);
    mCallback = nullptr;
}

void UIPScreenResizable::release()
{
    event::unregListener(EVENT_SCREEN_RESIZED, this);
}

void UIPScreenResizable::onEvent(unsigned char id, void*)
{
    if (id == EVENT_SCREEN_RESIZED && getOwner())
        apply();
}

void UIPScreenResizable::setFillMethod(int32_t method, bool applyNow)
{
    mFillMethod = method;
    if (applyNow)
        apply();
}

void UIPScreenResizable::apply()
{
    UIElement* owner = getOwner();
    if (!owner)
        return;
    const Vec2 own = owner->getSize();
    const Vec2 screen = screenSize();
    switch (mFillMethod)
    {
    case fmScreen:
        owner->setSize(screen);
        break;
    case fmScreenWidth:
        owner->setSize(Vec2(screen.x, own.y));
        break;
    case fmScreenHeight:
        owner->setSize(Vec2(own.x, screen.y));
        break;
    // Both axes take one factor, which keeps the proportions: 200 x 100 on a screen 1000 wide is
    // scaled by 5 to 1000 x 500.
    case fmScaleToScreenWidth:
        // Without a width there is no factor to scale by.
        if (own.x > 0)
            owner->setSize(own * (screen.x / own.x));
        break;
    case fmParent:
        if (owner->getParent())
            owner->setSize(owner->getParent()->getSize());
        break;
    default:
        break;
    }
    // The resize may have taken the element away through its listeners.
    if (mCallback && getOwner())
        mCallback(getOwner());
}
