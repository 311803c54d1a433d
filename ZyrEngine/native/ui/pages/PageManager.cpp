/*
 * Runs the page switches, the popup stack and the hand-over of input and push messages. gotoPage
 * only stores a name and a parameter box; update, called by vary, turns them into a page through
 * runSwitch, then updates the popups from the top down, then the current page, and last offers a
 * push message. Popups skip that queue: showPopup creates and starts them on the spot. Both paths
 * build pages with createPage, and both end them with deinit followed by delete. State is held in
 * file-level variables, which init expects to be unused and shutdown empties after unhooking the
 * callbacks.
 */
#include "ui/pages/PageManager.h"

#include "app/App.h"
#include "app/InputEvent.h"
#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/Vary.h"

#include <cstring>

namespace page_manager
{
namespace
{
struct PopupEntry
{
    Page* page = nullptr;
    uint8_t modal = 0;  // the popups below and the current page wait while it is open
    PopupListener* listener = nullptr;
    PageParams params;  // always empty: a popup's parameters go only to its init
};

// The pending page name; 31 characters at most.
class PendingName : public SimpleString<32>
{
public:
    using SimpleString<32>::operator=;
    static constexpr uint32_t maxLength() { return capacity() - 1; }
};

// An empty name means that no switch is requested.
PendingName gPageNameToGo;
PageParams gPendingParams;
// Taken over when the switch runs, even if the page then has no creator or fails its init.
PageParams gCurrentParams;
// Created by a switch and not yet current; set only within one update.
Page* gPageToGo = nullptr;
Page* gCurrentPage = nullptr;
SimpleArray<PopupEntry, kMaxPopups> gPopups;  // bottom first
PushMessageSource gPushSource;

// Takes the pointer by reference so that the global is null once the page is deleted; during
// deinit it still points to the page.
void stopPage(Page*& page)
{
    if (!page)
        return;
    page->deinit();
    delete page;
    page = nullptr;
}

// Works on a copy whose slot has already left the stack, so deinit and the listener see the stack
// without this popup and may change it.
void finishClosing(PopupEntry& entry, bool silent)
{
    // The name outlives the page for the listener.
    const std::string name = entry.page->getName();
    entry.page->deinit();
    delete entry.page;
    entry.page = nullptr;
    if (!silent && entry.listener)
        entry.listener->onPopupClosed(name, entry.params);
}

void runSwitch()
{
    // Old pages give their atlas declarations back before the new init applies the counts. An
    // atlas both pages declare goes from 1 wanted to 0 and back to 1 while its loaded count stays
    // 1, so it is not reloaded.
    closePopups(true, true);
    stopPage(gCurrentPage);
    gCurrentParams = gPendingParams;
    // Stored before init runs, so getCurrentPage and getTopPage already answer with the new page
    // inside its init.
    gPageToGo = createPage(gPageNameToGo.c_str());
    if (gPageToGo && !gPageToGo->init(gPendingParams))
        stopPage(gPageToGo);
    gPageNameToGo.clear();
    gPendingParams = PageParams();
}

void updatePopups(float dt, bool& lastModal)
{
    lastModal = false;
    // With two popups, if the one at i = 1 closes itself the size becomes 1, and 1 <= 1 ends the
    // loop; lastModal stays false, so the current page is still updated.
    for (int32_t i = int32_t(gPopups.size()) - 1; i >= 0; --i)
    {
        // Read before the update: the entry may be gone after it.
        const bool modal = gPopups[uint32_t(i)].modal != 0;
        lastModal = modal;
        gPopups[uint32_t(i)].page->update(dt);
        if (modal)
            return;
        // A popup closed during the update: the positions no longer hold.
        if (int32_t(gPopups.size()) <= i)
            return;
    }
}

void offerPushMessage()
{
    if (!gPushSource.getPushNotification)
        return;
    const char* text = gPushSource.getPushNotification();
    Page* top = getTopPage();
    // Without a page the message is not popped, so it is offered again next frame.
    if (!text || !top)
        return;
    if (top->onPushNotification(text) && gPushSource.popPushNotification)
        gPushSource.popPushNotification();
}

void update(float dt)
{
    // While the application is inactive the name stays pending and the old page goes on being
    // updated.
    if (!gPageNameToGo.empty() && app::isActive())
        runSwitch();
    if (gPageToGo)
    {
        stopPage(gCurrentPage);
        gCurrentPage = gPageToGo;
        gPageToGo = nullptr;
    }
    bool lastModal = false;
    updatePopups(dt, lastModal);
    if (!lastModal && gCurrentPage)
        gCurrentPage->update(dt);
    offerPushMessage();
}

void onInputEvent(const InputEvent& event)
{
    // Touch types carry touches; an event of one without them says nothing.
    if (event.type < InputEvent::itWheel && event.count < 1)
        return;
    Page* target = gPopups.empty() ? gCurrentPage : gPopups[gPopups.size() - 1].page;
    if (target && target->canHandleInput())
        target->onInput(event);
}

void onEvent(unsigned char id, void* data)
{
    if (id == EVENT_TOUCHES)
    {
        if (ZYR_CHECK(data))
            onInputEvent(*static_cast<const InputEvent*>(data));
    }
    else if (id == EVENT_PAGE_MANAGER_RESERVED)
    {
        Page* top = getTopPage();
        if (top && top->canHandleInput())
            top->onBack();
    }
}
}  // namespace

void setPushMessageSource(const PushMessageSource& source)
{
    gPushSource = source;
}

void init()
{
    // The callbacks run update and onEvent from here on; shutdown removes the same three.
    vary::addUpdateCallback(update, vary::kAppQueue);
    event::regCallback(EVENT_TOUCHES, onEvent);
    event::regCallback(EVENT_PAGE_MANAGER_RESERVED, onEvent);
    Page::clearAtlasList();
}

void shutdown()
{
    vary::removeUpdateCallback(update);
    event::unregCallback(EVENT_PAGE_MANAGER_RESERVED, onEvent);
    event::unregCallback(EVENT_TOUCHES, onEvent);
    closePopups(true, true);
    stopPage(gCurrentPage);
    stopPage(gPageToGo);
    gPageNameToGo.clear();
    gPendingParams = PageParams();
    gCurrentParams = PageParams();
    // Must follow the deinit calls above, because it checks that no atlas is still wanted.
    Page::releaseAllAtlases();
}

bool gotoPage(const char* name, const PageParams& params)
{
    // The comparison is strict: with a maximum of 31, a name of 30 characters passes and one of 31
    // does not. A refusal leaves an earlier request in place.
    if (!ZYR_CHECK(name && *name && strlen(name) < gPageNameToGo.maxLength()))
        return false;
    gPageNameToGo = name;
    gPendingParams = params;
    return true;
}

Page* createPage(const char* name)
{
    PageCreator* creator = name ? PagePrerequisites::get(name) : nullptr;
    if (!creator)
    {
        ZYR_LOG_ERROR("Error: Couldn't create page by name %s\n", name ? name : "null");
        return nullptr;
    }
    Page* page = creator->create();
    if (!ZYR_CHECK(page))
        return nullptr;
    // Set before the page is used, since getName reads the name from the creator.
    page->setCreator(creator);
    if (const uint64_t mask = page->getConfigsMask())
        config::processDownloaded(mask);
    return page;
}

Page* showPopup(const char* name, const PageParams& params, bool modal, PopupListener* listener)
{
    // Checked before createPage, so a full stack creates no page that would have to be deleted
    // again.
    if (!ZYR_CHECK(gPopups.canAdd()))
        return nullptr;
    Page* page = createPage(name);
    if (!page)
    {
        ZYR_LOG_ERROR("Fail to create page with name '%s'!  Do you forget to register it or may be cpp is not in "
                      "project?\n",
                      name ? name : "null");
        ZYR_CHECK(!"Fail to create popup page! Do you forget to register it or may be cpp is not in project?");
        return nullptr;
    }
    PopupEntry& entry = gPopups.add();
    entry.page = page;
    entry.modal = modal ? 1 : 0;
    entry.listener = listener;
    entry.params = PageParams();
    // Runs last, with the entry complete: init may itself open or close popups, so the entry
    // reference is not used after it.
    page->init(params);
    return page;
}

void closePopups(bool all, bool silent)
{
    while (!gPopups.empty())
    {
        PopupEntry entry = gPopups[gPopups.size() - 1];
        gPopups.popBack();
        finishClosing(entry, silent);
        if (!all)
            return;
    }
}

void closePopup(Page* page)
{
    for (int32_t i = int32_t(gPopups.size()) - 1; i >= 0; --i)
    {
        if (gPopups[uint32_t(i)].page != page)
            continue;
        // Copied out first, because removing the slot moves the entries above it down.
        PopupEntry entry = gPopups[uint32_t(i)];
        gPopups.removeAt(uint32_t(i), true);
        finishClosing(entry, false);
        return;
    }
}

Page* getTopPage()
{
    if (!gPopups.empty())
        return gPopups[gPopups.size() - 1].page;
    return gPageToGo ? gPageToGo : gCurrentPage;
}

Page* getCurrentPage()
{
    return gPageToGo ? gPageToGo : gCurrentPage;
}

bool isChangingPage()
{
    return !gPageNameToGo.empty() || gPageToGo;
}

const PageParams& getCurrentPageParams()
{
    return gCurrentParams;
}

int32_t getPopupsCount()
{
    return int32_t(gPopups.size());
}

Page* getPopup(int32_t index)
{
    if (index < 0 || index >= getPopupsCount())
        return nullptr;
    return gPopups[uint32_t(index)].page;
}

Page* getNextPopup(Page* page)
{
    if (gPopups.empty())
        return nullptr;
    if (!page)
        return gPopups[0].page;
    for (uint32_t i = 0; i < gPopups.size(); ++i)
    {
        if (gPopups[i].page == page)
            return i + 1 < gPopups.size() ? gPopups[i + 1].page : nullptr;
    }
    ZYR_CHECK(!"Fail to iterate popups, current popup is invalid!");
    return nullptr;
}
}  // namespace page_manager
