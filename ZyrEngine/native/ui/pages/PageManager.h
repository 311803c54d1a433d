#pragma once

#include "ui/pages/Page.h"

#include <cstdint>
#include <string>

// Told when a popup it was given with closes (not when a page switch or the
// manager's stop closes it).
class PopupListener
{
public:
    virtual ~PopupListener() = default;
    virtual void onPopupClosed(const std::string& pageName, PageParams& params) = 0;
};

// The current page, a pending page switch and a stack of at most eight
// popups. Switches are requested by name and carried out at the next frame
// while the application is active; popups are created and started at once.
// Every frame the manager runs the switch, updates the popups and the
// current page and offers a pending push message to the top page; it gives
// touches (event 3) and back requests (event 4) to the top page. The
// manager owns its pages and deletes them after Page::deinit. Main thread.
namespace page_manager
{
constexpr uint32_t kMaxPopups = 8;

// Where pending push messages come from: the oldest pending text (null when
// none), and dropping it (true while another is pending). Both empty: no
// messages.
struct PushMessageSource
{
    const char* (*getPushNotification)() = nullptr;
    bool (*popPushNotification)() = nullptr;
};
// Copies the table; a default-constructed one empties it.
void setPushMessageSource(const PushMessageSource& source);

// Started by the application object before the UI root, stopped first.
void init();
void shutdown();

// The switch to the page `name` at the next frame; a later request before
// then replaces this one. An empty name or one of 31 characters or more is
// reported and refused.
bool gotoPage(const char* name, const PageParams& params);
// A new page of the creator registered under `name` with its configs
// loaded; null (logged) without such a creator.
Page* createPage(const char* name);
// Creates the popup and starts it on top; its init's result is not looked
// at (scripts close popups that failed). Null when eight are open or the
// name has no creator; the stack is then unchanged.
Page* showPopup(const char* name, const PageParams& params, bool modal, PopupListener* listener);
// Closes the top popup, or all of them from the top; unless silent, each
// popup's listener is told.
void closePopups(bool all, bool silent);
// Closes that popup wherever it is; the others keep their order. A page
// that is not a popup changes nothing.
void closePopup(Page* page);

// The top popup, else the page being switched to, else the current page.
Page* getTopPage();
// The page being switched to, else the current page.
Page* getCurrentPage();
bool isChangingPage();
const PageParams& getCurrentPageParams();
int32_t getPopupsCount();
// Index 0 is the bottom popup; null out of range.
Page* getPopup(int32_t index);
// The popup above `page` (the bottom one for null); null above the top and,
// reported, for a page that is not a popup.
Page* getNextPopup(Page* page);
}  // namespace page_manager
