#pragma once

#include "common/SimpleArray.h"
#include "common/SimpleString.h"
#include "core/Assert.h"
#include "lua/ScriptLife.h"
#include "math/Rect.h"
#include "math/Vec2.h"
#include "ui/elems/props/UIProp.h"

#include <cstdint>
#include <functional>
#include <memory>

class Sprite;
struct InputEvent;

// Alignment codes pick the reference point in the parent's box, anchor codes
// the point of the element placed there: 0 left/top, 1 centre, 2 right/bottom.
// With alignment 2 a growing position moves away from the right/bottom edge.
enum UIAlign : uint8_t
{
    uiaBegin = 0,
    uiaCenter = 1,
    uiaEnd = 2,
};
constexpr uint8_t numAlignesH = 3;
constexpr uint8_t numAlignesV = 3;
constexpr uint8_t numAnchorsH = 3;
constexpr uint8_t numAnchorsV = 3;

// A node of the UI tree under the root "screen": a named rectangle with a
// layer, visibility, alpha, a colour adjustment, a disabled flag and the props
// that draw it or make it react. Siblings are kept in ascending layer order,
// equal layers in the order they were linked. An element is never deleted
// during an operation: remove() marks it, renames it "<name>__deleted" and
// queues it (and its props) for the per-frame flush, so pointers to a removed
// element stay valid until the next frame. Main thread only.
class UIElement : public luaZyr::ScriptLife
{
public:
    static constexpr uint32_t kNameSize = 64;
    static constexpr uint32_t kPathSize = 256;
    static constexpr uint32_t kMaxListeners = 2;

