/*
 * Keeps the tree of UI elements and passes each change of state to the element's props and, where
 * asked, down to its children. Children form a doubly linked list sorted by layer, and props form
 * a single chain with one lookup slot per type. Removal has two stages: remove() takes the
 * element, its props and its children out of use and queues them, and flushDeferred() deletes them
 * at a later update. Pointers held further up the call stack therefore stay valid until that
 * flush. Mask, layout and rich text work goes through a table of hooks set from outside.
 */
#include "ui/elems/UIElement.h"

#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Vary.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Render.h"
#include "ui/elems/UIInput.h"
#include "ui/elems/props/UIPropHooks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#define ARR_SZ(a) (sizeof(a) / sizeof((a)[0]))

namespace
{
UIElement* gRoot = nullptr;
// Removed objects waiting for the next flush; deleted props first.
std::vector<UIProp*> gDeferredProps;
// Filled by remove(), which queues children before their parent.
std::vector<UIElement*> gDeferredElems;
// Each hook may be null and is tested before it is called here.
UIPropHooks gPropHooks;

constexpr float kColorEpsilon = 0.001f;

// Adapts the flush to the update callback's signature; this is the regular point at which removed
// objects are freed.
void flushOnUpdate(float)
{
    UIElement::flushDeferred();
}

void onScreenResized(unsigned char, void*)
{
    // The event can come while there is no root or no renderer, and is then ignored.
    if (gRoot && Render::get())
        gRoot->setSize(Render::get()->getScreenSize());
}

// The difference must be below 0.001, so 0.5 and 0.5005 count as equal. adjustColor() compares
// with the last applied value, so small steps add up until one gets through.
bool near(float a, float b)
{
    return std::fabs(a - b) < kColorEpsilon;
}
}  // namespace

void ui_set_prop_hooks(const UIPropHooks& hooks)
{
    gPropHooks = hooks;
}

const UIPropHooks& ui_prop_hooks()
{
    return gPropHooks;
}

// --- module life ---

void UIElement::init()
{
    if (!ZYR_CHECK(gRoot == nullptr))
        return;
    ui_input_init();
    ui_install_prop_hooks();
    event::regCallback(EVENT_SCREEN_RESIZED, onScreenResized);
    gRoot = create("screen", nullptr, 0, true);
    vary::addUpdateCallback(flushOnUpdate, vary::kAppQueue);
}

void UIElement::shutdown()
{
    // The update callback goes before the tree does, so the queue that removing the root fills
    // must be flushed by hand below. The rich text callback is reset only after the elements are
    // gone.
    ui_input_shutdown();
    vary::removeUpdateCallback(flushOnUpdate);
    event::unregCallback(EVENT_SCREEN_RESIZED, onScreenResized);
    if (gRoot)
        gRoot->remove();
    gRoot = nullptr;
    flushDeferred();
    if (gPropHooks.resetRichTextImageCallback)
        gPropHooks.resetRichTextImageCallback();
}

UIElement* UIElement::getRoot()
{
    return gRoot;
}

void UIElement::flushDeferred()
{
    // Taken out first: a destructor never queues, but the lists stay
    // consistent if one ever does.
    std::vector<UIProp*> props;
    // Props go before elements. No prop is deleted twice, because remove() empties the element's
    // chain when it queues them.
    props.swap(gDeferredProps);
    for (UIProp* prop : props)
        delete prop;
    std::vector<UIElement*> elems;
    elems.swap(gDeferredElems);
    for (UIElement* elem : elems)
        delete elem;
}

// --- creation ---

UIElement::UIElement(const char* name, bool inScreenSpace)
    : mName(name ? name : ""), mInScreenSpace(inScreenSpace ? 1 : 0)
{
}

UIElement::~UIElement()
{
    // Props made on the element after its removal were never queued.
    for (UIProp* prop = mProps; prop;)
    {
        // The link is read first, since the prop is gone after the delete.
        UIProp* next = prop->getNext();
        prop->detach();
        delete prop;
        prop = next;
    }
}

UIElement* UIElement::create(const char* name, bool inScreenSpace)
{
    return new UIElement(name, inScreenSpace);
}

UIElement* UIElement::create(const char* name, UIElement* parent, int32_t layer, bool inScreenSpace)
{
    UIElement* elem = create(name, inScreenSpace);
    // Set before the element has a parent, so that addChild() links it once, at its final place.
    elem->setLayer(layer);
    if (parent)
        parent->addChild(elem);
    return elem;
}

