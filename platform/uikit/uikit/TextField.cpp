/*
 * Runs text entry without a screen: typed text goes past the delegate before it changes a field,
 * and one global pointer says which field has the focus, so moving the focus first asks the old
 * field to resign. Lengths and ranges are UTF-16 units counted over UTF-8 bytes. Keyboard
 * observers and recorded animations are file globals too, shared by the whole process until
 * removed or cleared.
 */
#include "uikit/TextField.h"

#include <algorithm>
#include <map>

namespace uikit
{
namespace
{
TextField* gFirstResponder = nullptr;
std::map<uint64_t, std::function<void(const KeyboardNotice&)>> gKeyboardObservers;
uint64_t gNextObserver = 1;
std::vector<AnimationRecord> gAnimations;

// Bytes of the UTF-8 sequence starting with `lead`; 1 for a stray byte.
size_t sequenceLength(unsigned char lead)
{
    // Continuation bytes 0x80 to 0xBF and values from 0xF8 up start no sequence, so they end up as
    // 1.
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    if (lead >= 0xE0)
        return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}
}  // namespace

size_t utf16Length(const std::string& utf8)
{
    size_t units = 0;
    for (size_t i = 0; i < utf8.size();)
    {
        // A sequence cut off by the end of the text is clamped to the bytes left, so i lands
        // exactly on size(). A lone final 0xF0 gives n = 1 and counts one unit.
        const size_t n = std::min(sequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return units;
}

std::string utf16Prefix(const std::string& utf8, size_t units)
{
    size_t used = 0;
    size_t i = 0;
    while (i < utf8.size())
    {
        const size_t n = std::min(sequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        const size_t u = n == 4 ? 2 : 1;
        if (used + u > units)
            break;
        used += u;
        i += n;
    }
    return utf8.substr(0, i);
}

Size measureText(const std::string& utf8, const Font& font, const Size& limit)
{
    // Three ASCII letters at 10 points come to 3 * 10 * 0.6 = 18 wide and 12 high before clipping.
    const float width = float(utf16Length(utf8)) * font.pointSize * 0.6f;
    return {std::min(width, limit.width), std::min(font.lineHeight(), limit.height)};
}

TextField::~TextField()
{
    // Keeps firstResponder() from handing out a destroyed field; the delegate is not told.
    if (gFirstResponder == this)
        gFirstResponder = nullptr;
}

bool TextField::becomeFirstResponder()
{
    // When the old field's delegate refuses, the focus stays there and this field gets false.
    if (gFirstResponder && gFirstResponder != this && !gFirstResponder->resignFirstResponder())
        return false;
    gFirstResponder = this;
    return true;
}

bool TextField::resignFirstResponder()
{
    if (gFirstResponder != this)
        return true;
    if (mDelegate && !mDelegate->shouldEndEditing(*this))
        return false;
    // Cleared before the notice, so inside didEndEditing there is already no first responder and a
    // nested resign of this field returns at once.
    gFirstResponder = nullptr;
    if (mDelegate)
        mDelegate->didEndEditing(*this);
    return true;
}

bool TextField::isFirstResponder() const
{
    return gFirstResponder == this;
}

TextField* TextField::firstResponder()
{
    return gFirstResponder;
}

bool TextField::type(const std::string& typed)
{
    // With "abc" selected the delegate is asked about location 0, length 3; unselected it is 3 and
    // 0, an insertion at the end.
    const size_t location = allSelected ? 0 : utf16Length(text);
    const size_t length = allSelected ? utf16Length(text) : 0;
    if (mDelegate && !mDelegate->shouldChangeCharacters(*this, location, length, typed))
        return false;
    text = allSelected ? typed : text + typed;
    allSelected = false;
    return true;
}

bool TextField::pressReturn()
{
    return mDelegate ? mDelegate->shouldReturn(*this) : true;
}

bool Toolbar::tap(Item::Kind kind)
{
    for (Item& item : items)
        if (item.kind == kind && item.action)
        {
            // The action may remove the toolbar and with it this item.
            std::function<void()> action = item.action;
            action();
            return true;
        }
    return false;
}

uint64_t addKeyboardWillShowObserver(std::function<void(const KeyboardNotice&)> observer)
{
    const uint64_t id = gNextObserver++;
    gKeyboardObservers.emplace(id, std::move(observer));
    return id;
}

void removeKeyboardWillShowObserver(uint64_t id)
{
    gKeyboardObservers.erase(id);
}

void postKeyboardWillShow(const KeyboardNotice& notice)
{
    // Observers may remove themselves while they run.
    std::vector<std::function<void(const KeyboardNotice&)>> observers;
    // Copied in id order, which is the order of registration. An observer removed by an earlier
    // one during this pass is still called.
    for (auto& [id, observer] : gKeyboardObservers)
        observers.push_back(observer);
    for (auto& observer : observers)
        observer(notice);
}

size_t keyboardObserverCount()
{
    return gKeyboardObservers.size();
}

void animate(const AnimationRecord& record, const std::function<void()>& changes)
{
    // Recorded before the block runs, so an animation started inside it is listed after this one.
    gAnimations.push_back(record);
    if (changes)
        changes();
}

const std::vector<AnimationRecord>& animations()
{
    return gAnimations;
}

void clearAnimations()
{
    gAnimations.clear();
}
}  // namespace uikit
