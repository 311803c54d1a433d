// The HUD as a screen: the sample base from the loopback game server, its
// HUD made by the data folder's scripts at the program's screen size, and at
// each step of a short walk through its decks and scenes, the UI tree read
// back. No text is drawn over another text or a button, no two buttons
// share a point, every text lies on the screen and in the button or panel
// that holds it, nothing of the HUD covers the middle of the screen, where
// the map shows, and only the buttons take touches.
#include "GameMode.h"
#include "GameServer.h"
#include "ios/app/QorAppDelegate.h"
#include "ios/app/SessionClock.h"
#include "ios/app/SessionTaps.h"

#include "app/GameHooks.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/PlatformCallbacks.h"
#include "foundation/Device.h"
#include "gameAPI/logic/testing/GameTestPaths.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Render.h"
#include "ios/VirtualRunLoopClock.h"
#include "lua/LuaZyr.h"
#include "pages/BasePage.h"
#include "root/BuildInfo.h"
#include "root/Root.h"
#include "tools/profiler/Profiler.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/UIPButton.h"
#include "ui/elems/props/UIPScaledBg.h"
#include "ui/elems/props/UIPText.h"
#include "ui/pages/PageManager.h"
#include "uikit/Application.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

int gHudScenes = 0;
void countHudScene(unsigned char, void*)
{
    ++gHudScenes;
}

// Runs a chunk of script; its error text, "" when it ran.
std::string runScript(const std::string& code)
{
    lua_State* L = luaZyr::getState();
    std::string error;
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0)
        error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "an error without text";
    lua_settop(L, 0);
    return error;
}

// Runs a chunk of script that returns a string; that string, or its error.
std::string evalScript(const std::string& code)
{
    lua_State* L = luaZyr::getState();
    std::string answer;
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
        answer = std::string("error: ") + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "without text");
    else
        answer = lua_isstring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1);
    lua_settop(L, 0);
    return answer;
}

// What the screen shows: a text's drawn rectangle or a button's.
struct Shown
{
    std::string what;  // the element's path, or the engine label's name
    Rect rect;
    const UIElement* element = nullptr;  // null for the engine's own labels
    bool button = false;
    bool panel = false;    // a background only, for the look at the screen's middle
    bool touches = false;  // takes the touches over it, and is no button
};

std::string pathOf(const UIElement* e)
{
    std::string path;
    for (; e && e->getParent(); e = e->getParent())
        path = std::string(e->getCharName()) + (path.empty() ? "" : ".") + path;
    return path;
}

bool isWithin(const UIElement* inner, const UIElement* outer)
{
    for (const UIElement* e = inner; e; e = e->getParent())
        if (e == outer)
            return true;
    return false;
}

// The part of `r` inside `clip`; false when nothing is left.
bool clipTo(Rect& r, const Rect& clip)
{
    const float x0 = std::max(r.pos.x, clip.pos.x);
    const float y0 = std::max(r.pos.y, clip.pos.y);
    const float x1 = std::min(r.pos.x + r.size.x, clip.pos.x + clip.size.x);
    const float y1 = std::min(r.pos.y + r.size.y, clip.pos.y + clip.size.y);
    if (x1 <= x0 || y1 <= y0)
        return false;
    r = Rect(x0, y0, x1 - x0, y1 - y0);
    return true;
}

// Shared area of more than a pixel's width each way: edges that touch do not count.
bool overlap(const Rect& a, const Rect& b)
{
    constexpr float kSlack = 1.0f;
    return std::min(a.pos.x + a.size.x, b.pos.x + b.size.x) - std::max(a.pos.x, b.pos.x) > kSlack &&
           std::min(a.pos.y + a.size.y, b.pos.y + b.size.y) - std::max(a.pos.y, b.pos.y) > kSlack;
}

std::string describe(const Rect& r)
{
    std::ostringstream out;
    out << "(" << r.pos.x << "," << r.pos.y << " " << r.size.x << "x" << r.size.y << ")";
    return out.str();
}

