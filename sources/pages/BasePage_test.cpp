// The game's pages on a running engine: the page name from the script path,
// the start parameters, the main page's life with its script (root element,
// crash-log lines, clicks, updates) and the Lua state it owns.
#include "pages/BasePage.h"
#include "pages/GUIPage.h"
#include "gameplay/input/InputManager.h"
#include "pages/PopupPage.h"

#include "core/PlatformCallbacks.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "graphics/render/Render.h"
#include "lua/LuaZyr.h"
#include "lua/LuaZyrEngineExport.h"
#include "testing/EngineTestParams.h"
#include "app/InputEvent.h"
#include "gameplay/game/Game.h"
#include "gameplay/game/GameLuaCalls.h"
#include "ui/elems/props/UIPButton.h"
#include "ui/elems/props/UIProp.h"

#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using namespace qor_test;

// A page script that writes down what it is told and builds its root with
// the test's element maker.
const char* const kProbePage = R"(
told = {}
function note(text) told[#told + 1] = text end
Probe = {}
function Probe.onCreate(size, pageType, s1, i, s2, phantom)
    note(string.format("create %dx%d %d %s %d %s %s", size.x, size.y, pageType, s1, i, s2, tostring(phantom)))
    return pageTest_makeElement("probeRoot")
end
function Probe.onDestroy() note("destroy") end
function Probe.onUpdate(dt) note("update") end
function Probe.onButtonClicked(name) note("clicked " .. name) return name == "move" end
function Probe.onChangeRootSize() note("resized") end
function Probe.onTouchMap() note("map") end
function Probe.buildingBuilt() note("built") end
function Probe.onCloseTopPopup() note("closedTop") end
function Probe.onFadeInDone() note("fadeInDone") end
function Probe.onCustomPropEvent(name, kind, event, data)
    note(string.format("prop %s %d %d %d", name, kind, event, data))
    return data == 7
end
Notification = {}
function Notification.onUpdate(dt) note("notification") end
NoInternetNotification = {}
function NoInternetNotification.onUpdate(dt) end
PopupManager = {busy = false}
function PopupManager.checkNeededPopup() end
function PopupManager.onInputEvent(kind) end
function PopupManager.onCreate(root) note("pm create " .. root:getCharName()) end
function PopupManager.onDestroy(root) note("pm destroy " .. root:getCharName()) end
function PopupManager.onUpdate(dt) end
function PopupManager.isInProccesing() return PopupManager.busy end
AssistPanel = {updated = {}}
function AssistPanel.updatePanel(name, dt) AssistPanel.updated[name] = (AssistPanel.updated[name] or 0) + 1 end
function AssistPanel.removePanel(name) note("panel remove " .. name) end
UITools = {canClose = false}
function UITools.canClosePopup() return UITools.canClose end
CB = {}
function CB.hit(value) note("hit " .. value) end
function CB.full(event, value) note("full " .. event .. " " .. value) return event == 3 end
IconsManager = {}
function IconsManager.unload(name) note("unload " .. name) end
)";

// A page without a root: its "onCreate" returns nil. It defines no `told`, and it brings its own
// PopupManager because each page starts with a fresh Lua state.
const char* const kOtherPage = R"(
Other = {}
function Other.onCreate() return nil end
function Other.onDestroy() end
function Other.onUpdate(dt) end
PopupManager = {}
function PopupManager.checkNeededPopup() end
)";

// A popup script whose table is `name`; its root is "<name>Root".
std::string popupScript(const std::string& name)
{
    std::string text = R"(
NAME = {}
function NAME.onCreate(size) note("create NAME") return pageTest_makeElement("NAMERoot") end
function NAME.onDestroy() note("destroy NAME") end
function NAME.onUpdate(dt) end
function NAME.onButtonClicked(name) note("NAME clicked " .. name) return true end
function NAME.onChangeRootSize(size) note("NAME resized") end
function NAME.onCloseTopPopup() note("NAME closedTop") end
)";
    // The search resumes at the replaced spot, so a `name` that itself contains "NAME" would never
    // let the loop end. For "Pop1" the script builds "Pop1Root" and notes "create Pop1".
    for (size_t at = text.find("NAME"); at != std::string::npos; at = text.find("NAME", at))
        text.replace(at, 4, name);
    return text;
}

// A root element "name" with a child "move", pushed as the UI's script objects are.
int makeElement(lua_State* L)
{
    UIElement* root = UIElement::create(lua_tostring(L, 1), true);
    UIElement* move = UIElement::create("move", root, 0, true);
    // With the position set below, the button covers 10 to 110 across and 10 to 60 down. The
    // tests' tap at (30, 30) hits it and the one at (600, 400) misses.
    move->setSize(Vec2(100, 50));
    move->setPosition(Vec2(10, 10), true);
    move->getOrCreateProp<UIPButton>();
    // The container is built in memory that Lua owns and collects, so nothing here deletes it.
    new (lua_newuserdata(L, sizeof(luaZyr::LuaPtrContainer))) luaZyr::LuaPtrContainer(root);
    // If the name is already registered, luaL_newmetatable pushes the existing table, so the
    // element gets the same metatable as the UI's own script objects.
    luaL_newmetatable(L, "luaL_UIElement");
    lua_setmetatable(L, -2);
    return 1;
}
const luaL_Reg kTestFunctions[] = {{"pageTest_makeElement", makeElement}};
const luaZyr::LuaBindings gBindings([] { luaZyr::addLuaFunctions(kTestFunctions); });

