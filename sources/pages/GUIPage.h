#pragma once

#include "pages/BasePage.h"

// The main full-screen page: the HUD over the star-base scene. It owns the
// Lua state's life between session restarts: opening it creates a state
// when none exists, leaving it ends the state, so every session runs the
// scripts from scratch. Touches the UI does not take go to the map.
class GUIPage : public BasePage
{
public:
    bool init(const PageParams& params) override;
    void deinit() override;
    void onBack() override;

protected:
    bool onInputEvent(const InputEvent& event) override;
};

// Registers "GUIPage" with the page manager.
class CreatorGUIPage : public PageCreator
{
public:
    CreatorGUIPage() : PageCreator("GUIPage") {}
    Page* create() override { return new GUIPage(); }
};

namespace pages
{
// Does nothing; the root calls it so that a program linking the game
// library also links the page creators and with them their registration.
void linkCreators();
}  // namespace pages
