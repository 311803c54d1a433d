#pragma once

#include "math/Vec2.h"

#include <memory>

class Sprite;
class UIElement;
class UIProp;

// What the element tree asks of the mask, layout and rich-text props. Each of
// those props fills its entries when its module starts; an empty entry does
// nothing (no mask sprite, no arrangement).
struct UIPropHooks
{
    // The sprite a mask prop masks with.
    std::shared_ptr<Sprite> (*maskSprite)(UIProp* maskProp) = nullptr;
    // The mask prop starts or stops masking the element.
    void (*addMaskedElement)(UIProp* maskProp, UIElement* element) = nullptr;
    void (*removeMaskedElement)(UIProp* maskProp, UIElement* element) = nullptr;
    // The layout prop arranges its owner's children; true when it ran.
    bool (*arrangeChildren)(UIProp* layoutProp) = nullptr;
    // A layout prop that places its owner itself: true with the global
    // top-left in globalLT and a size (0, 0 when it supplies none).
    bool (*selfPlacement)(UIProp* layoutProp, Vec2& globalLT, Vec2& size) = nullptr;
    // Forgets the rich-text prop's global image callback (at the UI's stop).
    void (*resetRichTextImageCallback)() = nullptr;
};

// Copies the table; a default-constructed one empties every entry.
void ui_set_prop_hooks(const UIPropHooks& hooks);
const UIPropHooks& ui_prop_hooks();

// Fills the entries of the props built so far (mask, layout, rich text); the UI
// root's start.
void ui_install_prop_hooks();