// Global because the callbacks that fill these are plain functions without captures. They outlive
// a test, so they have to be reset before use.
std::vector<std::string> gCrashLog;
int gMapTouches = 0;
void countMapTouch(unsigned char, void*)
{
    ++gMapTouches;
}

// Sends one finger's touch straight into the event system. The point is written to both position
// lists, so a handler finds it in either.
void touch(InputEvent::Type type, const Vec2& at)
{
    InputEvent event;
    event.type = type;
    event.count = 1;
    event.positions[0] = at;
    event.allCount = 1;
    event.allPositions[0] = at;
    event::fireEvent(EVENT_TOUCHES, &event);
}

void tap(const Vec2& at)
{
    touch(InputEvent::itBegan, at);
    touch(InputEvent::itEnded, at);
}

class PageTest : public GameAPITest
{
protected:
    void adjustParams(app::InitParams& params) override
    {
        // mkdtemp writes the unique name over the X's, so the pattern must be a writable array.
        char pattern[] = "/tmp/qor_pages_XXXXXX";
        mRoot = mkdtemp(pattern);
        zyr_test::useStorageRoots(params, mRoot);
        fs::create_directories(mRoot + "/data/scripts/ui");
        std::ofstream(mRoot + "/data/scripts/init.lua") << "function Vec2(x, y) return {x = x, y = y} end\n";
        // The name has two dots on purpose: the table is "Probe", cut at the first one.
        std::ofstream(mRoot + "/data/scripts/ui/Probe.page.lua") << kProbePage;
        std::ofstream(mRoot + "/data/scripts/ui/Other.lua") << kOtherPage;
        // The same script again with a second name for its table, so that a page called "Third"
        // finds its functions.
        std::ofstream(mRoot + "/data/scripts/ui/Third.lua") << kOtherPage << "Third = Other\n";
        for (const char* name : {"Pop1", "Pop2", "Pop3"})
            std::ofstream(mRoot + "/data/scripts/ui/" + name + ".lua") << popupScript(name);
    }
    void SetUp() override
    {
        GameAPITest::SetUp();
        pages::linkCreators();
        gCrashLog.clear();
        ::platform::setCrashLogMessage([](const char* text) {
            gCrashLog.push_back(text);
            return int32_t(0);
        });
    }
    void TearDown() override
    {
        // The pages are closed while Lua and the engine still run, because their deinit calls the
        // scripts. The script folder is deleted last.
        page_manager::shutdown();
        page_manager::init();
        luaZyr::destroy();
        GameAPITest::TearDown();
        fs::remove_all(mRoot);
    }

    // Runs a chunk and gives its first result as text: "nil" for none, "<error: ...>" for a
    // failure.
    static std::string eval(const std::string& code)
    {
        lua_State* L = luaZyr::getState();
        // A test may ask after the last page has closed, when no Lua state exists.
        if (!L)
            return "<no state>";
        std::string result;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
            result = std::string("<error: ") + lua_tostring(L, -1) + ">";
        else
            result = lua_tostring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1);
        lua_settop(L, 0);
        return result;
    }
    // The fallback to an empty table is for scripts such as Other, which keep no notes. The notes
    // are joined with ", " in the order they were made.
    static std::string told() { return eval("return table.concat(told or {}, ', ')"); }

    // Opens the main page with `script` and runs frames until it is current
    // and has come out of black.
    BasePage* open(BasePage::InitPageParams params)
    {
        // Kept so that the wait below can tell the new page from the old one, which stays current
        // until the switch is carried out.
        const Page* before = page_manager::getCurrentPage();
        if (!page_manager::gotoPage("GUIPage", BasePage::makeParams(params)))
            return nullptr;
        // Three things must hold: no change is pending, another page is current, and its opening
        // fade is over. Without the last, a test would start in the middle of a fade.
        pumpUntil([&] {
            return !page_manager::isChangingPage() && page_manager::getCurrentPage() != before &&
                   !BasePage::isPageSwitchInProgress();
        });
        return dynamic_cast<BasePage*>(page_manager::getCurrentPage());
    }

    // The fields differ from one another and from their defaults, so a swapped or lost one shows
    // up in the script's "create" note.
    static BasePage::InitPageParams probeParams()
    {
        BasePage::InitPageParams params;
        params.mScriptPath = "scripts/ui/Probe.page.lua";
        params.mLayer = 321;
        params.mInitPageType = 4;
        params.mStrParam1 = "one";
        params.mStrParam2 = "two";
        params.mIntParam = 9;
        params.mWithPhantomArmy = true;
        return params;
    }

    // The temporary folder of this test, not a page's root element.
    std::string mRoot;
};