// --- tree ---

void UIElement::linkChild(UIElement* child)
{
    // Searches from the end for the last sibling whose layer is not above the child's, so equal
    // layers keep the order of adding. With layers 0, 0, 5, a new 0 goes between the second 0 and
    // the 5. With no such sibling the child becomes the first.
    UIElement* after = mLastChild;
    while (after && after->mLayer > child->mLayer)
        after = after->mPrev;
    child->mParent = this;
    child->mPrev = after;
    child->mNext = after ? after->mNext : mFirstChild;
    if (child->mNext)
        child->mNext->mPrev = child;
    else
        mLastChild = child;
    if (after)
        after->mNext = child;
    else
        mFirstChild = child;
}

// Changes the links only. Positions, global layers and the props' notices are left to the caller,
// which lets setLayer() move a child without announcing a removal.
void UIElement::unlinkChild(UIElement* child)
{
    if (child->mParent != this)
    {
        ZYR_CHECK(!"Child element has a wrong parent!");
        return;
    }
    if (child->mPrev)
        child->mPrev->mNext = child->mNext;
    else
        mFirstChild = child->mNext;
    if (child->mNext)
        child->mNext->mPrev = child->mPrev;
    else
        mLastChild = child->mPrev;
    child->mPrev = nullptr;
    child->mNext = nullptr;
    child->mParent = nullptr;
}

void UIElement::addChild(UIElement* child)
{
    checkAlive();
    if (!ZYR_CHECK(child))
        return;
    // A dead element is deleted by the next flush: linking it, or linking
    // under it, would leave a pointer to freed memory in the tree.
    if (!ZYR_CHECK(!mAlreadyRemoved && !child->mAlreadyRemoved))
        return;
    if (child->mParent)
        child->mParent->removeChild(child);
    // Climbs from this element to the root and refuses a child that is this element or one of its
    // ancestors. Such a link would close a loop, and walks up the parents would not end.
    for (UIElement* parent = this; parent; parent = parent->mParent)
    {
        if (!ZYR_CHECK(parent != child))
            return;
    }
    linkChild(child);
    // These steps read the parent, so they follow the linking. The layout comes last, when the
    // child has its position, layer and hidden state.
    child->updateGlobalPosition(true);
    child->propagateGlobalLayer(getGlobalLayer());
    if (mHideBits)
        child->setHidden(true, mHideBits);
    arrangeByLayoutProp();
}

void UIElement::removeChild(UIElement* child)
{
    checkAlive();
    if (!ZYR_CHECK(child && child->mParent == this))
        return;
    unlinkChild(child);
    // The child has no parent now: its position is worked out anew and its global layer becomes
    // its own layer.
    child->updateGlobalPosition(true);
    child->propagateGlobalLayer(0);
    for (UIProp* prop = mProps; prop; prop = prop->getNext())
        prop->onChildRemoved(child);
}

void UIElement::removeChildren(bool destroy)
{
    checkAlive();
    // Takes the first child anew each time, because both branches unlink it from the list.
    while (UIElement* child = mFirstChild)
    {
        if (destroy)
            child->remove();
        else
            removeChild(child);
    }
}

void UIElement::remove()
{
    if (!ZYR_CHECK(!mAlreadyRemoved))
        return;
    resetCapturedInputFromElem(this);
    // The walk goes on through getNext() after detach(), so detach() must leave that link in
    // place.
    for (UIProp* prop = mProps; prop; prop = prop->getNext())
    {
        prop->detach();
        gDeferredProps.push_back(prop);
    }
    // Emptied before the children are removed: a child masked by this element then finds no mask
    // prop in the slot and does not call the hook with a queued one.
    mProps = nullptr;
    for (UIProp*& slot : mTypeProps)
        slot = nullptr;
    forEachChild([](UIElement* child) { child->remove(); });
    mFirstChild = nullptr;
    mLastChild = nullptr;
    if (mMaskElement)
    {
        UIProp* maskProp = mMaskElement->mTypeProps[uiptMask];
        if (maskProp && gPropHooks.removeMaskedElement)
            gPropHooks.removeMaskedElement(maskProp, this);
        mMaskElement = nullptr;
    }
    // Also tells the parent's props, through onChildRemoved(), while this element still has its
    // name.
    if (mParent)
        mParent->removeChild(this);
    // A listener may add or remove listeners from its notice.
    SimpleArray<Listener*, kMaxListeners> listeners = mListeners;
    mListeners.clear();
    for (uint32_t i = 0; i < listeners.size(); ++i)
        listeners[i]->onElementRemoved(this);
    // Cut silently at the capacity: the name only marks the dead object.
    char deleted[kNameSize];
    const int written = snprintf(deleted, sizeof(deleted), "%s__deleted", mName.c_str());
    // snprintf returns the length it wanted to write, which can exceed the buffer, so it is held
    // at the capacity less the terminator. A negative result gives an empty name.
    const size_t length = written < 0 ? 0 : std::min(size_t(written), sizeof(deleted) - 1);
    mName.set(deleted, uint32_t(length));
    gDeferredElems.push_back(this);
    // Set last, because the children removed above call removeChild() on this element, and that
    // begins with checkAlive().
    mAlreadyRemoved = 1;
}

