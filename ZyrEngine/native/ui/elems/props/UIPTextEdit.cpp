/*
 * Runs one edit of an element's text through the platform's native field. A touch in handleInput
 * leads to startEdit, which moves the UI root, opens the field over the element and hides the
 * element's own text. The platform then calls back into onTextChanged and onEditFinished, which
 * store the result, show it through the text prop and send the prop events. mInEdit links these
 * steps: it is set once the field is open, the callbacks are refused without it, and closeField
 * uses it to undo an unfinished edit.
 */
#include "ui/elems/props/UIPTextEdit.h"

#include "ui/elems/props/UIPScroller.h"

#include "app/InputEvent.h"
#include "core/Assert.h"
#include "core/PlatformCallbacks.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/UIPScroller.h"
#include "ui/elems/props/UIPText.h"

#include <algorithm>

namespace
{
UIPText* textPropOf(UIElement* owner)
{
    return owner ? static_cast<UIPText*>(owner->getProp(uiptText)) : nullptr;
}

bool hasShift(const Vec2& shift)
{
    return shift.x != 0 || shift.y != 0;
}
}  // namespace

UIPTextEdit::UIPTextEdit(UIElement* owner) : UIProp(owner, true) {}

UIPTextEdit::~UIPTextEdit()
{
    closeField();
}

// Type 2 with capitalise and the platform flag gives 2 plus bits 48 and 56; bits 40 to 47 stay 0.
// The cast through uint32_t keeps a negative type from spreading into the flag bytes.
uint64_t UIPTextEdit::packOptions(int32_t keyboardType, bool alignedRight, bool capitalize, bool platformFlag)
{
    // Keyboard kind in the low 32 bits, then one byte each: the alignment
    // flag, constrain to the rectangle (never), capitalise, the platform flag.
    return uint64_t(uint32_t(keyboardType)) | (uint64_t(alignedRight ? 1 : 0) << 32) |
           (uint64_t(capitalize ? 1 : 0) << 48) | (uint64_t(platformFlag ? 1 : 0) << 56);
}

// A keyboard type out of range is reported and the former one kept, so startEdit still refuses a
// prop that never got a valid one. The other settings are stored even without a text prop.
void UIPTextEdit::setup(int32_t keyboardType, int32_t maxLength, const char* text, const char* holder,
                        const Vec2& correctOffset, bool allowEmpty, bool platformFlag)
{
    UIElement* owner = getOwner();
    UIPText* textProp = textPropOf(owner);
    if (ZYR_CHECK_TEXT(keyboardType >= 0 && keyboardType < numKeyboardTypes, "keyboardType < numKeyboardTypes"))
        mKeyboardType = keyboardType;
    ZYR_CHECK_TEXT(textProp, "mOwner->hasProp<UIPText>()");
    mText.clear();
    mHolder.clear();
    if (text)
        mText = text;
    if (holder)
        mHolder = holder;
    mMaxLength = maxLength;
    mCorrectOffset = correctOffset;
    mAllowEmpty = allowEmpty ? 1 : 0;
    mPlatformFlag = platformFlag ? 1 : 0;
    if (!textProp)
        return;
    // Read before the placeholder colour is set below, so that typed text later gets its own
    // colour back.
    mTextColour = textProp->getFontColor();
    if (mText.c_str()[0])
        textProp->change(mText.c_str());
    else if (mHolder.c_str()[0])
    {
        textProp->setFontColor(kPlaceholderColour);
        textProp->change(mHolder.c_str());
    }
}

void UIPTextEdit::setText(const char* text)
{
    if (text)
        mText = text;
}

void UIPTextEdit::setHolder(const char* holder)
{
    if (holder)
        mHolder = holder;
}

// startEdit passes 1 and the end of the edit -1; mRootShift has to stay the same in between for
// the root to return to its place.
void UIPTextEdit::shiftRoot(float sign)
{
    UIElement* root = UIElement::getRoot();
    if (root && !root->isRemoved() && hasShift(mRootShift))
        root->setPosition(root->getPosition() + mRootShift * sign, true);
}