TEST(PageNames, TheNameIsTheScriptsFileNameUpToItsFirstDot)
{
    // "Name.v2.lua" shows that the first dot counts, not the last. A path that ends in a slash has
    // no file name and gives an empty one.
    const std::pair<const char*, const char*> kCases[] = {
        {"scripts/ui/HUD.lua", "HUD"},
        {"a/b/c/Name.v2.lua", "Name"},
        {"Plain.lua", "Plain"},
        {"scripts/NoExtension", "NoExtension"},
        {"", ""},
        {"scripts/ui/", ""},
    };
    for (const auto& [path, name] : kCases)
        EXPECT_STREQ(BasePage::pageNameFromPath(path).c_str(), name) << path;
}

TEST(PageParams, TheRecordTravelsWholeAndAnotherTypeGivesTheDefaults)
{
    BasePage::InitPageParams in;
    in.mScriptPath = "scripts/ui/HUD.lua";
    in.mLayer = 10000;
    in.mInitPageType = 22;
    in.mStrParam1 = "a";
    in.mStrParam2 = "b";
    in.mIntParam = -3;
    in.mWithPhantomArmy = true;
    const BasePage::InitPageParams out = BasePage::readParams(BasePage::makeParams(in));
    EXPECT_STREQ(out.mScriptPath.c_str(), "scripts/ui/HUD.lua");
    EXPECT_EQ(out.mLayer, 10000);
    EXPECT_EQ(out.mInitPageType, 22);
    EXPECT_STREQ(out.mStrParam1.c_str(), "a");
    EXPECT_STREQ(out.mStrParam2.c_str(), "b");
    EXPECT_EQ(out.mIntParam, -3);
    EXPECT_TRUE(out.mWithPhantomArmy);

    // The box holds a plain integer, so readParams finds another type and gives a fresh record.
    const BasePage::InitPageParams defaults = BasePage::readParams(PageParams(int32_t(5)));
    EXPECT_TRUE(defaults.mScriptPath.empty());
    EXPECT_EQ(defaults.mLayer, 0);
    EXPECT_EQ(defaults.mInitPageType, -1);
    EXPECT_EQ(defaults.mIntParam, 0);
    EXPECT_FALSE(defaults.mWithPhantomArmy);
}

TEST_F(PageTest, TheMainPageBuildsItsRootFromTheScriptAndJoinsTheScreenAtItsLayer)
{
    BasePage* page = open(probeParams());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getName(), "GUIPage");
    EXPECT_STREQ(page->getPageName().c_str(), "Probe");
    const Vec2 screen = Render::get()->getScreenSize();
    // Frames ran while the page came out of black and added "update" notes. The text is cut before
    // the first of them, leaving the "create" note: screen size, type 4, "one", 9, "two", true.
    EXPECT_EQ(told().substr(0, told().find(", update")),
              "create " + std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)) + " 4 one 9 two true");
    UIElement* root = page->getRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->getCharName(), "probeRoot");
    EXPECT_EQ(root->getParent(), UIElement::getRoot());
    EXPECT_EQ(root->getLayer(), 321);
    // One line only: no earlier page was closed, so there is no "return to page" line.
    EXPECT_EQ(gCrashLog, std::vector<std::string>{"show page: Probe"});

    // A click on the root's child reaches the script, which takes it.
    eval("told = {}");
    EXPECT_TRUE(UIElement::notifyPropEvent(root->getChild("move"), uiptButton, 1, 0));
    // The script's property handler hears the event first. It answers false, as the data is 0 and
    // not 7, so the event goes on as a click, which the script takes because the name is "move".
    EXPECT_EQ(told(), "prop move " + std::to_string(uiptButton) + " 1 0, clicked move");

    // Other prop events go to the script's handler, whose answer counts.
    eval("told = {}");
    // The probe answers true only for data 7, so the first event is taken and the second is not.
    // Neither is a button event, so no click is noted.
    EXPECT_TRUE(UIElement::notifyPropEvent(root->getChild("move"), uiptSlider, 3, 7));
    EXPECT_FALSE(UIElement::notifyPropEvent(root->getChild("move"), uiptSlider, 3, 8));
    EXPECT_EQ(told(),
              "prop move " + std::to_string(uiptSlider) + " 3 7, prop move " + std::to_string(uiptSlider) + " 3 8");

    // A screen resize gives the root the screen's size, then tells the script.
    root->setSize(Vec2(1, 1));
    eval("told = {}");
    // The root was given a wrong size just before, so the match below can come only from this
    // event.
    event::fireEvent(EVENT_SCREEN_RESIZED, nullptr);
    EXPECT_EQ(root->getSize(), screen);
    EXPECT_EQ(told(), "resized");
}

