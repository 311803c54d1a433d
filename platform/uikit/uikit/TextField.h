#pragma once

#include "uikit/View.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The headless text-entry field, its keyboard toolbar, the keyboard's
// will-show notice and named animations.
namespace uikit
{
class TextField;

enum class KeyboardType
{
    defaultType,
    numberPad,
    emailAddress,
    url,
};

enum class TextAlignment : uint8_t
{
    left = 0,
    center = 1,
    right = 2,
};

enum class Capitalization
{
    none,
    allCharacters,
};

enum class BorderStyle
{
    none,
    roundedRect,
};

// A font by name and size; the default font is the system's.
struct Font
{
    std::string name;
    float pointSize = 17.0f;
    float lineHeight() const { return pointSize * 1.2f; }
    static Font system(float size = 17.0f) { return {"System", size}; }
};

// Width and height of a text in a font, within `limit` (clipped to it).
// Every character advances by 0.6 of the size, a fixed-pitch estimate;
// lengths are counted in UTF-16 units as the platform counts them.
Size measureText(const std::string& utf8, const Font& font, const Size& limit);

// Number of UTF-16 units of a UTF-8 text; invalid bytes count one each.
size_t utf16Length(const std::string& utf8);
// The first `units` UTF-16 units of a UTF-8 text, never splitting a character.
std::string utf16Prefix(const std::string& utf8, size_t units);

class TextFieldDelegate
{
public:
    virtual ~TextFieldDelegate() = default;
    // The range is in UTF-16 units of the current text.
    virtual bool shouldChangeCharacters(TextField&, size_t /*location*/, size_t /*length*/,
                                        const std::string& /*replacement*/)
    {
        return true;
    }
    virtual bool shouldReturn(TextField&) { return true; }
    virtual bool shouldEndEditing(TextField&) { return true; }
    virtual void didEndEditing(TextField&) {}
};

class TextField : public View
{
public:
    using View::View;
    ~TextField() override;

    std::string text;
    std::string placeholder;
    Font font = Font::system();
    Color textColor = Color::black();
    TextAlignment alignment = TextAlignment::left;
    BorderStyle borderStyle = BorderStyle::none;
    KeyboardType keyboardType = KeyboardType::defaultType;
    bool secureTextEntry = false;
    bool autocorrection = true;
    Capitalization capitalization = Capitalization::none;
    bool allSelected = false;

    void setDelegate(TextFieldDelegate* delegate) { mDelegate = delegate; }
    TextFieldDelegate* delegate() const { return mDelegate; }

    // Brings the keyboard up; the field is the one first responder.
    bool becomeFirstResponder();
    // Puts the keyboard away. When the delegate agrees, the field stops
    // being first responder and the delegate hears didEndEditing before
    // this returns (the platform's own end-of-editing notice).
    bool resignFirstResponder();
    bool isFirstResponder() const;
    void selectAll() { allSelected = true; }

    // Player input, for tests and the main job: replaces the selection (or
    // appends) with `typed` when the delegate allows it; answers whether it did.
    bool type(const std::string& typed);
    // The return key: asks the delegate's shouldReturn.
    bool pressReturn();

    // The field that is first responder, or null.
    static TextField* firstResponder();

private:
    TextFieldDelegate* mDelegate = nullptr;
};

// A bar of items; the items are kept by kind, the field by pointer.
class Toolbar : public View
{
public:
    using View::View;
    struct Item
    {
        enum Kind
        {
            flexibleSpace,
            field,
            done,
            cancel,
        } kind;
        View* view = nullptr;
        std::function<void()> action;
    };
    std::vector<Item> items;
    // Taps an item of that kind (done or cancel); false when there is none.
    bool tap(Item::Kind kind);
};

// The keyboard's will-show notice: where it starts and ends (window
// coordinates) and how it moves.
struct KeyboardNotice
{
    Rect beginFrame;
    Rect endFrame;
    double duration = 0.25;
    int32_t curve = 7;
};

// Observers of the keyboard notice; a test or the main job posts it.
uint64_t addKeyboardWillShowObserver(std::function<void(const KeyboardNotice&)> observer);
void removeKeyboardWillShowObserver(uint64_t id);
void postKeyboardWillShow(const KeyboardNotice& notice);
size_t keyboardObserverCount();

// Named animations: the block's changes apply at once (there is no screen
// to animate on) and the animation is recorded with its parameters.
struct AnimationRecord
{
    std::string name;
    double duration;
    int32_t curve;
    bool beginsFromCurrentState;
};
void animate(const AnimationRecord& record, const std::function<void()>& changes);
const std::vector<AnimationRecord>& animations();
void clearAnimations();
}  // namespace uikit