// Looks at direct children only. Among equal names the first in layer order wins, and an empty
// name finds nothing.
UIElement* UIElement::getChild(const char* name) const
{
    checkAlive();
    if (!name || !*name)
        return nullptr;
    for (UIElement* child = mFirstChild; child; child = child->mNext)
    {
        if (strcmp(child->mName.c_str(), name) == 0)
            return child;
    }
    return nullptr;
}

UIElement* UIElement::getChildByPath(const char* path) const
{
    checkAlive();
    if (!path)
        return nullptr;
    // For "a.b.c" the loop copies "a" and then "b" into the buffer, stepping to that child each
    // time, and the part after the last dot goes straight to getChild(). A missing child or an
    // empty part, as in "a..b", ends the search with null.
    const UIElement* elem = this;
    size_t parsePos = 0;
    char elemName[kNameSize];
    while (elem)
    {
        const char* dot = strchr(path + parsePos, '.');
        if (!dot)
            return elem->getChild(path + parsePos);
        const size_t dotPos = size_t(dot - path);
        // clang-format off
        if (!ZYR_CHECK(dotPos-parsePos < ARR_SZ(elemName)))
            // clang-format on
            return nullptr;
        memcpy(elemName, path + parsePos, dotPos - parsePos);
        elemName[dotPos - parsePos] = 0;
        elem = elem->getChild(elemName);
        parsePos = dotPos + 1;
    }
    return nullptr;
}

// Recurses to the top first, so names come out from the outermost inwards. For "ok" in "menu"
// under "screen" it gives "screen.menu.ok", or "menu.ok" when stopAt is the screen. Text already
// in out is kept and joined with a dot.
void UIElement::getPath(Path& out, UIElement* stopAt) const
{
    checkAlive();
    if (mParent && mParent != stopAt)
        mParent->getPath(out, stopAt);
    if (!out.empty())
        out += ".";
    out += mName.c_str();
}

// Null, a listener already present and a full list are each refused with false.
bool UIElement::addListener(Listener* listener)
{
    checkAlive();
    if (!ZYR_CHECK(listener))
        return false;
    const int32_t index = mListeners.find(listener);
    if (!ZYR_CHECK(index < 0))
        return false;
    if (!ZYR_CHECK(mListeners.canAdd()))
        return false;
    mListeners.pushBack(listener);
    return true;
}

void UIElement::removeListener(Listener* listener)
{
    checkAlive();
    // A listener that is not found is no error. One that removes itself from its
    // onElementRemoved() notice lands here with the list already cleared.
    const int32_t index = mListeners.find(listener);
    if (index >= 0)
        mListeners.removeAt(uint32_t(index), false);
}

void UIElement::setPropEventCallback(PropEventCallback callback)
{
    checkAlive();
    mPropEventCallback = std::move(callback);
}

// --- props ---

void UIElement::attachProp(UIProp* prop, int32_t type)
{
    // New props go to the head, so the chain runs from newest to oldest. The type indexes the
    // slots unchecked and must be within 0 to uiptNumSlots - 1.
    prop->setNext(mProps);
    mProps = prop;
    mTypeProps[type] = prop;
    if (prop->handlesInput())
        mHasPropsThatCanHandleInput = 1;
}

bool UIElement::hasProp(int32_t type) const
{
    return getProp(type) != nullptr;
}