TEST_F(PageTest, ATapOnTheButtonIsTheScriptsClickAndOtherTapsGoToTheMapOnceTheGameRuns)
{
    ASSERT_NE(open(probeParams()), nullptr);
    event::regCallback(EVENT_MAP_TOUCHED, countMapTouch);
    gMapTouches = 0;
    // Answers false without a note, so the button's event goes on to become a click and `told`
    // holds clicks and map touches alone.
    eval("function Probe.onCustomPropEvent() return false end told = {}");
    tap(Vec2(30, 30));
    tap(Vec2(600, 400));
    EXPECT_EQ(told(), "clicked move");
    // Before the game runs, the tap beside the button goes nowhere.
    EXPECT_EQ(gMapTouches, 0);

    game::init(0);  // the game runs (its logic script is not part of this data)
    ASSERT_TRUE(game::isInited());
    eval("told = {}");
    tap(Vec2(30, 30));
    tap(Vec2(600, 400));
    // The button takes the first tap. The second misses it, and its press and its release are each
    // passed to the map, which makes two.
    EXPECT_EQ(told(), "clicked move, map, map");
    EXPECT_EQ(gMapTouches, 2);
    game::shutdown();
    event::unregCallback(EVENT_MAP_TOUCHED, countMapTouch);
}

TEST_F(PageTest, ThePlacingModesTakeEveryTouchAndAPlacementEndsWithTheRelease)
{
    ASSERT_NE(open(probeParams()), nullptr);
    event::regCallback(EVENT_MAP_TOUCHED, countMapTouch);
    eval("function Probe.onCustomPropEvent() return false end");
    game::init(0);
    ASSERT_TRUE(game::isInited());
    struct Case
    {
        int32_t scrollElem;  // -1: pre-builder mode only, no building chosen
        const char* told;
    };
    // The button still takes its tap; the map gets both touches of it.
    const Case cases[] = {{-1, "map, clicked move, map"}, {4, "map, clicked move, built, map"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scrollElem);
        gMapTouches = 0;
        // Set anew in each pass, because the release at the end of a pass ends the placement.
        input_manager::setPrebuilderMode();
        input_manager::selectScrollElem(c.scrollElem);
        eval("told = {}");
        touch(InputEvent::itBegan, Vec2(30, 30));
        touch(InputEvent::itEnded, Vec2(30, 30));
        // With building 4 chosen, the press gives "map" and the release gives "clicked move", then
        // "built", then "map". With -1 no building is chosen, so "built" is missing.
        EXPECT_EQ(told(), c.told);
        EXPECT_EQ(gMapTouches, 2);
    }
    // Pointer kinds never reach the map, not even while placing.
    input_manager::setPrebuilderMode();
    // A building is chosen again so that the pointer events arrive while placing is on.
    input_manager::selectScrollElem(4);
    gMapTouches = 0;
    touch(InputEvent::itPointerOver, Vec2(600, 400));
    touch(InputEvent::itPointerCheckLeave, Vec2(600, 400));
    EXPECT_EQ(gMapTouches, 0);
    // The placing mode lives outside the page, so it is cleared here and does not reach the next
    // test.
    input_manager::reset();
    game::shutdown();
    event::unregCallback(EVENT_MAP_TOUCHED, countMapTouch);
}

TEST_F(PageTest, UpdatesReachThePageAndItsCompanionsOnlyWithABase)
{
    ASSERT_NE(open(probeParams()), nullptr);
    eval("told = {}");
    app::update(0.05f);
    // No profile is loaded yet, so update skips the notification tables.
    EXPECT_EQ(told(), "update");
    ASSERT_TRUE(loadOwnBase());
    eval("told = {}");
    app::update(0.05f);
    // Both notification tables are called now, but the probe's NoInternetNotification writes no
    // note.
    EXPECT_EQ(told(), "update, notification");
}

// A root a script removed is forgotten: the page's updates, resizes and end
// go on without it once it is deleted.
TEST_F(PageTest, ARootRemovedByAScriptIsForgottenBeforeItIsDeleted)
{
    BasePage* page = open(probeParams());
    ASSERT_NE(page, nullptr);
    UIElement* root = page->getRoot();
    ASSERT_NE(root, nullptr);
    // Removal tells the listeners at once, so the page has dropped its pointer before the flush
    // deletes the element.
    root->remove();
    EXPECT_EQ(page->getRoot(), nullptr);
    UIElement::flushDeferred();  // the root is deleted here
    eval("told = {}");
    app::update(0.05f);
    event::fireEvent(EVENT_SCREEN_RESIZED, nullptr);
    EXPECT_EQ(told(), "update");  // no root to resize: the script hears nothing
    BasePage::InitPageParams other;
    other.mScriptPath = "scripts/ui/Other.lua";
    // Opening another page closes the first one, which runs deinit with a null root.
    EXPECT_NE(open(other), nullptr);
}