    using Name = SimpleString<kNameSize>;
    using Path = SimpleString<kPathSize>;
    // (prop kind, prop event, parameter); true when handled.
    using PropEventCallback = std::function<bool(unsigned kind, unsigned event, long parameter)>;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual bool onButtonClicked(UIElement* source, const char* path) = 0;
        virtual bool onCustomPropEvent(UIElement* source, const char* path, int kind, int event, long parameter) = 0;
        // The element that holds this listener is being removed.
        virtual void onElementRemoved(UIElement* element) = 0;
    };

    // --- module life ---
    // Creates the root "screen" (screen space, layer 0, size 0 until the
    // first screen-resize event) and installs the per-frame deletion flush.
    static void init();
    // Removes the whole tree and deletes everything queued.
    static void shutdown();
    static UIElement* getRoot();
    // Deletes the queued props, then the queued elements.
    static void flushDeferred();

    // --- creation and tree ---
    static UIElement* create(const char* name, bool inScreenSpace);
    // Created, given the layer and linked under parent when it is not null.
    static UIElement* create(const char* name, UIElement* parent, int32_t layer, bool inScreenSpace);

    void addChild(UIElement* child);
    // The child stays alive and may be linked again.
    void removeChild(UIElement* child);
    void removeChildren(bool destroy);
    // Removes the element and its subtree; deleted by the next flush.
    void remove();

    UIElement* getParent() const { return mParent; }
    UIElement* getFirstChild() const { return mFirstChild; }
    UIElement* getLastChild() const { return mLastChild; }
    UIElement* getNext() const { return mNext; }
    UIElement* getPrev() const { return mPrev; }
    // First child with exactly this name; null for a null or empty name.
    UIElement* getChild(const char* name) const;
    // Child names joined by ".": "a.b.c" is the grandchild c of child a's child b.
    UIElement* getChildByPath(const char* path) const;

    const Name& getName() const { return mName; }
    const char* getCharName() const { return mName.c_str(); }
    // Appends the dotted path from the root, or from below stopAt.
    void getPath(Path& out, UIElement* stopAt) const;

    // At most two; a listener already present is refused.
    bool addListener(Listener* listener);
    void removeListener(Listener* listener);
    uint32_t getNumListeners() const { return mListeners.size(); }

    void setTag(int32_t tag)
    {
        checkAlive();
        mTag = tag;
    }
    int32_t getTag() const { return mTag; }
    void setPropEventCallback(PropEventCallback callback);
    const PropEventCallback& getPropEventCallback() const { return mPropEventCallback; }

    // --- props ---
    // The prop of type T, created on first use as the head of the prop list.
    template <class T>
    T* getOrCreateProp()
    {
        static_assert(T::kType >= 0 && T::kType < uiptNumSlots, "a prop type id names one of the element's slots");
        checkAlive();
        if (UIProp* existing = mTypeProps[T::kType])
            return static_cast<T*>(existing);
        T* prop = new T(this);
        attachProp(prop, T::kType);
        return prop;
    }
    bool hasProp(int32_t type) const;
    UIProp* getProp(int32_t type) const;
    UIProp* getFirstProp() const { return mProps; }
    UIProp* getMaskProp() const { return getProp(uiptMask); }
    bool hasPropsThatCanHandleInput() const { return mHasPropsThatCanHandleInput != 0; }

    // --- state, passed to the props and (as stated) to the children ---
    void setVisible(bool visible);
    void setHidden(bool set, uint8_t bits);
    void setAlpha(float alpha, bool recursive);
    void setAlphaRate(float rate, bool recursive);
    void setDisabled(bool disabled, bool recursive);
    bool adjustColor(float hue, float saturation, float brightness, bool recursive);
    bool setHue(float value, bool recursive);
    bool setSaturation(float value, bool recursive);
    bool setBrightness(float value, bool recursive);
    void setLayer(int32_t layer);
    void setMaskElement(UIElement* mask, bool recursive);

    bool isVisible() const { return mVisible != 0; }
    bool isHidden() const { return mHideBits != 0; }
    uint8_t getHideBits() const { return mHideBits; }
    bool isDisabled() const { return mDisabled != 0; }
    bool inScreenSpace() const { return mInScreenSpace != 0; }
    float getAlpha() const { return mAlpha; }
    float getAlphaRate() const { return mAlphaRate; }
    bool isColorAdjusted() const { return mColorAdjusted != 0; }
    float getHue() const { return mHue; }
    float getSaturation() const { return mSaturation; }
    float getBrightness() const { return mBrightness; }
    int32_t getLayer() const { return mLayer; }
    // The sum of the layers of the element and all its ancestors.
    int32_t getGlobalLayer() const;
    UIElement* getMaskElement() const { return mMaskElement; }
    // The sprite this element's mask prop masks with; empty without one.
    std::shared_ptr<Sprite> getMaskPropSprite() const;
    bool isRemoved() const { return mAlreadyRemoved != 0; }

    // --- geometry ---
    const Vec2& getSize() const { return mSize; }
    const Vec2& getPosition() const { return mPosition; }
    const Vec2& getGlobalPositionLT() const { return mGlobalLT; }
    Vec2 getGlobalPositionCenter() const { return mGlobalLT + mSize / 2; }
    // The local top-left (position less the own anchor offset) plus the offset
    // of the requested anchor point; alignment is not applied.
    Vec2 getPositionByAnchor(uint8_t anchorH, uint8_t anchorV) const;
    Vec2 getPositionLT() const { return getPositionByAnchor(0, 0); }
    Vec2 getPositionCenter() const { return getPositionByAnchor(1, 1); }
    // The requested anchor point in screen terms, alignment applied.
    Vec2 getGlobalPositionByAnchor(uint8_t anchorH, uint8_t anchorV) const;
    // updateChildren false keeps the children where they are on screen.
    void setPosition(const Vec2& position, bool updateChildren);
    // Moves the element so that its global top-left becomes target.
    void setGlobalPosition(const Vec2& target, bool updateChildren);
    // Codes above 2 are reported and still stored.
    void setAlign(uint8_t alignH, uint8_t alignV);
    void setAnchor(uint8_t anchorH, uint8_t anchorV);
    uint8_t getAlignH() const { return mAlignH; }
    uint8_t getAlignV() const { return mAlignV; }
    uint8_t getAnchorH() const { return mAnchorH; }
    uint8_t getAnchorV() const { return mAnchorV; }
    void setSize(const Vec2& size);
    // Resizes and scales the children's sizes and positions by the same
    // factor; keepCenter keeps the element's centre in place.
    void setScaledSize(const Vec2& size, bool keepCenter);
    // Places the element again, as after a move: its layout prop may place
    // it and arrange its children.
    void refreshLayout();
    // Kept for scripts; sizes are never derived from the children here.
    void adjustSizeToFit();
    // The scale of the input rectangle of an element outside screen space.
    void setInputScale(const Vec2& scale, bool recursive);
    const Vec2& getInputScale() const { return mInputScale; }
    // The touch rectangle in screen coordinates, grown by inflate on each
    // side; for a scene element inflate comes back scaled by the input scale.
    Rect getInputRect(Vec2& inflate) const;

    // Updates the children (each may remove itself), then the props; only
    // while visible, not hidden and not disabled.
    void update(float dt);

    // --- input ---
    // Offers the event to the subtree's elements that have input props,
    // topmost accumulated layer first; true when a prop took it. Elements
    // with the force flag still hear an event taken above them.
    bool processInput(const InputEvent& event);
    // Hands a prop's event to the source's callback, then to the listeners
    // of the source and each ancestor in turn; true once one takes it.
    static bool notifyPropEvent(UIElement* source, unsigned kind, unsigned event, long parameter);
    void setForceHandleInput(bool force)
    {
        checkAlive();
        mForceHandleInput = force ? 1 : 0;
    }
    bool isForceHandleInput() const { return mForceHandleInput != 0; }
    // The element hears events while another element holds the capture.
    void setIgnoreCaptureInputElement(bool ignore)
    {
        checkAlive();
        mIgnoreCapture = ignore ? 1 : 0;
    }
    bool isIgnoreCaptureInputElement() const { return mIgnoreCapture != 0; }

    // Null clears the capture; an element without input props is reported
    // and still captured.
    static void captureInputForElem(UIElement* elem);
    static UIElement* getCapturedInputElem();
    // Clears the capture only when elem holds it.
    static void resetCapturedInputFromElem(UIElement* elem);

