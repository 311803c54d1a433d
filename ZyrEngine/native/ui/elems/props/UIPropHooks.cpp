/*
 * Leaves it to each of three prop classes to register its own hooks.
 */
#include "ui/elems/props/UIPropHooks.h"

#include "ui/elems/props/UIPLayout.h"
#include "ui/elems/props/UIPMask.h"
#include "ui/elems/props/UIPText.h"

void ui_install_prop_hooks()
{
    UIPMask::installHooks();
    UIPLayout::installHooks();
    UIPText::installHooks();
}