TEST_F(PageTest, LeavingTheMainPageEndsItsLuaStateAndTheNextStartsAFreshOne)
{
    ASSERT_NE(open(probeParams()), nullptr);
    lua_State* first = luaZyr::getState();
    ASSERT_NE(first, nullptr);
    // A marker in the old state. Comparing state pointers would prove little, since a new state
    // may get the old address.
    eval("kept = 'old state'");
    BasePage::InitPageParams other;
    other.mScriptPath = "scripts/ui/Other.lua";
    BasePage* page = open(other);
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->getPageName().c_str(), "Other");
    EXPECT_EQ(page->getRoot(), nullptr);
    EXPECT_EQ(eval("return kept"), "nil");
    // Show Probe, return to some page, show Other. The middle line is checked by its start alone.
    EXPECT_EQ(gCrashLog.size(), 3u);
    EXPECT_EQ(gCrashLog.front(), "show page: Probe");
    EXPECT_EQ(gCrashLog.back(), "show page: Other");
    EXPECT_EQ(gCrashLog[1].rfind("return to page: ", 0), 0u) << gCrashLog[1];

    // Closing every page (the session restart's first step) leaves no state.
    page_manager::shutdown();
    // The state ends with the last page, and the final log line says "none" because no page is
    // left on top.
    EXPECT_EQ(luaZyr::getState(), nullptr);
    EXPECT_EQ(gCrashLog.back(), "return to page: none");
    page_manager::init();
}
}  // namespace

namespace
{
TEST_F(PageTest, AScriptBlocksItsPageThroughThePagesScriptObject)
{
    BasePage* page = open(probeParams());
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(game::getBasePageMetatableName(), "luaL_BasePage");
    lua_State* L = luaZyr::getState();
    // Puts the page on the Lua stack as a script object; the next line stores it as the global
    // `page`.
    luaZyr::toLua(L, page);
    lua_setglobal(L, "page");
    EXPECT_FALSE(page->isBlocked());
    // The chunk returns a word of its own, so a failed call would show as "<error: ...>" instead.
    EXPECT_EQ(eval("page:setBlocked(true) return 'done'"), "done");
    EXPECT_TRUE(page->isBlocked());
    EXPECT_EQ(eval("page:setBlocked(false) return 'done'"), "done");
    EXPECT_FALSE(page->isBlocked());
    // Another value in the object's place is refused with the class's metatable name.
    EXPECT_NE(eval("BasePage.setBlocked(5, true)").find("luaL_BasePage"), std::string::npos);
}
}  // namespace

namespace
{
// The popups' roots by name, and the popup page of each.
UIElement* popupRoot(const char* name)
{
    // Searches the open popups from the bottom and gives null when no root has this name. A popup
    // without a root is passed over.
    for (int32_t i = 0; i < page_manager::getPopupsCount(); ++i)
    {
        auto* page = dynamic_cast<BasePage*>(page_manager::getPopup(i));
        if (page && page->getRoot() && page->getRoot()->getName() == name)
            return page->getRoot();
    }
    return nullptr;
}

class PopupTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        mMain = open(probeParams());
        ASSERT_NE(mMain, nullptr);
        // The main page's update is silenced and its "create" note dropped, so that frames run by
        // the tests add nothing of its own to `told`.
        eval("function Probe.onUpdate() end told = {}");
    }
    // Opens the popup through the script function, as a page script would, and not modal. The
    // popup is there on return, without running a frame.
    void show(const char* name, int layer)
    {
        eval(std::string("showPopupFromLUA('scripts/ui/") + name + ".lua', " + std::to_string(layer) + ", false)");
    }
    BasePage* mMain = nullptr;
};

