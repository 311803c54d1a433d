/*
 * Runs pages whose content is a Lua table. init loads the script and hangs the element from its
 * "onCreate" on the screen; updates, clicks, resizes and closings are then passed to the same
 * table by name. A script's page switch goes through gotoGUIPage to the current page's fader, and
 * the target waits in that page's fields until onFadeDone acts on it. Popup closings are queued
 * for a later update. The forced element is shared program-wide through two globals, which must
 * change together with the listeners registered on it.
 */
#include "pages/BasePage.h"

#include "app/InputEvent.h"
#include "core/EventIds.h"
#include "core/PlatformCallbacks.h"
#include "core/file/File.h"
#include "core/Vary.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/game/Game.h"
#include "gameplay/game/GameLuaCalls.h"
#include "graphics/render/Render.h"
#include "lua/LuaZyr.h"
#include "lua/LuaZyrEngineExport.h"
#include "ui/elems/props/UIProp.h"

#include <cstring>
#include <string>

ZYR_LUA_CLASS(BasePage, "BasePage")

namespace
{
// init casts the object returned by "onCreate" to UIElement on the strength of this name, so it
// must stay the metatable name of the scripts' element objects.
constexpr const char* kElementMetatable = "luaL_UIElement";
// The layer for gotoWithParams, whose scripts pass a page type where gotoPageFromLUA takes a
// layer.
constexpr int32_t kSwitchedPageLayer = 10000;

game::ScriptObject elementObject(UIElement* element)
{
    return {element, kElementMetatable};
}

// The forced element, the page added as its listener, and the watch that
// clears both when the element is removed, so that input never reaches a
// freed element.
UIElement* gForcedElement = nullptr;
// Null while an element is forced means that no BasePage was current then, or that the element
// refused the page as a listener.
BasePage* gForcedListener = nullptr;

// Answers false to clicks and property events, so that it claims none of them; it is there for the
// removal alone.
class ForcedElementWatch : public UIElement::Listener
{
public:
    bool onButtonClicked(UIElement*, const char*) override { return false; }
    bool onCustomPropEvent(UIElement*, const char*, int, int, long) override { return false; }
    void onElementRemoved(UIElement* element) override
    {
        // The removal of some other element must not clear the one forced now.
        if (element != gForcedElement)
            return;
        gForcedElement = nullptr;
        gForcedListener = nullptr;
    }
};
ForcedElementWatch gForcedWatch;

// Lets go of the forced element: the watch and the page leave its listeners.
void releaseForcedElement()
{
    // The pointer can be read here because the watch sets it to null as soon as the element is
    // removed.
    if (gForcedElement && !gForcedElement->isRemoved())
    {
        gForcedElement->removeListener(&gForcedWatch);
        if (gForcedListener)
            gForcedElement->removeListener(gForcedListener);
    }
    gForcedElement = nullptr;
    gForcedListener = nullptr;
}

// Null when there is no current page or when it is not a BasePage; callers must check.
BasePage* currentBasePage()
{
    return dynamic_cast<BasePage*>(page_manager::getCurrentPage());
}

Vec2 screenSize()
{
    Render* render = Render::get();
    return render ? render->getScreenSize() : Vec2();
}

// `format` must hold exactly one %s, for the name.
void sendToCrashLog(const char* format, const char* name)
{
    SimpleString<256> line;
    line.format(format, name);
    platform::crashLogMessage(line.c_str());
}

// ---- Script class: the page's own switches ----

int basePage_setBlocked(lua_State* L)
{
    BasePage* self = luaZyr::luaSelf<BasePage>(L);
    // Argument 1 is the page object itself, as the scripts write page:setBlocked(true).
    const bool blocked = luaZyr::fromLua<bool>(L, 2);
    if (self)
        self->setBlocked(blocked);
    return 0;
}

// ---- Navigation functions ----

// A goto or popup without a script path has no page to show: the script is
// told in the log and nothing changes.
bool checkScriptPath(const char* function, const char* path)
{
    if (path && *path)
        return true;
    ZYR_LOG_WARNING("%s: no script path given\n", function);
    return false;
}

UIElement* elementArg(lua_State* L, int index)
{
    return luaZyr::fromLua<UIElement*>(L, index);
}

// The page type keeps its default of -1 here. The returned 0 is the number of results handed to
// Lua.
int gotoPageFromLUA(lua_State* L)
{
    BasePage::InitPageParams params;
    const char* path = luaZyr::fromLua<const char*>(L, 1);
    params.mLayer = luaZyr::fromLua<int>(L, 2);
    if (!checkScriptPath("gotoPageFromLUA", path))
        return 0;
    params.mScriptPath = path;
    BasePage::gotoGUIPage(BasePage::makeParams(params), BasePage::kDefaultFadeSeconds);
    return 0;
}

// The script's order is path, page type, text, number, text. For example ('scripts/ui/Third.lua',
// 1, 'a', 3, 'b') gives mInitPageType 1, mStrParam1 "a", mIntParam 3 and mStrParam2 "b", on layer
// 10000.
int gotoWithParams(lua_State* L, const char* function, bool phantomArmy)
{
    BasePage::InitPageParams params;
    const char* path = luaZyr::fromLua<const char*>(L, 1);
    params.mLayer = kSwitchedPageLayer;
    params.mInitPageType = luaZyr::fromLua<int>(L, 2);
    const char* text1 = luaZyr::fromLua<const char*>(L, 3);
    params.mIntParam = luaZyr::fromLua<int>(L, 4);
    const char* text2 = luaZyr::fromLua<const char*>(L, 5);
    params.mWithPhantomArmy = phantomArmy;
    if (!checkScriptPath(function, path))
        return 0;
    params.mScriptPath = path;
    // A null text is stored as an empty one.
    params.mStrParam1 = text1 ? text1 : "";
    params.mStrParam2 = text2 ? text2 : "";
    BasePage::gotoGUIPage(BasePage::makeParams(params), BasePage::kDefaultFadeSeconds);
    return 0;
}

int gotoPageFromLUAWithParam(lua_State* L)
{
    return gotoWithParams(L, "gotoPageFromLUAWithParam", false);
}

int gotoPageFromLUAWithParamWithPhantomArmy(lua_State* L)
{
    return gotoWithParams(L, "gotoPageFromLUAWithParamWithPhantomArmy", true);
}

int showPopupFromLUA(lua_State* L)
{
    BasePage::InitPageParams params;
    const char* path = luaZyr::fromLua<const char*>(L, 1);
    params.mLayer = luaZyr::fromLua<int>(L, 2);
    const bool modal = luaZyr::fromLua<bool>(L, 3);
    if (!checkScriptPath("showPopupFromLUA", path))
        return 0;
    params.mScriptPath = path;
    // Only a full page hears its popups close; a popup over a popup has no listener.
    Page* top = page_manager::getTopPage();
    PopupListener* listener = top && !top->isPopup() ? dynamic_cast<BasePage*>(top) : nullptr;
    page_manager::showPopup("PopupPage", BasePage::makeParams(params), modal, listener);
    return 0;
}

// Scripts close popups from the popups' own callbacks (a button of the
// popup, its update), where deleting the page at once would pull it away
// under its caller. The close therefore runs on the root's next update.
class DeferredPopupClose : public Vary
{
public:
    DeferredPopupClose(bool all, const UIElement* root, bool byRoot) : mAll(all), mRoot(root), mByRoot(byRoot) {}
    bool update(float) override
    {
        // One run is enough: false ends the job, and its removal from the queue then deletes it
        // through onVaryRemoved.
        run();
        return false;
    }
    void onVaryRemoved() override { delete this; }
    // The popup is looked up when the job runs, not when it was asked for. If it has closed in the
    // meantime, the search gives null and nothing happens.
    void run() const
    {
        if (!mByRoot)
            page_manager::closePopups(mAll, false);
        else if (BasePage* popup = BasePage::findPopupByRoot(mRoot))
            page_manager::closePopup(popup);
    }

private:
    // Handed to closePopups; without effect when the popup is named by its root.
    bool mAll;
    const UIElement* mRoot;  // compared only, never read: the element may be gone by then
    bool mByRoot;
};

// Takes ownership of `close`. An accepted job deletes itself when it leaves the queue; a refused
// one is run at once and deleted here, so that the request is not lost.
void closeLater(DeferredPopupClose* close)
{
    if (vary::add(close, game_queues::kRoot))
        return;
    close->run();
    delete close;
}

int closePopupFromLUA(lua_State* L)
{
    // The argument is read now, since the script's stack is gone by the time the job runs.
    closeLater(new DeferredPopupClose(luaZyr::fromLua<bool>(L, 1), nullptr, false));
    return 0;
}

int closeConcretePopup(lua_State* L)
{
    // A null root must stop here: findPopupByRoot would match it with a popup whose script built
    // no root.
    if (UIElement* root = elementArg(L, 1))
        closeLater(new DeferredPopupClose(false, root, true));
    return 0;
}

// Gives the name of the root element, not of the page's table: "Pop3Root", not "Pop3".
int getTopPageName(lua_State* L)
{
    const BasePage* top = dynamic_cast<const BasePage*>(page_manager::getTopPage());
    return luaZyr::toLua(L, top && top->getRoot() ? top->getRoot()->getCharName() : nullptr);
}

// Works on the current full page even when a popup lies on top. Zero or a negative time means the
// default of 0.3 seconds.
int pageFadeIn(lua_State* L)
{
    const float seconds = luaZyr::fromLua<float>(L, 1);
    if (BasePage* page = currentBasePage())
        page->fadeIn(seconds);
    return 0;
}

int pageFadeOut(lua_State* L)
{
    const float seconds = luaZyr::fromLua<float>(L, 1);
    if (BasePage* page = currentBasePage())
        page->fadeOut(seconds);
    return 0;
}

int pageSetForceElement(lua_State* L)
{
    BasePage::setForcedElement(elementArg(L, 1));
    return 0;
}

int BasePage_getPopupByRoot(lua_State* L)
{
    UIElement* root = elementArg(L, 1);
    return luaZyr::toLua(L, root ? BasePage::findPopupByRoot(root) : nullptr);
}

// The callback keeps its own copies of the names.
struct ButtonCallbackArgs
{
    // Used only while the callback is being set; the callback does not capture it.
    UIElement* element;
    std::string table;
    std::string function;
    int32_t value;
};

bool readButtonCallbackArgs(lua_State* L, ButtonCallbackArgs& out)
{
    out.element = elementArg(L, 1);
    const char* table = luaZyr::fromLua<const char*>(L, 2);
    const char* function = luaZyr::fromLua<const char*>(L, 3);
    out.value = luaZyr::fromLua<int>(L, 4);
    // Tested before the function name, because the warning below reads the element's own name.
    if (!out.element)
        return false;
    if (!function || !*function)
    {
        ZYR_LOG_WARNING("setButtonLuaCallback: no function name for '%s'\n", out.element->getCharName());
        return false;
    }
    // A std::string cannot hold null, so "no table" is kept as an empty text and tableOrNull turns
    // it back into null.
    out.table = table ? table : "";
    out.function = function;
    return true;
}

// The pointer belongs to `table` and is valid only while that string lives unchanged.
const char* tableOrNull(const std::string& table)
{
    return table.empty() ? nullptr : table.c_str();
}

int setButtonLuaCallback(lua_State* L)
{
    ButtonCallbackArgs args;
    if (!readButtonCallbackArgs(L, args))
        return 0;
    args.element->setPropEventCallback(
        [table = args.table, function = args.function, value = args.value](unsigned, unsigned event, long) {
            // With ('CB', 'hit', 7), event 1 calls CB.hit(7) and is taken. Other events return
            // false and go on to the element's listeners.
            if (event != 1)
                return false;
            game::callLuaProc(tableOrNull(table), function.c_str(), value);
            return true;
        });
    return 0;
}

// Unlike setButtonLuaCallback, this passes on every event with its number, and the script's answer
// decides whether the event is taken: event 3 with value 9 calls full(3, 9).
int setButtonFullLuaCallback(lua_State* L)
{
    ButtonCallbackArgs args;
    if (!readButtonCallbackArgs(L, args))
        return 0;
    args.element->setPropEventCallback(
        [table = args.table, function = args.function, value = args.value](unsigned, unsigned event, long) {
            return game::callLuaFunc<bool>(tableOrNull(table), function.c_str(), int32_t(event), value);
        });
    return 0;
}

const luaL_Reg kNavigationFunctions[] = {
    {"gotoPageFromLUA", gotoPageFromLUA},
    {"gotoPageFromLUAWithParam", gotoPageFromLUAWithParam},
    {"gotoPageFromLUAWithParamWithPhantomArmy", gotoPageFromLUAWithParamWithPhantomArmy},
    {"showPopupFromLUA", showPopupFromLUA},
    {"closePopupFromLUA", closePopupFromLUA},
    {"closeConcretePopup", closeConcretePopup},
    {"getTopPageName", getTopPageName},
    {"pageFadeIn", pageFadeIn},
    {"pageFadeOut", pageFadeOut},
    {"pageSetForceElement", pageSetForceElement},
    {"BasePage_getPopupByRoot", BasePage_getPopupByRoot},
    {"setButtonLuaCallback", setButtonLuaCallback},
    {"setButtonFullLuaCallback", setButtonFullLuaCallback},
};

// The kinds of star base the main page may show.
const luaZyr::LuaConstant kInitPageTypes[] = {
    {"tOwnStarBase", 0},
    {"tGuestStarBase", 1},
    {"tStarBaseForAttack", 2},
    {"tStarBaseForReplay", 3},
    {"tStarBaseForRevenge", 4},
    {"tStarBaseForStrongestTopAttack", 5},
    {"tStarBaseForStrongestTopReplay", 6},
    {"tStarBaseForDuelAttack", 7},
    {"tStarBaseForDuelReplay", 8},
    {"tStarBaseForTutorialAttack", 9},
    {"tDevStarBase", 10},
    {"tDevMission", 11},
    {"tDevMissionSpace", 12},
    {"tDevStarBaseForAttack", 13},
    {"tDevStarBaseForAttackCompany", 14},
    {"tDevStarBaseForAttackSpaceBase", 15},
    {"tDevStarBaseForAttackSpaceCompany", 16},
    {"tDevStarBaseForAttackCorpMassacre", 17},
    {"tStarBaseForRaidAttack", 18},
    {"tStarBaseForRaidReplay", 19},
    {"tStarBaseForWarAttack", 20},
    {"tStarBaseForWarReplay", 21},
    {"tEventStarBase", 22},
    {"tStarBaseForEventAttack", 23},
    {"tDevStarBaseEvent", 24},
    {"tDevStarBaseSpace", 25},
    {"tStarBaseForEventReplay", 26},
    {"tOwnSpaceStarBase", 27},
    {"tStarBaseForAttackSpace", 28},
    {"tStarBaseForReplaySpace", 29},
    {"tGuestSpaceStarBase", 30},
    {"tStarBaseDefense", 31},
    {"tDevStarBaseDefense", 32},
    {"tStarBaseForCorpMassacreAttack", 33},
    {"tStarBaseForMassacreAttack", 34},
};

const luaL_Reg kBasePageMethods[] = {
    {"setBlocked", basePage_setBlocked},
};

// The constants become the table InitPageType, so a script writes InitPageType.tGuestStarBase for
// 1.
const luaZyr::LuaBindings gBindings([] {
    luaZyr::addLuaClass<BasePage>(kBasePageMethods);
    luaZyr::addLuaFunctions(kNavigationFunctions);
    luaZyr::addLuaConstants("InitPageType", kInitPageTypes);
});
}  // namespace