bool UIPTextEdit::startEdit()
{
    UIElement* owner = getOwner();
    UIPText* textProp = textPropOf(owner);
    const bool typeValid =
        ZYR_CHECK_TEXT(mKeyboardType >= 0 && mKeyboardType < numKeyboardTypes, "mKeyboardType < numKeyboardTypes");
    const bool idle = ZYR_CHECK(!mInEdit);
    const bool shown =
        ZYR_CHECK_TEXT(owner && owner->isVisible() && !owner->isHidden(), "mOwner->isVisible() && !mOwner->isHidden()");
    const bool hasText = ZYR_CHECK_TEXT(textProp, "mOwner->hasProp<UIPText>()");
    if (!typeValid || !idle || !shown || !hasText)
        return false;

    shiftRoot(1);
    // Read after the root has moved, so the field lands where the element now is. The casts below
    // cut toward zero: 13.7 gives 13 and -79.8 gives -79.
    const Vec2 lt = owner->getGlobalPositionLT();
    const Vec2 size = owner->getSize();
    const uint64_t options =
        packOptions(mKeyboardType, textProp->getAlignment() == 3, mCapitalize != 0, mPlatformFlag != 0);
    if (!platform::addTextField(float(int32_t(lt.x + mCorrectOffset.x)), float(int32_t(lt.y + mCorrectOffset.y)),
                                float(int32_t(size.x)), float(int32_t(size.y)), textProp->getFontName(),
                                float(textProp->getFontSize()), mMaxLength, mText.c_str(), mHolder.c_str(), mTextColour,
                                this, options))
        return false;  // the root stays shifted, as the field never opened

    textProp->setTextVisible(false);
    mInEdit = 1;
    UIElement::notifyPropEvent(owner, kType, teBegan, 0);
    return true;
}

void UIPTextEdit::onTextChanged(const char* text)
{
    if (!ZYR_CHECK(mInEdit))
        return;
    UIPText* textProp = textPropOf(getOwner());
    if ((text && *text) || mAllowEmpty)
    {
        // The prop is given mText rather than the argument, so it shows what was stored, after any
        // cut to the string's capacity.
        mText = text ? text : "";
        if (textProp)
        {
            textProp->setFontColor(mTextColour);
            textProp->change(mText.c_str());
        }
    }
    else
    {
        mText.clear();
        if (textProp)
        {
            textProp->setFontColor(kPlaceholderColour);
            if (mHolder.c_str()[0])
                textProp->change(mHolder.c_str());
        }
    }
    if (textProp)
        textProp->setTextVisible(true);
}

void UIPTextEdit::onEditFinished(const char* text, bool finishAction)
{
    if (!ZYR_CHECK(mInEdit))
        return;
    shiftRoot(-1);
    // Needs mInEdit still set, since onTextChanged refuses without it. The flag is cleared before
    // the events go out, so a handler that removes the element finds no field to close.
    onTextChanged(text);
    mInEdit = 0;
    UIElement* owner = getOwner();
    if (!owner)
        return;
    // The handler gets the address of mText's own buffer and must copy a text it wants to keep.
    UIElement::notifyPropEvent(owner, kType, teFinished, reinterpret_cast<long>(mText.c_str()));
    // A handler may have removed the element.
    if (getOwner() && finishAction)
        UIElement::notifyPropEvent(getOwner(), kType, teFinishAction, 0);
}

bool UIPTextEdit::handleInput(const InputEvent& event)
{
    UIElement* owner = getOwner();
    if (!owner || mInEdit || event.type != InputEvent::itBegan)
        return false;
    // An edit inside a scrolled list takes only the touches on its visible part.
    Rect rect(owner->getGlobalPositionLT().x, owner->getGlobalPositionLT().y, owner->getSize().x, owner->getSize().y);
    UIPScroller::clipToScrollArea(owner, rect);
    const int32_t count = std::clamp(event.count, 0, InputEvent::kMaxTouches);
    for (int32_t i = 0; i < count; ++i)
    {
        const Vec2& p = event.positions[i];
        // The left and top edges count as inside, the right and bottom ones do not. The first
        // touch inside decides: if startEdit refuses, later touches are not tried.
        if (p.x >= rect.pos.x && p.x < rect.pos.x + rect.size.x && p.y >= rect.pos.y && p.y < rect.pos.y + rect.size.y)
            return startEdit();
    }
    return false;
}

void UIPTextEdit::closeField()
{
    if (!mInEdit)
        return;
    platform::removeTextField();
    mInEdit = 0;
    // The UI would otherwise stay moved for good.
    shiftRoot(-1);
}

void UIPTextEdit::release()
{
    closeField();
}
