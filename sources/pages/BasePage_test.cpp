// The game's pages on a running engine: the page name from the script path,
// the start parameters, the main page's life with its script (root element,
// crash-log lines, clicks, updates) and the Lua state it owns.
#include "pages/BasePage.h"
#include "pages/GUIPage.h"

#include "core/PlatformCallbacks.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "graphics/render/Render.h"
#include "lua/LuaZyr.h"
#include "testing/EngineTestParams.h"
#include "app/InputEvent.h"
#include "gameplay/game/Game.h"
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
local function note(text) told[#told + 1] = text end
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
function Probe.onCustomPropEvent(name, kind, event, data)
    note(string.format("prop %s %d %d %d", name, kind, event, data))
    return data == 7
end
Notification = {}
function Notification.onUpdate(dt) note("notification") end
NoInternetNotification = {}
function NoInternetNotification.onUpdate(dt) end
PopupManager = {}
function PopupManager.checkNeededPopup() end
function PopupManager.onInputEvent(kind) end
IconsManager = {}
function IconsManager.unload(name) note("unload " .. name) end
)";

const char* const kOtherPage = R"(
Other = {}
function Other.onCreate() return nil end
function Other.onDestroy() end
function Other.onUpdate(dt) end
PopupManager = {}
function PopupManager.checkNeededPopup() end
)";

// A root element "name" with a child "move", pushed as the UI's script objects are.
int makeElement(lua_State* L)
{
    UIElement* root = UIElement::create(lua_tostring(L, 1), true);
    UIElement* move = UIElement::create("move", root, 0, true);
    move->setSize(Vec2(100, 50));
    move->setPosition(Vec2(10, 10), true);
    move->getOrCreateProp<UIPButton>();
    new (lua_newuserdata(L, sizeof(luaZyr::LuaPtrContainer))) luaZyr::LuaPtrContainer(root);
    luaL_newmetatable(L, "luaL_UIElement");
    lua_setmetatable(L, -2);
    return 1;
}
const luaL_Reg kTestFunctions[] = {{"pageTest_makeElement", makeElement}};
const luaZyr::LuaBindings gBindings([] { luaZyr::addLuaFunctions(kTestFunctions); });

std::vector<std::string> gCrashLog;
int gMapTouches = 0;
void countMapTouch(unsigned char, void*)
{
    ++gMapTouches;
}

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
        char pattern[] = "/tmp/qor_pages_XXXXXX";
        mRoot = mkdtemp(pattern);
        zyr_test::useStorageRoots(params, mRoot);
        fs::create_directories(mRoot + "/data/scripts/ui");
        std::ofstream(mRoot + "/data/scripts/init.lua") << "function Vec2(x, y) return {x = x, y = y} end\n";
        std::ofstream(mRoot + "/data/scripts/ui/Probe.page.lua") << kProbePage;
        std::ofstream(mRoot + "/data/scripts/ui/Other.lua") << kOtherPage;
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
        page_manager::shutdown();
        page_manager::init();
        luaZyr::destroy();
        GameAPITest::TearDown();
        fs::remove_all(mRoot);
    }

    static std::string eval(const std::string& code)
    {
        lua_State* L = luaZyr::getState();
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
    static std::string told() { return eval("return table.concat(told or {}, ', ')"); }

    // Opens the main page with `script` and runs frames until it is current
    // and has come out of black.
    BasePage* open(BasePage::InitPageParams params)
    {
        const Page* before = page_manager::getCurrentPage();
        if (!page_manager::gotoPage("GUIPage", BasePage::makeParams(params)))
            return nullptr;
        pumpUntil([&] {
            return !page_manager::isChangingPage() && page_manager::getCurrentPage() != before &&
                   !BasePage::isPageSwitchInProgress();
        });
        return dynamic_cast<BasePage*>(page_manager::getCurrentPage());
    }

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

    std::string mRoot;
};