BasePage::InitPageParams BasePage::readParams(const PageParams& params)
{
    return params.isType<InitPageParams>() ? params.getValue<InitPageParams>() : InitPageParams();
}

// The box must hold an InitPageParams itself, since readParams tests for exactly that type and
// otherwise falls back to the defaults.
PageParams BasePage::makeParams(const InitPageParams& init)
{
    PageParams params;
    params.setValue(init);
    return params;
}

SimpleString<128> BasePage::pageNameFromPath(const char* path)
{
    const char* name = path ? path : "";
    // Moves on past each slash, so "a/b/c/Name.v2.lua" leaves "Name.v2.lua", and a path ending in
    // a slash leaves an empty name.
    while (const char* slash = strchr(name, '/'))
        name = slash + 1;
    SimpleString<128> out;
    // strcspn counts the characters before the first dot, or the whole name without one: 4 for
    // "Name.v2.lua", giving "Name".
    out.format("%.*s", int(strcspn(name, ".")), name);
    return out;
}

// Covers a page deleted without deinit. Here the forced element is released altogether, while
// deinit only takes the page off it and leaves it forced.
BasePage::~BasePage()
{
    delete mFader;
    if (gForcedListener == this)
        releaseForcedElement();
}

bool BasePage::init(const PageParams& params)
{
    // The old fader is deleted before the pointer is reset, so a second init does not leak it.
    mRoot = nullptr;
    delete mFader;
    mFader = nullptr;
    mBlocked = false;
    const InitPageParams init = readParams(params);
    mName = pageNameFromPath(init.mScriptPath.c_str());
    Page::init(params);

    // The script runs again every time a page is made from it.
    luaZyr::loadScript(init.mScriptPath.c_str(), file::stData);
    // The table is found by mName, so the name must be set and the script loaded first. "onCreate"
    // may return nil; the page then lives on without a root, and later uses of mRoot test for
    // that.
    mRoot = static_cast<UIElement*>(game::callLuaFuncObject(kElementMetatable, mName.c_str(), "onCreate", screenSize(),
                                                            init.mInitPageType, init.mStrParam1.c_str(), init.mIntParam,
                                                            init.mStrParam2.c_str(), init.mWithPhantomArmy));
    if (mRoot)
    {
        mRoot->addListener(this);
        mRoot->setLayer(init.mLayer);
        // This is the screen's own root element, not the page's root returned by
        // BasePage::getRoot.
        if (UIElement* screen = UIElement::getRoot())
            screen->addChild(mRoot);
    }
    event::regListener(EVENT_SCREEN_RESIZED, this);
    // A new full page comes out of black.
    if (!isPopup())
    {
        mFader = new PageFader(this);
        // The fader's words describe the black: fadeIn covers the page and fadeOut uncovers it.
        mFader->fadeOut(kDefaultFadeSeconds);
    }
    sendToCrashLog("show page: %s", mName.c_str());
    return true;
}

