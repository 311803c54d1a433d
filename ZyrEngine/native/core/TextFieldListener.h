#pragma once

// What the platform's text-entry field reports to the one who opened it
// (platform slot 9): the final text once, when the field closes.
namespace platform
{
class TextFieldListener
{
public:
    // `text` is UTF-8; `finishAction` is true when the player accepted it.
    virtual void onEditFinished(const char* text, bool finishAction) = 0;
    virtual void onTextChanged(const char* text) = 0;
    virtual ~TextFieldListener() = default;
};
}  // namespace platform
