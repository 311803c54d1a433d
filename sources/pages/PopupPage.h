#pragma once

#include "pages/BasePage.h"

// A popup on the page manager's stack. Each open popup's root lies 2000
// layers above the one below it; a new popup ignores input until its script
// unblocks it. The scripts' popup manager ("PopupManager", "AssistPanel")
// hears every popup's creation, updates and end.
class PopupPage : public BasePage
{
public:
    // Layers between two stacked popups' roots.
    static constexpr int32_t kLayersPerPopup = 2000;

    bool init(const PageParams& params) override;
    void deinit() override;
    bool isPopup() const override { return true; }
    void update(float dt) override;
    // The back request closes the popup through its "CloseButton" when
    // "UITools"."canClosePopup" allows.
    void onBack() override;

    // A screen resize: at once, or on the first update once the popup
    // manager is no longer busy.
    void onEvent(unsigned char id, void* data) override;
    // A popup does not react to popups closed above it.
    void onPopupClosed(const std::string&, PageParams&) override {}

    bool isResizePending() const { return mResizePending; }
    // Popups open now.
    static int32_t getNumOpen();

protected:
    bool onInputEvent(const InputEvent& event) override;

private:
    void resize();

    bool mResizePending = false;
};

// Registers "PopupPage" with the page manager.
class CreatorPopupPage : public PageCreator
{
public:
    CreatorPopupPage() : PageCreator("PopupPage") {}
    Page* create() override { return new PopupPage(); }
};