// The order matters. The resize listener goes first, so no event reaches a half-closed page. The
// calls that need the root come before "onDestroy", because that function removes the root, and
// onElementRemoved then sets mRoot to null.
void BasePage::deinit()
{
    event::unregListener(EVENT_SCREEN_RESIZED, this);
    if (mRoot)
        game::callLuaProc("IconsManager", "unload", mRoot->getCharName());
    if (game::isInited())
        game::callLuaProc(nullptr, "onPageDestroy", elementObject(mRoot));
    game::callLuaProc(mName.c_str(), "onDestroy");
    // The script removes the element in its "onDestroy"; the page only forgets it.
    if (mRoot && !mRoot->isRemoved())
        mRoot->removeListener(this);
    mRoot = nullptr;
    delete mFader;
    mFader = nullptr;
    // A switch still waiting for its fade is dropped with the page.
    mNextPageName.clear();
    // The forced element outlives the page: it must not keep the page as a listener.
    if (gForcedListener == this)
    {
        if (gForcedElement && !gForcedElement->isRemoved())
            gForcedElement->removeListener(this);
        gForcedListener = nullptr;
    }
    Page::deinit();

    Page* top = page_manager::getTopPage();
    const BasePage* topPage = dynamic_cast<const BasePage*>(top);
    // "none" also stands for the case where this page is still the top one. A BasePage is named
    // after its script, another kind of page by its manager name.
    const char* topName = top && top != this ? (topPage ? topPage->mName.c_str() : top->getName().c_str()) : "none";
    sendToCrashLog("return to page: %s", topName);
}

