#pragma once

#include <cstdint>

class UIElement;

// The interface scripts' text helpers: the visible length of a text with
// inline markup, the typewriter step that reveals such a text, and the probe
// for an icon's texture file. Texts are handled as at most 1023 code points
// in fixed buffers, without heap use of their own. Main thread only.
//
// Markup: "<clr:", "</clr>", "<sz:", "</sz>", "<fnt:", "</fnt>" and "<rct:"
// tags up to their ">" are invisible; "[ui:" and "[img:" tags up to their "]"
// are one inline picture. A tag without its closing bracket, and any other
// "<" or "[", is ordinary text.
namespace game
{
constexpr uint32_t kMaxTextLength = 1023;

// The number of visible characters of a UTF-8 text; 0 for null.
int32_t textLengthWithoutTags(const char* text);

// Shows the first min(fraction, 1) × count visible characters of `text` in
// the element's text prop, every tag among them whole. The word being typed
// moves to the next line as soon as its completion would wrap. Nothing
// happens for a null or empty text or a fraction of 0 or less; once the
// count reaches the text's visible length the whole text shows.
void fillTextString(UIElement* element, const char* text, int32_t count, float fraction);

// Whether a texture file of the icon exists in the application data:
// ".webp", then "@2x.pvrtc" and "@2x.webp" when high-resolution textures are
// on, then ".png", then "@2x.png" when they are on.
bool isIconFileExists(const char* name);

// The raw length of the first `visible` visible characters of `text` (of
// `length` code points); the whole length once it reaches the end.
uint32_t rawLengthOfVisible(const uint32_t* text, uint32_t length, uint32_t visible);
}  // namespace game