// The part of a screen-space rectangle on `layer` that the renderer's clip
// passes leave drawn; false when none is.
bool drawnPart(int32_t layer, Rect& r)
{
    const Render* render = Render::get();
    if (!render)
        return true;
    for (const LayerClipPass& pass : render->getLayerPasses().clipPasses)
        if (pass.screenSpace && layer >= pass.minLayer && layer <= pass.maxLayer &&
            !clipTo(r, Rect(pass.rect[0], pass.rect[1], pass.rect[2], pass.rect[3])))
            return false;
    return true;
}

// Every shown text and button under `e`, each cut to what the renderer draws of it.
void collect(const UIElement* e, std::vector<Shown>& out)
{
    if (!e->isVisible() || e->isHidden())
        return;
    if (e->getProp(UIPScaledBg::kType) && !e->getProp(UIPButton::kType))
        out.push_back({pathOf(e),
                       Rect(e->getGlobalPositionLT().x, e->getGlobalPositionLT().y, e->getSize().x, e->getSize().y), e,
                       false, true});
    if (!e->getProp(UIPButton::kType) && (e->hasPropsThatCanHandleInput() || e->isForceHandleInput()))
    {
        Shown s{pathOf(e), Rect(e->getGlobalPositionLT().x, e->getGlobalPositionLT().y, e->getSize().x, e->getSize().y),
                e};
        s.touches = true;
        out.push_back(s);
    }
    if (e->getProp(UIPButton::kType))
    {
        Rect r(e->getGlobalPositionLT().x, e->getGlobalPositionLT().y, e->getSize().x, e->getSize().y);
        if (drawnPart(e->getGlobalLayer(), r))
            out.push_back({pathOf(e), r, e, true});
    }
    if (const auto* text = static_cast<const UIPText*>(e->getProp(UIPText::kType)))
    {
        const Sprite* sprite = text->getTextSprite();
        if (sprite && sprite->isVisible() && sprite->getSize().x > 0 && sprite->getSize().y > 0)
        {
            Rect r(sprite->getPosition().x, sprite->getPosition().y, sprite->getSize().x, sprite->getSize().y);
            // A text that a clip cuts away wholly is not drawn.
            if (drawnPart(sprite->getLayer(), r))
                out.push_back({pathOf(e), r, e, false});
        }
    }
    for (const UIElement* c = e->getFirstChild(); c; c = c->getNext())
        collect(c, out);
}

// The deck strip's selectors and a few of the open deck's own.
constexpr long kLeastButtons = 22;