// The script hears its update even without a root. The two notification tables are updated only
// once the profile has a star base.
void BasePage::update(float dt)
{
    if (mRoot)
        mRoot->update(dt);
    game::callLuaProc(mName.c_str(), "onUpdate", dt);
    if (gameAPI::profile::getStarBase())
    {
        game::callLuaProc("Notification", "onUpdate", dt);
        game::callLuaProc("NoInternetNotification", "onUpdate", dt);
    }
    game::callLuaProc("PopupManager", "checkNeededPopup");
}

void BasePage::onInput(const InputEvent& event)
{
    onInputEvent(event);
}

bool BasePage::onInputEvent(const InputEvent& event)
{
    // False leaves the event unclaimed; a derived page overrides this method to do more.
    game::callLuaProc("PopupManager", "onInputEvent", int32_t(event.type));
    return false;
}

bool BasePage::onButtonClicked(UIElement*, const char* path)
{
    return game::callLuaFunc<bool>(mName.c_str(), "onButtonClicked", path);
}

bool BasePage::onCustomPropEvent(UIElement*, const char* path, int kind, int event, long parameter)
{
    return game::callLuaFunc<bool>(mName.c_str(), "onCustomPropEvent", path, unsigned(kind), unsigned(event),
                                   parameter);
}

void BasePage::onEvent(unsigned char id, void*)
{
    if (id != EVENT_SCREEN_RESIZED)
        return;
    // The fader follows the new screen size even when the page has no root.
    if (mFader)
        mFader->onScreenResized();
    if (!mRoot)
        return;
    // The root gets its size before the script is called, so "onChangeRootSize" can lay out its
    // children by it.
    mRoot->setSize(screenSize());
    game::callLuaProc(mName.c_str(), "onChangeRootSize");
}