TEST_F(PopupTest, StackedPopupsRiseOverEachOtherAndOnlyTheFirstHasAListener)
{
    show("Pop1", 100);
    show("Pop2", 100);
    show("Pop3", 50);
    ASSERT_EQ(page_manager::getPopupsCount(), 3);
    EXPECT_EQ(PopupPage::getNumOpen(), 3);
    // A popup is raised by 2000 for each one open below it: 100, then 100 + 2000, then 50 + 4000.
    // The third therefore lies over the second although its own layer is lower.
    EXPECT_EQ(popupRoot("Pop1Root")->getLayer(), 100);
    EXPECT_EQ(popupRoot("Pop2Root")->getLayer(), 2100);
    EXPECT_EQ(popupRoot("Pop3Root")->getLayer(), 4050);
    for (int32_t i = 0; i < 3; ++i)
    {
        auto* popup = dynamic_cast<BasePage*>(page_manager::getPopup(i));
        ASSERT_NE(popup, nullptr);
        // A popup starts blocked, and it has no fader, so a switch with a fade is refused.
        EXPECT_TRUE(popup->isBlocked());
        EXPECT_EQ(popup->getFader(), nullptr);
        EXPECT_FALSE(popup->gotoPageWithFade("GUIPage", PageParams(), 0.3f));
    }
    EXPECT_EQ(told(),
              "create Pop1, pm create Pop1Root, create Pop2, pm create Pop2Root, create Pop3, pm create Pop3Root");
    EXPECT_EQ(eval("return getTopPageName()"), "Pop3Root");
    EXPECT_EQ(eval("return tostring(BasePage_getPopupByRoot(nil))"), "nil");

    // Updates reach every popup's panel.
    app::update(0.05f);
    // The probe's AssistPanel counts updates by root name. The word comes back only if both the
    // lowest and the highest popup have a count.
    EXPECT_EQ(eval("return AssistPanel.updated.Pop1Root and AssistPanel.updated.Pop3Root and 'both'"), "both");

    // The middle one closes by its root; closing a popup over a popup tells nobody.
    eval("told = {}");
    lua_State* L = luaZyr::getState();
    // The element is handed over as a script object, since closeConcretePopup takes the root
    // itself and not its name.
    luaZyr::toLua(L, popupRoot("Pop2Root"));
    lua_setglobal(L, "pop2");
    eval("closeConcretePopup(pop2)");
    // Closing waits for the root's next update, outside any page's call.
    EXPECT_EQ(page_manager::getPopupsCount(), 3);
    app::update(0.05f);
    EXPECT_EQ(page_manager::getPopupsCount(), 2);
    EXPECT_EQ(PopupPage::getNumOpen(), 2);
    eval("closePopupFromLUA(false)");
    app::update(0.05f);
    // Closing gives four notes in a fixed order: panel, popup manager, icons, then the popup's own
    // "onDestroy". `false` closed only the top popup, Pop3. No "closedTop" appears, as both were
    // opened over another popup and have no listener.
    EXPECT_EQ(told(), "panel remove Pop2Root, pm destroy Pop2Root, unload Pop2Root, destroy Pop2, "
                      "panel remove Pop3Root, pm destroy Pop3Root, unload Pop3Root, destroy Pop3");
    EXPECT_EQ(eval("return getTopPageName()"), "Pop1Root");

    // The first popup's listener is the main page.
    eval("told = {}");
    eval("closePopupFromLUA(true)");
    app::update(0.05f);
    // "closedTop" comes last: the main page hears of the closing after the popup's script has
    // finished.
    EXPECT_EQ(told(), "panel remove Pop1Root, pm destroy Pop1Root, unload Pop1Root, destroy Pop1, closedTop");
    EXPECT_EQ(PopupPage::getNumOpen(), 0);
    EXPECT_EQ(eval("return getTopPageName()"), "probeRoot");
}

TEST_F(PopupTest, ANewPopupIgnoresInputUntilItsScriptUnblocksIt)
{
    show("Pop1", 100);
    tap(Vec2(30, 30));
    // The tap adds no note: the popup is still blocked, and the main page below does not get the
    // tap either.
    EXPECT_EQ(told(), "create Pop1, pm create Pop1Root");
    lua_State* L = luaZyr::getState();
    luaZyr::toLua(L, popupRoot("Pop1Root"));
    lua_setglobal(L, "pop1");
    // The popup's page is found from its root and unblocked by the script itself. The notes are
    // cleared in the same chunk.
    eval("BasePage_getPopupByRoot(pop1):setBlocked(false) told = {}");
    tap(Vec2(30, 30));
    // The popup takes the tap; the main page below hears nothing.
    EXPECT_EQ(told(), "Pop1 clicked move");

    // A popup that closes itself from its own button is gone after the next update.
    eval("function Pop1.onButtonClicked(name) closeConcretePopup(pop1) return true end");
    tap(Vec2(30, 30));
    // Still open right after the tap, because the click handler only queued the closing.
    EXPECT_EQ(page_manager::getPopupsCount(), 1);
    app::update(0.05f);
    EXPECT_EQ(page_manager::getPopupsCount(), 0);
}

TEST_F(PopupTest, AResizeWhileThePopupManagerIsBusyIsAppliedOnceOnTheFirstFreeUpdate)
{
    show("Pop1", 100);
    show("Pop2", 100);
    // The probe's isInProccesing returns this flag, so the popups see a busy manager.
    eval("PopupManager.busy = true told = {}");
    event::fireEvent(EVENT_SCREEN_RESIZED, nullptr);
    app::update(0.05f);
    EXPECT_EQ(told(), "resized");  // the main page resizes; the popups wait
    eval("PopupManager.busy = false told = {}");
    app::update(0.05f);
    // The second frame shows that the delayed resize is applied once and not repeated.
    app::update(0.05f);
    // Only the top popup resizes itself.
    EXPECT_EQ(told(), "Pop2 resized");
    eval("told = {}");
    event::fireEvent(EVENT_SCREEN_RESIZED, nullptr);
    // With the manager free, the popup resizes during the event itself and is told before the main
    // page.
    EXPECT_EQ(told(), "Pop2 resized, resized");
}