UIProp* UIElement::getProp(int32_t type) const
{
    checkAlive();
    if (!ZYR_CHECK(type >= 0 && type < uiptNumSlots))
        return nullptr;
    return mTypeProps[type];
}

std::shared_ptr<Sprite> UIElement::getMaskPropSprite() const
{
    UIProp* mask = mTypeProps[uiptMask];
    if (!mask || !gPropHooks.maskSprite)
        return {};
    return gPropHooks.maskSprite(mask);
}

// False when there is no layout prop or no hook, else the hook's own answer.
bool UIElement::arrangeByLayoutProp()
{
    UIProp* layout = mTypeProps[uiptLayout];
    return layout && gPropHooks.arrangeChildren && gPropHooks.arrangeChildren(layout);
}

// --- state ---

void UIElement::setVisible(bool visible)
{
    checkAlive();
    if (visible == isVisible())
        return;
    // Props hear only of a change in what is really shown: switching the visibility of a hidden
    // element changes the flag and tells them nothing.
    const bool wasShown = isVisible() && !isHidden();
    mVisible = visible ? 1 : 0;
    const bool shown = isVisible() && !isHidden();
    if (shown != wasShown)
        forEachProp([shown](UIProp* prop) { prop->onVisibilityChanged(shown); });
    forEachChild([visible](UIElement* child) { child->setVisible(visible); });
}

// Each bit is a separate reason to hide. When one reason is added to another the call returns
// true, so that setHidden() goes on to the children, but the props are not told because isHidden()
// did not flip.
bool UIElement::changeHidden(bool set, uint8_t bits)
{
    if (set ? (mHideBits & bits) != 0 : (mHideBits & bits) == 0)
        return false;
    const bool wasHidden = isHidden();
    if (set)
        mHideBits |= bits;
    else
        mHideBits &= uint8_t(~bits);
    if (isHidden() != wasHidden)
    {
        const bool shown = isVisible() && !isHidden();
        forEachProp([shown](UIProp* prop) { prop->onVisibilityChanged(shown); });
    }
    return true;
}

void UIElement::setHidden(bool set, uint8_t bits)
{
    checkAlive();
    if (!changeHidden(set, bits))
        return;
    forEachChild([set, bits](UIElement* child) { child->setHidden(set, bits); });
}

void UIElement::setAlpha(float alpha, bool recursive)
{
    checkAlive();
    if (alpha == mAlpha)
        return;
    mAlpha = alpha;
    // Props get the product: an alpha of 0.5 at a rate of 0.5 arrives as 0.25. Children are given
    // the plain alpha and multiply it by their own rate.
    const float value = mAlpha * mAlphaRate;
    forEachProp([value](UIProp* prop) { prop->onAlphaChanged(value); });
    if (recursive)
        forEachChild([alpha](UIElement* child) { child->setAlpha(alpha, true); });
}

void UIElement::setAlphaRate(float rate, bool recursive)
{
    checkAlive();
    if (rate == mAlphaRate)
        return;
    mAlphaRate = rate;
    const float value = mAlpha * mAlphaRate;
    forEachProp([value](UIProp* prop) { prop->onAlphaChanged(value); });
    if (recursive)
        forEachChild([rate](UIElement* child) { child->setAlphaRate(rate, true); });
}

void UIElement::setDisabled(bool disabled, bool recursive)
{
    checkAlive();
    if (disabled == isDisabled())
        return;
    mDisabled = disabled ? 1 : 0;
    forEachProp([disabled](UIProp* prop) { prop->onDisabledChanged(disabled); });
    if (recursive)
        forEachChild([disabled](UIElement* child) { child->setDisabled(disabled, true); });
}

bool UIElement::adjustColor(float hue, float saturation, float brightness, bool recursive)
{
    checkAlive();
    if (near(hue, mHue) && near(saturation, mSaturation) && near(brightness, mBrightness))
        return true;
    mColorAdjusted = 1;
    mHue = hue;
    mSaturation = saturation;
    mBrightness = brightness;
    forEachProp([=](UIProp* prop) { prop->onColorAdjusted(hue, saturation, brightness); });
    if (recursive)
        forEachChild([=](UIElement* child) { child->adjustColor(hue, saturation, brightness, true); });
    return true;
}

bool UIElement::setHue(float value, bool recursive)
{
    // Called without recursion, since that would copy all three values to the children. Each child
    // takes the new hue and keeps its own saturation and brightness.
    adjustColor(value, mSaturation, mBrightness, false);
    if (recursive)
        forEachChild([value](UIElement* child) { child->setHue(value, true); });
    return true;
}