void BasePage::onPopupClosed(const std::string&, PageParams&)
{
    game::callLuaProc(mName.c_str(), "onCloseTopPopup");
}

// A script may remove the page's root before the page ends (its own
// "onDestroy" does, a stray call anywhere can): the page forgets it then, as
// the element is deleted with the next flush.
void BasePage::onElementRemoved(UIElement* element)
{
    // The page may also be a listener of the forced element, whose removal must leave mRoot alone.
    if (element == mRoot)
        mRoot = nullptr;
}

// Acts only when the screen has become fully black; the end of the opening fade-out is ignored.
void BasePage::onFadeDone(int32_t status)
{
    if (status != PageFader::sFadeIn)
        return;
    if (!mNextPageName.empty())
    {
        const PageParams params = mNextPageParams;
        page_manager::gotoPage(mNextPageName.c_str(), params);
        // Cleared so that a later fadeIn asked for by a script ends without repeating the switch.
        mNextPageName.clear();
    }
    // Called with or without a switch. gotoPage only requests the change, so the old page's script
    // still hears this before the next page is created.
    game::callLuaProc(mName.c_str(), "onFadeInDone");
}

// An empty or null name still fades to black but switches nowhere, since onFadeDone tests the
// name.
bool BasePage::gotoPageWithFade(const char* pageName, const PageParams& params, float seconds)
{
    if (!mFader)
        return false;
    mNextPageName = pageName ? pageName : "";
    mNextPageParams = params;
    mFader->fadeIn(seconds);
    return true;
}