// The faults of the screen as it is now, each a line that names both parts.
std::vector<std::string> layoutFaults(const std::string& step)
{
    std::vector<Shown> shown;
    const UIElement* root = UIElement::getRoot();
    collect(root, shown);
    auto addLabel = [&](const char* name, const Sprite* s) {
        if (s && s->isVisible())
            shown.push_back({name, Rect(s->getPosition().x, s->getPosition().y, s->getSize().x, s->getSize().y)});
    };
    addLabel("the build-info label", root::getHomeBuildInfoLabel());
    addLabel("the profiler's timings", profiler::getOverlayText(0));
    addLabel("the profiler's statistics", profiler::getOverlayText(1));
    const Rect screen(0, 0, root->getSize().x, root->getSize().y);

    // The map keeps the middle of the screen: nothing of the HUD covers it.
    const Rect middle(screen.size.x * 0.44f, screen.size.y * 0.44f, screen.size.x * 0.12f, screen.size.y * 0.12f);
    std::vector<std::string> faults;
    for (const Shown& s : shown)
        if (overlap(s.rect, middle))
            faults.push_back(step + ": " + s.what + " " + describe(s.rect) + " covers the middle of the screen " +
                             describe(middle));
    // Only the buttons take touches: the map's own go through the HUD's panels.
    for (const Shown& s : shown)
        if (s.touches)
            faults.push_back(step + ": " + s.what + " " + describe(s.rect) + " takes the touches over it");
    shown.erase(std::remove_if(shown.begin(), shown.end(), [](const Shown& s) { return s.panel || s.touches; }),
                shown.end());
    // The HUD is there to be read: its deck's buttons with the deck strip, and
    // the status panel or the panel that takes its place.
    const auto buttons = std::count_if(shown.begin(), shown.end(), [](const Shown& s) { return s.button; });
    if (buttons < kLeastButtons)
        faults.push_back(step + ": only " + std::to_string(buttons) + " buttons are drawn");
    const bool status = std::any_of(shown.begin(), shown.end(), [](const Shown& s) {
        return s.element && !s.button &&
               (std::string(s.element->getCharName()) == "info" ||
                std::string(s.element->getCharName()) == "hero_panel_text");
    });
    if (!status)
        faults.push_back(step + ": the status is not drawn");
    for (size_t i = 0; i < shown.size(); ++i)
    {
        const Shown& a = shown[i];
        Rect inside = a.rect;
        if (!a.button && (!clipTo(inside, screen) || std::abs(inside.size.x - a.rect.size.x) > 0.5f ||
                          std::abs(inside.size.y - a.rect.size.y) > 0.5f))
            faults.push_back(step + ": the text " + a.what + " " + describe(a.rect) + " leaves the screen");
        // A text lies inside the button or the panel that holds it: a
        // button's label is one line of whole words, a panel's page fits.
        if (!a.button && a.element)
            for (const UIElement* p = a.element->getParent(); p; p = p->getParent())
                if (p->getProp(UIPButton::kType) || p->getProp(UIPScaledBg::kType))
                {
                    const Rect holder(p->getGlobalPositionLT().x, p->getGlobalPositionLT().y, p->getSize().x,
                                      p->getSize().y);
                    Rect within = a.rect;
                    if (!clipTo(within, holder) || std::abs(within.size.x - a.rect.size.x) > 0.5f ||
                        std::abs(within.size.y - a.rect.size.y) > 0.5f)
                        faults.push_back(step + ": the text " + a.what + " " + describe(a.rect) + " leaves its " +
                                         (p->getProp(UIPButton::kType) ? "button " : "panel ") + pathOf(p) + " " +
                                         describe(holder));
                    break;
                }
        for (size_t j = i + 1; j < shown.size(); ++j)
        {
            const Shown& b = shown[j];
            // A button's own label, and a button inside another (none today), are one thing.
            if (a.element && b.element && (isWithin(a.element, b.element) || isWithin(b.element, a.element)))
                continue;
            if (!overlap(a.rect, b.rect))
                continue;
            const char* kind = a.button && b.button ? "the buttons " : (a.button || b.button ? "" : "the texts ");
            faults.push_back(step + ": " + kind + (a.button ? "button " : "text ") + a.what + " " + describe(a.rect) +
                             " and " + (b.button ? "button " : "text ") + b.what + " " + describe(b.rect) + " overlap");
        }
    }
    return faults;
}

// A scene's result text: a text shown by a scene, not a button's label nor
// the HUD's status and tools lines.
bool isResultText(const UIElement* e)
{
    if (!e->getProp(UIPText::kType))
        return false;
    const std::string name = e->getCharName();
    if (name == "info" || name == "tools" || name == "status")
        return false;
    for (const UIElement* p = e->getParent(); p; p = p->getParent())
        if (p->getProp(UIPButton::kType))
            return false;
    return true;
}

// Writes long lines of several words into every scene's result text under `e`
// that is shown, as a busy scene would.
void fillResultTexts(UIElement* e, int& filled)
{
    if (!e->isVisible())
        return;
    if (isResultText(e))
    {
        std::string text;
        for (int line = 0; line < 6; ++line)
            text += std::string(line ? "\n" : "") + e->getCharName() + " line " + std::to_string(line) +
                    ": a result of several words, long enough to take more than one row in a narrow box";
        static_cast<UIPText*>(e->getProp(UIPText::kType))->change(text.c_str());
        ++filled;
    }
    for (UIElement* c = e->getFirstChild(); c; c = c->getNext())
        fillResultTexts(c, filled);
}

// One step of the walk: a script to run (or a C++ action), then the check a
// few frames later, once the HUD has laid itself out.
struct Step
{
    std::string name;
    std::string script;
    std::function<void()> action;
};