TEST_F(PopupTest, TheBackRequestClosesThroughTheCloseButtonOnlyWhenAllowed)
{
    show("Pop1", 100);
    eval("told = {}");
    event::fireEvent(EVENT_PAGE_MANAGER_RESERVED, nullptr);
    // canClosePopup answers false at first, so the request is dropped without a word to the
    // popup's script.
    EXPECT_EQ(told(), "");
    eval("UITools.canClose = true");
    event::fireEvent(EVENT_PAGE_MANAGER_RESERVED, nullptr);
    // The script gets a click named "CloseButton" although its root has no such child. The popup
    // is still blocked from its opening, which does not hold this request back.
    EXPECT_EQ(told(), "Pop1 clicked CloseButton");
}

TEST_F(PageTest, FadesBelongToFullPagesOnly)
{
    BasePage* page = open(probeParams());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->getFader(), nullptr);
    EXPECT_FALSE(BasePage::isPageSwitchInProgress());
    eval("pageFadeOut(0)");
    EXPECT_EQ(page->getFader()->getStatus(), PageFader::sFadeOut);
    EXPECT_TRUE(BasePage::isPageSwitchInProgress());
    // 0 is the default 0.3 s: the fade is still running after 0.25 s.
    for (int i = 0; i < 5; ++i)
        app::update(0.05f);
    // Five frames of 0.05 make 0.25 seconds, short of the default 0.3.
    EXPECT_TRUE(page->getFader()->isFading());
    pumpUntil([&] { return !page->getFader()->isFading(); });

    eval("showPopupFromLUA('scripts/ui/Pop1.lua', 1, false)");
    auto* popup = dynamic_cast<BasePage*>(page_manager::getPopup(0));
    ASSERT_NE(popup, nullptr);
    zyr_test::AssertCapture asserts;
    popup->fadeIn(0.0f);
    popup->fadeOut(1.0f);
    // One report from each of the two calls; the popup is otherwise untouched.
    EXPECT_EQ(asserts.countExpression("mFader"), 2);
}

TEST_F(PageTest, ASecondGotoDuringTheFadeReplacesTheTargetAndTheSwitchHappensOnceAtItsEnd)
{
    BasePage* page = open(probeParams());
    ASSERT_NE(page, nullptr);
    // Static because the observer below has no captures.
    static std::vector<std::string> sCalls;
    sCalls.clear();
    game::setScriptCallObserver([](const char* table, const char* name) {
        // Only the two calls whose order matters are kept. The table may be null for a global
        // function and is then written as an empty text.
        if (std::string(name) == "onFadeInDone" || std::string(name) == "onCreate")
            sCalls.push_back(std::string(table ? table : "") + "." + name);
    });
    gCrashLog.clear();
    eval("gotoPageFromLUA('scripts/ui/Other.lua', 5)");
    EXPECT_STREQ(page->getNextPageName(), "GUIPage");
    EXPECT_EQ(page->getFader()->getStatus(), PageFader::sFadeIn);
    EXPECT_TRUE(BasePage::isPageSwitchInProgress());
    for (int i = 0; i < 3; ++i)
        app::update(0.05f);
    // Three frames are 0.15 of the 0.3 seconds, so the old page is still current when the second
    // goto arrives.
    EXPECT_EQ(page_manager::getCurrentPage(), page);
    eval("gotoPageFromLUAWithParam('scripts/ui/Third.lua', InitPageType.tGuestStarBase, 'a', 3, 'b')");
    // The fade goes on from where it was: three more frames end it.
    app::update(0.05f);
    app::update(0.05f);
    EXPECT_EQ(page_manager::getCurrentPage(), page);
    pumpUntil([&] { return page_manager::getCurrentPage() != page && !page_manager::isChangingPage(); });
    game::setScriptCallObserver(nullptr);
    // "Other.onCreate" is missing: the first target was replaced before the fade ended. The old
    // page's note comes before the new page is created.
    EXPECT_EQ(sCalls, (std::vector<std::string>{"Probe.onFadeInDone", "Third.onCreate"}));
    EXPECT_EQ(gCrashLog.back(), "show page: Third");
    const BasePage::InitPageParams params = BasePage::readParams(page_manager::getCurrentPageParams());
    // The layer is the fixed one of gotoPageFromLUAWithParam; the 5 from the first goto went with
    // its target.
    EXPECT_EQ(params.mLayer, 10000);
    EXPECT_EQ(params.mInitPageType, 1);
    EXPECT_STREQ(params.mStrParam1.c_str(), "a");
    EXPECT_STREQ(params.mStrParam2.c_str(), "b");
    EXPECT_EQ(params.mIntParam, 3);
    EXPECT_FALSE(params.mWithPhantomArmy);
}

