#pragma once

#include "common/SimpleString.h"
#include "core/Event.h"
#include "lua/LuaZyrPrivate.h"
#include "ui/elems/UIElement.h"
#include "ui/pages/Page.h"
#include "ui/pages/PageManager.h"

#include <cstdint>

// The common base of the game's pages. A page's content and behaviour live
// in a page script: the script path names a global table (the file name
// without directories and extension) whose functions build the page's root
// element and hear its life cycle, updates, UI events, screen resizes and
// closed popups. Main thread only.
class BasePage : public Page, public UIElement::Listener, public event::Listener, public PopupListener
{
public:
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
    ~BasePage() override = default;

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
    void onElementRemoved(UIElement*) override {}
    // event::Listener: the screen resize.
    void onEvent(unsigned char id, void* data) override;
    // PopupListener: a popup this page opened was closed.
    void onPopupClosed(const std::string& pageName, PageParams& params) override;

protected:
    // The page's own handling of an input event: the popup manager hears its
    // kind; the derived pages decide the rest.
    virtual bool onInputEvent(const InputEvent& event);

    UIElement* mRoot = nullptr;  // built by the script's "onCreate"; the UI owns it
    SimpleString<128> mName;
    bool mBlocked = false;
};

ZYR_LUA_TYPE(BasePage)
