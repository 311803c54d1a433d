#include "pages/GUIPage.h"

#include "app/InputEvent.h"
#include "core/EventIds.h"
#include "gameplay/game/Game.h"
#include "gameplay/game/GameLuaCalls.h"
#include "lua/LuaZyr.h"
#include "pages/PopupPage.h"
#include "pages/PopupQueue.h"
#include "root/Root.h"

namespace
{
const CreatorGUIPage gCreatorGUIPage;
}  // namespace

bool GUIPage::init(const PageParams& params)
{
    if (!luaZyr::getState())
        luaZyr::create(root::onLuaError);
    return BasePage::init(params);
}

void GUIPage::deinit()
{
    BasePage::deinit();
    luaZyr::destroy();
    // No script can hold the queue's old trees any more.
    popup_queue::releaseRetired();
}

void GUIPage::onBack()
{
    game::callLuaProc("UITools", "exit");
}

bool GUIPage::onInputEvent(const InputEvent& event)
{
    BasePage::onInputEvent(event);
    // Nothing is touched while the page fades towards a switch.
    if (isPageSwitchInProgress())
        return true;
    const bool taken = processForcedElementInput(event) || (mRoot && mRoot->processInput(event));
    // Pointer hovering never reaches the map, nor anything before the game runs.
    const bool pointerOnly = event.type == InputEvent::itPointerOver || event.type == InputEvent::itPointerCheckLeave;
    if (pointerOnly || !game::isInited())
        return taken;
    // The editor's placing modes take every touch; otherwise the map gets
    // what the UI left and nothing captures.
    const bool placing = game::editorIsPlacingBuilding();
    if (!placing && !game::editorIsPrebuilderMode() && (taken || UIElement::getCapturedInputElem()))
        return taken;
    if (placing && event.type == InputEvent::itEnded)
        game::callLuaProc(mName.c_str(), "buildingBuilt");
    game::callLuaProc(mName.c_str(), "onTouchMap");
    event::fireEvent(EVENT_MAP_TOUCHED, const_cast<InputEvent*>(&event));
    return taken;
}

namespace pages
{
void linkCreators()
{
    // References into the popup's and the queue's units keep their creator
    // and bindings linked too.
    (void)PopupPage::getNumOpen();
    (void)popup_queue::size();
}
}  // namespace pages