class HudLayoutTest : public testing::TestWithParam<float>
{
protected:
    HudLayoutTest()
    {
        char pattern[] = "/tmp/qor_hudlayout_XXXXXX";
        mRoot = mkdtemp(pattern);
        mOptions.dataFolder = qor_test::dataPath();
        mOptions.homeFolder = mRoot + "/home";
        mOptions.logEverySeconds = 0;
        foundation::mainBundle().info.clear();
        gameserver::Options server;
        server.dataDir = qor_test::dataPath("server");
        EXPECT_TRUE(mServer.start(server));
        gameserver::GameModeOptions game;
        game.ownProfileFile = qor_test::ownProfilePath();
        game.clientDataDir = qor_test::dataPath();
        EXPECT_TRUE(mGameMode.install(mServer, game));
        root::setServerUrlOverride(mServer.baseUrl().c_str());
        app::setGameHooks({root::getServerUrl});
        gHudScenes = 0;
    }
    ~HudLayoutTest() override
    {
        ::platform::resetCallbacks();
        app::setGameHooks({});
        root::setServerUrlOverride(nullptr);
        mServer.stop();
        fs::remove_all(mRoot);
    }

    // Runs the game at the program's screen size with `scale` pixels a point;
    // once the base page is up, takes the steps and checks the screen after
    // each. The steps' names reached, in order.
    std::vector<std::string> walk(float scale, const std::vector<Step>& steps, std::vector<std::string>& faults)
    {
        qor::QorAppDelegate delegate(mOptions, nullptr);
        uikit::Screen screen;  // the tablet's design size
        screen.scale = scale;
        uikit::Application application(delegate, mKitClock, screen);
        delegate.scheduleAtFrame(1, [] { event::regCallback(EVENT_SCENE_LOADED, countHudScene); });
        constexpr uint64_t kTurns = 40 * 60;
        constexpr uint64_t kFramesPerStep = 4;
        uint64_t start = 0;
        std::vector<std::string> reached;
        for (uint64_t frame = 2; frame < kTurns; ++frame)
            delegate.scheduleAtFrame(frame, [&, frame] {
                if (!start)
                {
                    auto* page = dynamic_cast<BasePage*>(page_manager::getCurrentPage());
                    const bool ready = gHudScenes > 0 && page && !(page->getFader() && page->getFader()->isFading()) &&
                                       qor::findElementByName(UIElement::getRoot(), "HUD");
                    if (ready)
                        start = frame + kFramesPerStep;
                    return;
                }
                if (frame < start || (frame - start) % kFramesPerStep != 0)
                    return;
                const uint64_t index = (frame - start) / kFramesPerStep;
                // The check of the step before, then this step's action.
                if (index > 0 && index <= steps.size())
                {
                    const std::vector<std::string> found = layoutFaults(steps[index - 1].name);
                    faults.insert(faults.end(), found.begin(), found.end());
                    reached.push_back(steps[index - 1].name);
                }
                if (index >= steps.size())
                {
                    application.terminate();
                    return;
                }
                const Step& step = steps[index];
                if (!step.script.empty())
                    if (const std::string error = runScript(step.script); !error.empty())
                        faults.push_back(step.name + ": the script failed: " + error);
                if (step.action)
                    step.action();
            });
        application.run({kTurns, 0});
        event::unregCallback(EVENT_SCENE_LOADED, countHudScene);
        return reached;
    }

    std::string mRoot;
    zyr_ios::LaunchOptions mOptions;
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    zyr_ios::VirtualRunLoopClock mRunLoopClock{mClock};
    qor::KitQueueClock mKitClock{mRunLoopClock, 10.0};
    gameserver::GameServer mServer;
    gameserver::GameMode mGameMode;
};

std::string tap(const std::string& button)
{
    return "HUD.onButtonClicked('" + button + "')";
}