bool UIElement::setSaturation(float value, bool recursive)
{
    adjustColor(mHue, value, mBrightness, false);
    if (recursive)
        forEachChild([value](UIElement* child) { child->setSaturation(value, true); });
    return true;
}

bool UIElement::setBrightness(float value, bool recursive)
{
    adjustColor(mHue, mSaturation, value, false);
    if (recursive)
        forEachChild([value](UIElement* child) { child->setBrightness(value, true); });
    return true;
}

namespace
{
// A script may give any int as a layer: a sum past the int range is held at
// its ends, at each element from the root down.
int32_t heldLayer(int32_t parentLayer, int32_t layer)
{
    // Added in 64 bits, then clamped. Under a parent at 2147483647 a layer of 10 stays at
    // 2147483647, and a child of that element with layer -10 gets 2147483637.
    return int32_t(std::clamp<int64_t>(int64_t(parentLayer) + layer, INT32_MIN, INT32_MAX));
}
}  // namespace

int32_t UIElement::getGlobalLayer() const
{
    // Recurses to the root first, so the clamping happens in the same order as in
    // propagateGlobalLayer() and both give the same number.
    return mParent ? heldLayer(mParent->getGlobalLayer(), mLayer) : mLayer;
}

void UIElement::setLayer(int32_t layer)
{
    checkAlive();
    if (layer == mLayer)
        return;
    if (UIElement* parent = mParent)
    {
        // The layer changes while the element is out of the list, so that linkChild() puts it in
        // its new place and the list stays sorted.
        parent->unlinkChild(this);
        mLayer = layer;
        parent->linkChild(this);
    }
    else
    {
        mLayer = layer;
    }
    propagateGlobalLayer(mParent ? mParent->getGlobalLayer() : 0);
}

void UIElement::propagateGlobalLayer(int32_t parentGlobalLayer)
{
    const int32_t globalLayer = heldLayer(parentGlobalLayer, mLayer);
    forEachProp([globalLayer](UIProp* prop) { prop->onLayerChanged(globalLayer); });
    forEachChild([globalLayer](UIElement* child) { child->propagateGlobalLayer(globalLayer); });
}

void UIElement::setMaskElement(UIElement* mask, bool recursive)
{
    checkAlive();
    if (mask != mMaskElement)
    {
        // The old mask's prop forgets this element before the new one learns of it. Setting the
        // same mask again skips the whole block, so an element is not registered twice.
        UIProp* oldMaskProp = mMaskElement ? mMaskElement->mTypeProps[uiptMask] : nullptr;
        if (oldMaskProp && gPropHooks.removeMaskedElement)
            gPropHooks.removeMaskedElement(oldMaskProp, this);
        // Empty when the mask is null or has no mask prop; the props are told in either case.
        const std::shared_ptr<Sprite> sprite = mask ? mask->getMaskPropSprite() : std::shared_ptr<Sprite>();
        forEachProp([&sprite](UIProp* prop) { prop->onMaskChanged(sprite); });
        mMaskElement = mask;
        UIProp* newMaskProp = mask ? mask->mTypeProps[uiptMask] : nullptr;
        if (newMaskProp && gPropHooks.addMaskedElement)
            gPropHooks.addMaskedElement(newMaskProp, this);
    }
    // Children are visited even when this element already had the mask, since theirs may differ.
    if (recursive)
        forEachChild([mask](UIElement* child) { child->setMaskElement(mask, true); });
}

// --- update ---

void UIElement::update(float dt)
{
    checkAlive();
    // Stops the whole subtree: neither the children nor this element's own props are updated.
    if (!isVisible() || isHidden() || isDisabled())
        return;
    for (UIElement* child = mFirstChild; child;)
    {
        // A removed sibling is out of the list; its links no longer lead on.
        if (child->mAlreadyRemoved)
            break;
        // Read before the child's update, since a child that removes itself there loses its links.
        // If the next sibling is removed instead, the check above ends the loop, and the siblings
        // after it wait for the next update. The pointer can still be read because deletion waits
        // for the flush.
        UIElement* next = child->mNext;
        child->update(dt);
        child = next;
    }
    // An element's own props are updated after those of its children.
    forEachProp([dt](UIProp* prop) { prop->update(dt); });
}