void BasePage::fadeIn(float seconds)
{
    // The check reports under the text "mFader" and yields false for a page without a fader, such
    // as a popup.
    if (!ZYR_CHECK_TEXT(mFader, "mFader"))
        return;
    mFader->fadeIn(seconds > 0.0f ? seconds : kDefaultFadeSeconds);
}

void BasePage::fadeOut(float seconds)
{
    if (!ZYR_CHECK_TEXT(mFader, "mFader"))
        return;
    mFader->fadeOut(seconds > 0.0f ? seconds : kDefaultFadeSeconds);
}

// `seconds` reaches the fader as given; the default for zero is applied in fadeIn and fadeOut, not
// on this path.
void BasePage::gotoGUIPage(const PageParams& params, float seconds)
{
    BasePage* current = currentBasePage();
    if (current && current->gotoPageWithFade("GUIPage", params, seconds))
        return;
    page_manager::gotoPage("GUIPage", params);
}

bool BasePage::isPageSwitchInProgress()
{
    const BasePage* current = currentBasePage();
    if (!current || !current->mFader)
        return false;
    return current->mFader->isFading() || page_manager::isChangingPage();
}

void BasePage::setForcedElement(UIElement* element)
{
    // The old element is let go first, even if it is the same one, so that its listeners are not
    // added twice.
    releaseForcedElement();
    if (!element)
        return;
    // Without the watch the pointer could outlive its element, so an element that cannot be
    // watched is not forced at all.
    if (element->isRemoved() || !element->addListener(&gForcedWatch))
    {
        ZYR_LOG_WARNING("pageSetForceElement: '%s' cannot be watched, not forced\n", element->getCharName());
        return;
    }
    gForcedElement = element;
    // The page's listening is optional: if it fails, the element stays forced and gForcedListener
    // stays null.
    if (BasePage* page = currentBasePage(); page && element->addListener(page))
        gForcedListener = page;
}

UIElement* BasePage::getForcedElement()
{
    return gForcedElement;
}

bool BasePage::processForcedElementInput(const InputEvent& event)
{
    UIProp* button = gForcedElement ? gForcedElement->getProp(uiptButton) : nullptr;
    return button && button->handleInput(event);
}

// Roots are compared by address and never read, so a pointer to a deleted element may be passed.
BasePage* BasePage::findPopupByRoot(const UIElement* root)
{
    for (int32_t i = 0; i < page_manager::getPopupsCount(); ++i)
    {
        BasePage* page = dynamic_cast<BasePage*>(page_manager::getPopup(i));
        if (page && page->mRoot == root)
            return page;
    }
    return nullptr;
}

game::ScriptObject BasePage::elementObject(UIElement* element)
{
    // The leading :: picks the function at the top of this file; without it the method would call
    // itself.
    return ::elementObject(element);
}

const char* game::getBasePageMetatableName()
{
    return luaZyr::LuaType<BasePage>::luaClass().getMetatableName();
}