TEST(PageNames, TheNameIsTheScriptsFileNameUpToItsFirstDot)
{
    const std::pair<const char*, const char*> kCases[] = {
        {"scripts/ui/HUD.lua", "HUD"},        {"a/b/c/Name.v2.lua", "Name"}, {"Plain.lua", "Plain"},
        {"scripts/NoExtension", "NoExtension"}, {"", ""},                   {"scripts/ui/", ""},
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
    EXPECT_EQ(told().substr(0, told().find(", update")),
              "create " + std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)) +
                  " 4 one 9 two true");
    UIElement* root = page->getRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->getCharName(), "probeRoot");
    EXPECT_EQ(root->getParent(), UIElement::getRoot());
    EXPECT_EQ(root->getLayer(), 321);
    EXPECT_EQ(gCrashLog, std::vector<std::string>{"show page: Probe"});

    // A click on the root's child reaches the script, which takes it.
    eval("told = {}");
    EXPECT_TRUE(UIElement::notifyPropEvent(root->getChild("move"), uiptButton, 1, 0));
    EXPECT_EQ(told(), "prop move " + std::to_string(uiptButton) + " 1 0, clicked move");

    // Other prop events go to the script's handler, whose answer counts.
    eval("told = {}");
    EXPECT_TRUE(UIElement::notifyPropEvent(root->getChild("move"), uiptSlider, 3, 7));
    EXPECT_FALSE(UIElement::notifyPropEvent(root->getChild("move"), uiptSlider, 3, 8));
    EXPECT_EQ(told(), "prop move " + std::to_string(uiptSlider) + " 3 7, prop move " + std::to_string(uiptSlider) +
                          " 3 8");

    // A screen resize gives the root the screen's size, then tells the script.
    root->setSize(Vec2(1, 1));
    eval("told = {}");
    event::fireEvent(EVENT_SCREEN_RESIZED, nullptr);
    EXPECT_EQ(root->getSize(), screen);
    EXPECT_EQ(told(), "resized");
}

TEST_F(PageTest, ATapOnTheButtonIsTheScriptsClickAndOtherTapsGoToTheMapOnceTheGameRuns)
{
    ASSERT_NE(open(probeParams()), nullptr);
    event::regCallback(EVENT_MAP_TOUCHED, countMapTouch);
    gMapTouches = 0;
    eval("function Probe.onCustomPropEvent() return false end told = {}");
    tap(Vec2(30, 30));
    tap(Vec2(600, 400));
    EXPECT_EQ(told(), "clicked move");
    EXPECT_EQ(gMapTouches, 0);

    game::init(0);  // the game runs (its logic script is not part of this data)
    ASSERT_TRUE(game::isInited());
    eval("told = {}");
    tap(Vec2(30, 30));
    tap(Vec2(600, 400));
    EXPECT_EQ(told(), "clicked move, map, map");
    EXPECT_EQ(gMapTouches, 2);
    game::shutdown();
    event::unregCallback(EVENT_MAP_TOUCHED, countMapTouch);
}

TEST_F(PageTest, UpdatesReachThePageAndItsCompanionsOnlyWithABase)
{
    ASSERT_NE(open(probeParams()), nullptr);
    eval("told = {}");
    app::update(0.05f);
    EXPECT_EQ(told(), "update");
    ASSERT_TRUE(loadOwnBase());
    eval("told = {}");
    app::update(0.05f);
    EXPECT_EQ(told(), "update, notification");
}

TEST_F(PageTest, LeavingTheMainPageEndsItsLuaStateAndTheNextStartsAFreshOne)
{
    ASSERT_NE(open(probeParams()), nullptr);
    lua_State* first = luaZyr::getState();
    ASSERT_NE(first, nullptr);
    eval("kept = 'old state'");
    BasePage::InitPageParams other;
    other.mScriptPath = "scripts/ui/Other.lua";
    BasePage* page = open(other);
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->getPageName().c_str(), "Other");
    EXPECT_EQ(page->getRoot(), nullptr);
    EXPECT_EQ(eval("return kept"), "nil");
    EXPECT_EQ(gCrashLog.size(), 3u);
    EXPECT_EQ(gCrashLog.front(), "show page: Probe");
    EXPECT_EQ(gCrashLog.back(), "show page: Other");
    EXPECT_EQ(gCrashLog[1].rfind("return to page: ", 0), 0u) << gCrashLog[1];

    // Closing every page (the session restart's first step) leaves no state.
    page_manager::shutdown();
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
    luaZyr::toLua(L, page);
    lua_setglobal(L, "page");
    EXPECT_FALSE(page->isBlocked());
    EXPECT_EQ(eval("page:setBlocked(true) return 'done'"), "done");
    EXPECT_TRUE(page->isBlocked());
    EXPECT_EQ(eval("page:setBlocked(false) return 'done'"), "done");
    EXPECT_FALSE(page->isBlocked());
    // Another value in the object's place is refused with the class's metatable name.
    EXPECT_NE(eval("BasePage.setBlocked(5, true)").find("luaL_BasePage"), std::string::npos);
}
}  // namespace
