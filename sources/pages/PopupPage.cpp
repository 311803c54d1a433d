/*
 * Runs a popup page whose behaviour lives mostly in Lua scripts. Opening raises a shared count
 * that sets the popup's layer, and closing lowers it. Updates, back presses and resizes become
 * script calls, with a resize held back while PopupManager reports itself busy.
 */
#include "pages/PopupPage.h"

#include "app/InputEvent.h"
#include "core/EventIds.h"
#include "gameplay/game/GameLuaCalls.h"
#include "graphics/render/Render.h"
#include "lua/LuaZyr.h"

namespace
{
const CreatorPopupPage gCreatorPopupPage;
int32_t gNumOpenPopups = 0;

Vec2 screenSize()
{
    Render* render = Render::get();
    return render ? render->getScreenSize() : Vec2();
}

bool popupManagerBusy()
{
    return game::callLuaFunc<bool>("PopupManager", "isInProccesing");
}
}  // namespace

int32_t PopupPage::getNumOpen()
{
    return gNumOpenPopups;
}

bool PopupPage::init(const PageParams& params)
{
    mResizePending = false;
    if (!BasePage::init(params))
        return false;
    ++gNumOpenPopups;
    mBlocked = true;
    if (mRoot)
    {
        // The count already includes this popup, so the first is shifted by 0 and the third by 2 *
        // kLayersPerPopup.
        mRoot->setLayer(mRoot->getLayer() + (gNumOpenPopups - 1) * kLayersPerPopup);
        game::callLuaProc("PopupManager", "onCreate", elementObject(mRoot));
    }
    return true;
}

void PopupPage::deinit()
{
    // Scripts hear of the closing before the base teardown, while mRoot is still at hand.
    if (mRoot)
    {
        game::callLuaProc("AssistPanel", "removePanel", mRoot->getCharName());
        game::callLuaProc("PopupManager", "onDestroy", elementObject(mRoot));
    }
    mResizePending = false;
    BasePage::deinit();
    --gNumOpenPopups;
}

void PopupPage::update(float dt)
{
    BasePage::update(dt);
    if (mRoot)
        game::callLuaProc("AssistPanel", "updatePanel", mRoot->getCharName(), dt);
    // Several resize events during a busy spell collapse into one call, made with the screen size
    // of that later moment.
    if (mResizePending && !popupManagerBusy())
    {
        resize();
        mResizePending = false;
    }
    game::callLuaProc("PopupManager", "onUpdate", dt);
}

void PopupPage::onBack()
{
    // Back acts as a press on CloseButton, so the popup's own script decides what follows.
    if (game::callLuaFunc<bool>("UITools", "canClosePopup"))
        game::callLuaFunc<bool>(mName.c_str(), "onButtonClicked", "CloseButton");
}

void PopupPage::onEvent(unsigned char id, void*)
{
    if (id != EVENT_SCREEN_RESIZED)
        return;
    if (popupManagerBusy())
        mResizePending = true;
    else
        resize();
}

void PopupPage::resize()
{
    if (page_manager::getTopPage() != this || !luaZyr::hasFunction(mName.c_str(), "onChangeRootSize"))
        return;
    game::callLuaProc(mName.c_str(), "onChangeRootSize", screenSize());
}

bool PopupPage::onInputEvent(const InputEvent& event)
{
    // The base gets the event even when the popup then refuses it.
    BasePage::onInputEvent(event);
    if (isPageSwitchInProgress() || mBlocked)
        return false;
    if (processForcedElementInput(event))
        return true;
    return mRoot && mRoot->processInput(event);
}