// The walk: the base HUD as it comes, its scenes' panels filled by their own
// buttons, every deck in turn (or, when not `everyDeck`, three of them), and
// the main deck and a few decks with every result text holding several long
// lines.
std::vector<Step> theWalk(bool everyDeck)
{
    auto fillAll = [] {
        int filled = 0;
        fillResultTexts(UIElement::getRoot(), filled);
    };
    std::vector<Step> steps = {
        {"the base HUD", "", nullptr},
        {"the main deck's scene lines",
         tap("research") + " " + tap("starport") + " " + tap("techs") + " " + tap("modules") + " " + tap("artifacts") +
             " " + tap("advisors") + " " + tap("rewards") + " " + tap("daily") + " " + tap("achieve") + " " +
             tap("shops") + " " + tap("logs") + " " + tap("data_sets"),
         nullptr},
        {"the main deck with long result lines", "", fillAll},
        {"the drones panel", "DronesPanel.show()", nullptr},
        {"the drones panel closed", tap("drones_close"), nullptr},
        {"the heroes panel", tap("heroes"), nullptr},
        {"the heroes panel closed", tap("heroes_close"), nullptr},
    };
    const char* decks[] = {"space",   "units",    "ratings", "premium", "quests",  "missions",
                           "special", "corps",    "towers",  "bheroes", "techs",   "replay",
                           "fx",      "accounts", "duels",   "ads",     "defense", "dev"};
    for (const char* deck : decks)
        if (everyDeck || deck == std::string("space") || deck == std::string("corps") || deck == std::string("dev"))
            steps.push_back({std::string("the deck ") + deck, tap(std::string("deck_") + deck), nullptr});
    steps.push_back(
        {"the space deck's galaxy lines", tap("deck_space") + " " + tap("deck_space_panel.galaxy"), nullptr});
    for (const char* deck : {"space", "corps", "ads", "quests"})
        if (everyDeck || deck == std::string("corps"))
            steps.push_back({std::string("the deck ") + deck + " with long result lines",
                             tap(std::string("deck_") + deck), fillAll});
    steps.push_back({"the main deck again", tap("deck_main"), nullptr});
    return steps;
}

// At two pixels a point the screen has the same size in points; its frames
// take four times as long to draw, so that walk visits fewer decks.
TEST_P(HudLayoutTest, NoTextIsDrawnOverAnotherTextOrAButtonInAnyDeckOrScene)
{
    std::vector<std::string> faults;
    const std::vector<Step> steps = theWalk(GetParam() == 1.0f);
    const std::vector<std::string> reached = walk(GetParam(), steps, faults);
    ASSERT_EQ(reached.size(), steps.size()) << "the base page never came, or the walk stopped early";
    std::string all;
    for (const std::string& fault : faults)
        all += "\n  " + fault;
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << all;
}

INSTANTIATE_TEST_SUITE_P(OneAndTwoPixelsAPoint, HudLayoutTest, testing::Values(1.0f, 2.0f));

// Another script may remove the HUD's labels from under it. The HUD's
// refreshes (every change of the player's figures asks for one) then go on
// with the labels it still has (the tools label, written after the status
// label, is not held up): one line in the journal says which went.
TEST_F(HudLayoutTest, TheHudGoesOnWithoutALabelAnotherScriptRemoved)
{
    std::vector<std::string> seen;
    const auto look = [&seen] {
        seen.push_back(evalScript("local ok, e = pcall(HUD.refresh) return ok and 'refreshed' or tostring(e)"));
        seen.push_back(evalScript("HUD.refresh() local n = 0 for _, line in ipairs(GameEvents.journal) do "
                                  "if line == 'HUD: its info label is gone' then n = n + 1 end end return n"));
        seen.push_back(evalScript("return tostring(HUD.info)"));
    };
    const std::vector<Step> steps = {
        {"the base HUD", "", nullptr},
        {"the status label removed", "UIElement:remove(HUD.info)", nullptr},
        {"the figures changed", "StarBaseHelper:addCrystals(7, 'test')", look},
        {"the end", "", nullptr},
    };
    std::vector<std::string> faults;
    ASSERT_EQ(walk(1.0f, steps, faults).size(), steps.size()) << "the base page never came";
    EXPECT_EQ(seen, (std::vector<std::string>{"refreshed", "1", "nil"}));
}
}  // namespace