protected:
    UIElement(const char* name, bool inScreenSpace);
    // Only the deferred flush deletes elements.
    virtual ~UIElement();

private:
    UIElement(const UIElement&) = delete;
    UIElement& operator=(const UIElement&) = delete;

    // Reports use of a removed element; the operation goes on.
    void checkAlive() const { ZYR_CHECK(!mAlreadyRemoved); }
    void attachProp(UIProp* prop, int32_t type);
    // Calls f on every prop, newest first; stops when a call removed the element.
    template <class F>
    void forEachProp(F&& f);
    template <class F>
    void forEachChild(F&& f);
    void linkChild(UIElement* child);
    void unlinkChild(UIElement* child);
    void propagateGlobalLayer(int32_t parentGlobalLayer);
    // Recomputes the cached global top-left, with the children when descend
    // is set.
    void updateGlobalPosition(bool descend);
    // The top-left relative to the parent's top-left, alignment and anchor applied.
    Vec2 placeInParent() const;
    // A move of the global top-left as a change of the position: turned
    // round on an axis aligned to the right or bottom edge.
    Vec2 mirrored(const Vec2& move) const;
    // Nothing, half or all of size per axis, by the anchor codes.
    static Vec2 anchorOffset(uint8_t anchorH, uint8_t anchorV, const Vec2& size);
    // Offers the event to the props; the capture rules decide who hears it.
    bool deliver(const InputEvent& event);
    bool arrangeByLayoutProp();
    bool changeHidden(bool set, uint8_t bits);

    UIElement* mParent = nullptr;
    UIElement* mFirstChild = nullptr;
    UIElement* mLastChild = nullptr;
    UIProp* mProps = nullptr;  // newest first
    UIProp* mTypeProps[uiptNumSlots] = {};
    Name mName;
    Vec2 mPosition;
    Vec2 mSize;
    Vec2 mGlobalLT;
    uint8_t mAlignH = 0;
    uint8_t mAlignV = 0;
    uint8_t mAnchorH = 0;
    uint8_t mAnchorV = 0;
    uint8_t mVisible = 1;
    uint8_t mHideBits = 0;  // hidden while any bit is set
    float mAlpha = 1.0f;
    float mAlphaRate = 1.0f;  // props receive alpha times rate
    int32_t mLayer = 0;
    uint8_t mDisabled = 0;
    uint8_t mInScreenSpace;
    uint8_t mForceHandleInput = 0;
    Vec2 mInputScale{1, 1};
    uint8_t mColorAdjusted = 0;  // new sprites take the colour only once set
    float mHue = 0.0f;
    float mSaturation = -1.0f;
    float mBrightness = 0.0f;
    int32_t mTag = 0;
    uint8_t mHasPropsThatCanHandleInput = 0;
    PropEventCallback mPropEventCallback;
    uint8_t mAlreadyRemoved = 0;
    uint8_t mIgnoreCapture = 0;
    UIElement* mNext = nullptr;
    UIElement* mPrev = nullptr;
    UIElement* mMaskElement = nullptr;
    SimpleArray<Listener*, kMaxListeners> mListeners;
};

template <class F>
inline void UIElement::forEachProp(F&& f)
{
    for (UIProp* prop = mProps; prop;)
    {
        UIProp* next = prop->getNext();
        f(prop);
        if (mAlreadyRemoved)
            return;
        prop = next;
    }
}

template <class F>
inline void UIElement::forEachChild(F&& f)
{
    // The next sibling is read first, so a child may leave during its call.
    for (UIElement* child = mFirstChild; child;)
    {
        UIElement* next = child->mNext;
        f(child);
        child = next;
    }
}
