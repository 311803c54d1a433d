#pragma once

#include "common/SimpleString.h"
#include "core/TextFieldListener.h"
#include "ui/elems/props/UIProp.h"

#include <cstdint>

// Makes the text of an element's text prop editable: a touch on the element
// opens the platform's native text field over it (platform slot 9), the
// element's own text is hidden meanwhile, and the platform reports the
// final text back through the listener. An empty result shows the grey
// placeholder unless empty texts are allowed. Prop events (kind 7):
// 1 editing began, 2 the player used the finishing action, 3 editing
// finished (parameter: the address of the final text).
class UIPTextEdit : public UIProp, public platform::TextFieldListener
{
public:
    static constexpr int32_t kType = uiptTextEdit;
    static constexpr int32_t numKeyboardTypes = 4;
    static constexpr uint32_t kPlaceholderColour = 0xFFB2B2B2u;

    enum Event : unsigned
    {
        teBegan = 1,
        teFinishAction = 2,
        teFinished = 3,
    };

    explicit UIPTextEdit(UIElement* owner);

    int32_t getType() const override { return kType; }
    // A began touch inside the element opens the field; nothing while editing.
    bool handleInput(const InputEvent& event) override;
    // Closes an open native field.
    void release() override;

    // From the platform: the text so far, then once the final text.
    void onTextChanged(const char* text) override;
    void onEditFinished(const char* text, bool finishAction) override;

    // Keyboard types 0 to 3 go to the platform unchanged; a maximum length
    // of -1 means none. The text (or else the placeholder) is shown at once.
    void setup(int32_t keyboardType, int32_t maxLength, const char* text, const char* holder, const Vec2& correctOffset,
               bool allowEmpty, bool platformFlag);
    // Opens the native field; false when refused (reported) or when the
    // platform declines.
    bool startEdit();

    const char* getText() const { return mText.c_str(); }
    const char* getHolder() const { return mHolder.c_str(); }
    // Stored only; the text prop is not changed.
    void setText(const char* text);
    void setHolder(const char* holder);
    void setCapitalize(bool capitalize) { mCapitalize = capitalize ? 1 : 0; }
    void setCorrectOffset(const Vec2& offset) { mCorrectOffset = offset; }
    // The UI root is moved by this while the field is open.
    void setShiftRootForEditState(const Vec2& shift) { mRootShift = shift; }
    bool isInEdit() const { return mInEdit != 0; }
    int32_t getKeyboardType() const { return mKeyboardType; }
    int32_t getMaxLength() const { return mMaxLength; }

    // The packed options of the platform's text field.
    static uint64_t packOptions(int32_t keyboardType, bool alignedRight, bool capitalize, bool platformFlag);

protected:
    ~UIPTextEdit() override;

private:
    void closeField();
    void shiftRoot(float sign);

    int32_t mKeyboardType = numKeyboardTypes;  // not valid until setup
    int32_t mMaxLength = -1;
    SimpleString<2048> mText;
    SimpleString<128> mHolder;
    Vec2 mCorrectOffset;  // added to the element's top-left for the field
    uint8_t mAllowEmpty = 0;
    uint8_t mPlatformFlag = 0;
    uint8_t mCapitalize = 0;
    uint32_t mTextColour = 0xFFFFFFFFu;  // the text prop's colour at setup
    uint8_t mInEdit = 0;
    Vec2 mRootShift;
};
