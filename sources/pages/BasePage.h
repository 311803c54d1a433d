#pragma once

#include "common/SimpleString.h"
#include "core/Event.h"
#include "lua/LuaZyrPrivate.h"
#include "tools/PageFade/PageFade.h"
#include "ui/elems/UIElement.h"
#include "ui/pages/Page.h"
#include "ui/pages/PageManager.h"

#include <cstdint>

namespace game
{
struct ScriptObject;
}

// The common base of the game's pages. A page's content and behaviour live
// in a page script: the script path names a global table (the file name
// without directories and extension) whose functions build the page's root
// element and hear its life cycle, updates, UI events, screen resizes and
// closed popups. A full page owns a black fader: it comes out of black when
// it starts, and a switch away from it fades to black first. Main thread only.
class BasePage : public Page,
                 public UIElement::Listener,
                 public event::Listener,
                 public PopupListener,
                 public PageFader::Listener
{
public:
    // Seconds of a fade when none is given.
    static constexpr float kDefaultFadeSeconds = 0.3f;

    // The start parameters of a page, carried in its PageParams box.
    struct InitPageParams
    {
        SimpleString<128> mScriptPath;  // e.g. "scripts/ui/HUD.lua"
        int32_t mLayer = 0;             // the root element's layer
        int32_t mInitPageType = -1;     // an InitPageType value, -1 for none
        SimpleString<64> mStrParam1;
        SimpleString<64> mStrParam2;
        int32_t mIntParam = 0;
        bool mWithPhantomArmy = false;
    };
    // The record held by `params`, or the defaults when it holds another type.
    static InitPageParams readParams(const PageParams& params);
    static PageParams makeParams(const InitPageParams& init);
    // "scripts/ui/HUD.lua" -> "HUD": directories dropped, cut at the first ".".
    static SimpleString<128> pageNameFromPath(const char* path);

    BasePage() = default;
    ~BasePage() override;

    // The switch to the main page: through the current page's fade when it
    // has a fader, otherwise at once.
    static void gotoGUIPage(const PageParams& params, float seconds);
    // True when the current page's fader is fading, or when it is idle and
    // the page manager has a switch pending; false without a fader.
    static bool isPageSwitchInProgress();
    // The forced element hears input before everything else (a tutorial's
    // pointer, say); null clears it. The current page, when it is a BasePage,
    // becomes a listener of the element, so its clicks reach that page. The
    // element's removal clears it.
    static void setForcedElement(UIElement* element);
    static UIElement* getForcedElement();
    // The event goes to the forced element's button; its answer, or false
    // without one.
    static bool processForcedElementInput(const InputEvent& event);
    // The open popup (from the bottom) that is a BasePage with this root.
    static BasePage* findPopupByRoot(const UIElement* root);

    // False without a fader; otherwise the page fades to black over
    // `seconds` and then switches to `pageName` with a copy of `params`. A
    // second call during the fade replaces the target.
    bool gotoPageWithFade(const char* pageName, const PageParams& params, float seconds);
    // 0 means kDefaultFadeSeconds; a page without a fader reports and does nothing.
    void fadeIn(float seconds);
    void fadeOut(float seconds);
    PageFader* getFader() const { return mFader; }
    const char* getNextPageName() const { return mNextPageName.c_str(); }

    bool init(const PageParams& params) override;
    void deinit() override;
    void update(float dt) override;
    void onInput(const InputEvent& event) override;

    const SimpleString<128>& getPageName() const { return mName; }
    UIElement* getRoot() const { return mRoot; }
    bool isBlocked() const { return mBlocked; }
    void setBlocked(bool blocked) { mBlocked = blocked; }

    // UIElement::Listener
    bool onButtonClicked(UIElement* source, const char* path) override;
    bool onCustomPropEvent(UIElement* source, const char* path, int kind, int event, long parameter) override;
    void onElementRemoved(UIElement* element) override;
    // event::Listener: the screen resize.
    void onEvent(unsigned char id, void* data) override;
    // PopupListener: a popup this page opened was closed.
    void onPopupClosed(const std::string& pageName, PageParams& params) override;
    // PageFader::Listener: a fade-in ending runs the pending switch.
    void onFadeDone(int32_t status) override;

protected:
    // The page's own handling of an input event: the popup manager hears its
    // kind; the derived pages decide the rest.
    virtual bool onInputEvent(const InputEvent& event);
    // An element as the scripts' UIElement object.
    static game::ScriptObject elementObject(UIElement* element);

    UIElement* mRoot = nullptr;  // built by the script's "onCreate"; the UI owns it
    SimpleString<128> mName;
    PageFader* mFader = nullptr;     // owned; full pages only
    SimpleString<32> mNextPageName;  // the switch at the end of the running fade-in
    PageParams mNextPageParams;
    bool mBlocked = false;
};

ZYR_LUA_TYPE(BasePage)