TEST_F(PageTest, ButtonCallbacksReactToTheirEvents)
{
    BasePage* page = open(probeParams());
    ASSERT_NE(page, nullptr);
    UIElement* move = page->getRoot()->getChild("move");
    lua_State* L = luaZyr::getState();
    luaZyr::toLua(L, move);
    lua_setglobal(L, "move");
    eval("function Probe.onUpdate() end function Probe.onCustomPropEvent() return false end told = {}");

    ASSERT_EQ(eval("setButtonLuaCallback(move, 'CB', 'hit', 7) return 'set'"), "set");
    eval("function Probe.onCustomPropEvent(name, kind, event) told[#told + 1] = 'prop ' .. event return false end");
    EXPECT_TRUE(UIElement::notifyPropEvent(move, uiptButton, 1, 0));
    // Another event is not the callback's: it reaches the page's listener.
    EXPECT_FALSE(UIElement::notifyPropEvent(move, uiptButton, 2, 0));
    // There is no "prop 1", since the callback took event 1 and the page's listener did not hear
    // it.
    EXPECT_EQ(told(), "hit 7, prop 2");

    // Setting a second callback replaces the first one on the element.
    eval("setButtonFullLuaCallback(move, 'CB', 'full', 9) told = {}");
    EXPECT_TRUE(UIElement::notifyPropEvent(move, uiptSlider, 3, 0));
    EXPECT_FALSE(UIElement::notifyPropEvent(move, uiptSlider, 4, 0));
    // CB.full answers true for event 3 alone, so event 4 is offered to it first and then goes on
    // to the page's listener as "prop 4".
    EXPECT_EQ(told(), "full 3 9, full 4 9, prop 4");
    // A nil element is ignored.
    EXPECT_EQ(eval("setButtonLuaCallback(nil, 'CB', 'hit', 1) return 'ok'"), "ok");
}

TEST_F(PageTest, TheInitPageTypesAreTheScriptsConstants)
{
    ASSERT_NE(open(probeParams()), nullptr);
    // Counted with pairs, because Lua's length operator does not count named keys.
    EXPECT_EQ(eval("local n = 0 for _ in pairs(InitPageType) do n = n + 1 end return n"), "35");
    const std::pair<const char*, int> kCases[] = {
        {"tOwnStarBase", 0},
        {"tStarBaseForTutorialAttack", 9},
        {"tDevStarBaseForAttackCorpMassacre", 17},
        {"tStarBaseForRaidAttack", 18},
        {"tEventStarBase", 22},
        {"tOwnSpaceStarBase", 27},
        {"tStarBaseForMassacreAttack", 34},
    };
    for (const auto& [name, value] : kCases)
        EXPECT_EQ(eval(std::string("return InitPageType.") + name), std::to_string(value)) << name;
}

TEST_F(PageTest, TheForcedElementHearsInputFirstUntilItIsRemoved)
{
    BasePage* page = open(probeParams());
    ASSERT_NE(page, nullptr);
    // Both handlers are silenced, so `told` shows clicks alone.
    eval("function Probe.onUpdate() end function Probe.onCustomPropEvent() return false end");
    // An element outside the page's tree, with its button away from the page's.
    eval("forced = pageTest_makeElement('forcedRoot') forced:getChild('move'):setPosition(Vec2(300, 300), true)");
    eval("told = {}");
    tap(Vec2(320, 320));
    // The moved button covers 300 to 400 across and 300 to 350 down, so the tap lies on it, but an
    // element outside the screen's tree gets no input by itself.
    EXPECT_EQ(told(), "");
    eval("pageSetForceElement(forced:getChild('move'))");
    ASSERT_NE(BasePage::getForcedElement(), nullptr);
    tap(Vec2(320, 320));
    // The click reaches the probe's script because the page became a listener of the element. The
    // path begins with "forcedRoot" as the button lies outside the page's own tree.
    EXPECT_EQ(told(), "clicked forcedRoot.move");

    // Removing the element clears it, so no input reaches it after the flush.
    eval("UIElement:remove(forced) told = {}");
    // The script removed the parent, not the forced button itself; the button's listeners are told
    // all the same.
    EXPECT_EQ(BasePage::getForcedElement(), nullptr);
    app::update(0.05f);
    tap(Vec2(320, 320));
    EXPECT_EQ(told(), "");

    // nil clears it too, and a page switch leaves no listener behind.
    eval("forced2 = pageTest_makeElement('forcedRoot2') pageSetForceElement(forced2:getChild('move'))");
    UIElement* forced2 = BasePage::getForcedElement();
    ASSERT_NE(forced2, nullptr);
    // The two listeners are the watch and the current page.
    EXPECT_EQ(forced2->getNumListeners(), 2u);
    eval("pageSetForceElement(nil)");
    EXPECT_EQ(BasePage::getForcedElement(), nullptr);
    // Clearing takes both off again, so nothing is left on an element that lives on.
    EXPECT_EQ(forced2->getNumListeners(), 0u);
    // The element belongs to no page's tree, so the script has to remove it itself.
    eval("UIElement:remove(forced2)");
}
}  // namespace
