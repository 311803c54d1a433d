/*
 * Checks how a touch travels through a tree of UI elements and how prop events climb back up to
 * listeners. The touch tests build elements under mPage, send mEvent through processInput() and
 * compare the lines that trace props left in the shared trace(). The order of those lines shows
 * who heard the touch first, and a missing line shows who was passed over. Setup steps write
 * notices too, so a test clears the trace before a touch where earlier lines would get in the way.
 * The event tests use listeners with preset answers that record into one shared list. An assert
 * count of 0 at the end shows that the walk raised no complaint of its own.
 */
#include "ui/elems/UIElement.h"

#include "app/InputEvent.h"
#include "core/Event.h"
#include "core/Vary.h"
#include "testing/LogCapture.h"
#include "ui/elems/UITestFixture.h"
#include "ui/elems/UITestProps.h"
#include "ui/elems/props/UIPropHooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using ui_test::trace;

namespace
{
using TakingProp = ui_test::TraceProp<uiptButton, true>;
using OtherInputProp = ui_test::TraceProp<uiptScroller, true>;

// The UI root on a running event bus; elements that take every touch.
class UIInputTest : public ui_test::UIRootTest
{
protected:
    // The base class has to run first: it starts the UI and sets mRoot, under which the page is
    // created.
    void SetUp() override
    {
        UIRootTest::SetUp();
        mPage = UIElement::create("page", mRoot, 0, true);
    }

    // Creates an element with one input prop and returns the prop, not the element. Tests need the
    // prop for onNotice and reach the element through getOwner().
    TakingProp* taker(const char* name, UIElement* parent, int32_t layer, bool takes = true)
    {
        UIElement* e = UIElement::create(name, parent, layer, true);
        auto* prop = e->getOrCreateProp<TakingProp>();
        prop->mTakesInput = takes;
        return prop;
    }

    // Walks the page's subtree with the event; true means that some element took the touch.
    bool touch() { return mPage->processInput(mEvent); }

    UIElement* mPage = nullptr;
    InputEvent mEvent;
};

TEST_F(UIInputTest, TheTopmostAccumulatedLayerTakesTheTouchFirst)
{
    // Equal layers: the element linked later is on top.
    taker("a", mPage, 0);
    taker("b", mPage, 0);
    // Both would take the touch, so the single line proves that the walk stops at the first taker.
    EXPECT_TRUE(touch());
    EXPECT_EQ(trace(), (std::vector<std::string>{"b input"}));

    // A child on layer 1 below "a" (0 + 5 + 1) sits above "c" on layer 5,
    // although "c" comes later in the tree.
    trace().clear();
    UIElement* low = UIElement::create("low", mPage, 5, true);  // no input props: no node
    taker("deep", low, 1, false);
    taker("c", mPage, 5, false);
    // "deep" and "c" refuse, so the touch falls through layers 6 and 5 to "b" on layer 0, which
    // takes it before "a" is reached.
    EXPECT_TRUE(touch());
    EXPECT_EQ(trace(), (std::vector<std::string>{"deep input", "c input", "b input"}));
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UIInputTest, PropsAreOfferedTheTouchNewestFirstUntilOneTakesIt)
{
    UIElement* e = UIElement::create("e", mPage, 0, true);
    auto* older = e->getOrCreateProp<TakingProp>();
    // The second prop has another type, so the element carries two input props instead of getting
    // the first one back.
    auto* newer = e->getOrCreateProp<OtherInputProp>();
    older->mTakesInput = true;
    EXPECT_TRUE(touch());
    // Trace lines carry the element's name and not the prop's type, so two equal lines mean that
    // both props were asked: the newer refused and the older took it.
    EXPECT_EQ(trace(), (std::vector<std::string>{"e input", "e input"}));
    trace().clear();
    newer->mTakesInput = true;
    EXPECT_TRUE(touch());
    EXPECT_EQ(trace(), (std::vector<std::string>{"e input"}));
}

TEST_F(UIInputTest, InvisibleHiddenAndDisabledElementsHearNothingButTheirChildrenStill)
{
    struct Case
    {
        const char* what;
        std::function<void(UIElement*)> apply;
    };
    // Three separate ways to silence an element; each has to keep its own prop from hearing the
    // touch.
    const Case cases[] = {
        {"invisible", [](UIElement* e) { e->setVisible(false); }},
        {"hidden", [](UIElement* e) { e->setHidden(true, 1); }},
        {"disabled", [](UIElement* e) { e->setDisabled(true, false); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        trace().clear();
        TakingProp* top = taker("top", mPage, 2);
        // "below" refuses the touch, so a false result also proves that "top", which would have
        // taken it, was not asked.
        taker("below", mPage, 0, false);
        c.apply(top->getOwner());
        // Changing the state can itself write a notice such as "visible 0"; only the lines of the
        // touch are to be compared.
        trace().clear();
        EXPECT_FALSE(touch());
        EXPECT_EQ(trace(), (std::vector<std::string>{"below input"}));
        // The page is emptied so that the next case does not meet elements left by this one.
        top->getOwner()->remove();
        mPage->removeChildren(true);
    }

    // A child of a disabled element is still collected on its own.
    trace().clear();
    UIElement* off = UIElement::create("off", mPage, 0, true);
    off->getOrCreateProp<TakingProp>();
    off->setDisabled(true, false);
    taker("child", off, 0);
    trace().clear();
    // The disabled parent leaves no line of its own, while its child takes the touch.
    EXPECT_TRUE(touch());
    EXPECT_EQ(trace(), (std::vector<std::string>{"child input"}));
}

TEST_F(UIInputTest, ForcedElementsHearATouchTakenAboveThemAndTheirAnswerIsIgnored)
{
    taker("bottom", mPage, 0);
    TakingProp* forced = taker("forced", mPage, 1, false);
    forced->getOwner()->setForceHandleInput(true);
    taker("top", mPage, 2);
    // "forced" answers false after "top" has taken the touch, and the result stays true. "bottom"
    // would take it too but is not forced, so it hears nothing.
    EXPECT_TRUE(touch());
    EXPECT_EQ(trace(), (std::vector<std::string>{"top input", "forced input"}));
}

TEST_F(UIInputTest, ACapturedElementAloneHearsTouchesExceptForThoseThatIgnoreTheCapture)
{
    TakingProp* captured = taker("captured", mPage, 0, false);
    taker("inside", captured->getOwner(), 0);
    taker("outside", mPage, 5);
    TakingProp* ignoring = taker("ignoring", mPage, 3, false);
    ignoring->getOwner()->setIgnoreCaptureInputElement(true);

    // From here the capture outranks the layers: "outside" on layer 5 would otherwise be first and
    // take the touch. "ignoring" on layer 3 still comes before the captured element on layer 0.
    UIElement::captureInputForElem(captured->getOwner());
    EXPECT_FALSE(touch());
    EXPECT_EQ(trace(), (std::vector<std::string>{"ignoring input", "captured input"}));

    // The captured element's prop forwards the touch to its subtree.
    trace().clear();
    bool forwarded = false;
    // A walk nested inside the outer one. "captured input" appears once in the trace, so the
    // nested walk leaves out the captured element itself; offering it the touch again would run
    // this handler again without end.
    captured->onNotice = [&] { forwarded = captured->getOwner()->processInput(mEvent); };
    touch();
    // The next check calls processInput() on the captured element directly and must not forward
    // the touch, so the handler is taken off first.
    captured->onNotice = nullptr;
    EXPECT_TRUE(forwarded);
    EXPECT_EQ(trace(), (std::vector<std::string>{"ignoring input", "captured input", "inside input"}));

    // Outside the captured element's offer, its subtree hears nothing.
    trace().clear();
    EXPECT_FALSE(captured->getOwner()->processInput(mEvent));
    EXPECT_EQ(trace(), (std::vector<std::string>{"captured input"}));

    // Null ends the capture, and the order by layers applies again: "outside" on layer 5 takes the
    // touch ahead of the rest.
    UIElement::captureInputForElem(nullptr);
    trace().clear();
    EXPECT_TRUE(touch());
    EXPECT_EQ(trace(), (std::vector<std::string>{"outside input"}));
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UIInputTest, AnElementRemovedDuringTheWalkIsSkippedAndNodesComeBack)
{
    TakingProp* top = taker("top", mPage, 2, false);
    TakingProp* doomed = taker("doomed", mPage, 1);
    taker("bottom", mPage, 0);
    // Runs while "top" is being offered the touch, when "doomed" below it has yet to be reached.
    // "doomed" would take the touch, so "bottom" being heard proves that it was skipped.
    top->onNotice = [&] { doomed->getOwner()->remove(); };
    EXPECT_TRUE(touch());
    EXPECT_EQ(trace(), (std::vector<std::string>{"top input", "doomed release owner=set", "bottom input"}));
    // "doomed" has left its element, so the handler must not run again in the next touch.
    top->onNotice = nullptr;

    // Removing itself from its own handler ends the element's offer.
    trace().clear();
    UIElement* self = UIElement::create("self", mPage, 3, true);
    auto* older = self->getOrCreateProp<TakingProp>();
    auto* newer = self->getOrCreateProp<OtherInputProp>();
    // The newer prop is asked first and removes the element, so the older one gets a release but
    // no input. The walk then goes on to the elements below.
    newer->onNotice = [&] { self->remove(); };
    EXPECT_TRUE(touch());
    EXPECT_EQ(trace(), (std::vector<std::string>{"self input", "self release owner=set", "self release owner=set",
                                                 "top input", "bottom input"}));
    // The props can still be read here: removal released them and cleared their owner, but the
    // trace holds no "prop deleted" line.
    EXPECT_EQ(newer->getOwner(), nullptr);
    EXPECT_EQ(older->getOwner(), nullptr);
    EXPECT_EQ(mAsserts.count(), 0u);  // every node came back to the storage
}

TEST_F(UIInputTest, AWalkOverMoreThanOnePageOfNodesDeliversInOrder)
{
    for (int i = 0; i < 600; ++i)
        taker("e", mPage, i, false);
    // Layer -1 puts this element under layers 0 to 599. It is the only taker, so the touch has to
    // pass 600 refusals first: 601 lines, with "last" at the end.
    taker("last", mPage, -1);
    EXPECT_TRUE(touch());
    EXPECT_EQ(trace().size(), 601u);
    EXPECT_EQ(trace().back(), "last input");
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(UIInputTest, AWalkWithoutTheUiRunningIsRefused)
{
    // Created without a parent, so it stands outside the root's tree and can be walked before and
    // after the restart.
    UIElement* loose = UIElement::create("loose", true);
    loose->getOrCreateProp<TakingProp>()->mTakesInput = true;
    UIElement::shutdown();
    EXPECT_FALSE(loose->processInput(mEvent));
    // The walk stops at its check for node storage: one assert, a false result and no prop asked.
    EXPECT_EQ(mAsserts.countExpression("msIQEStorage.isCreated()"), 1);
    EXPECT_TRUE(trace().empty());
    // The same element answers again once the UI runs; the teardown also expects a started UI to
    // stop.
    UIElement::init();
    EXPECT_TRUE(loose->processInput(mEvent));
    // No parent will take this element down, so the test removes it itself.
    loose->remove();
}

// Answers every prop event as told and records what it heard.
class AnsweringListener : public UIElement::Listener
{
public:
    explicit AnsweringListener(std::string name) : mName(std::move(name)) {}
    bool onButtonClicked(UIElement*, const char* path) override
    {
        heard.push_back(mName + " click " + path);
        return clickAnswer;
    }
    // Records path, kind, event and parameter: kind 6, event 3 and parameter -7 on "ok" give "own
    // custom screen.page.panel.ok 6/3/-7".
    bool onCustomPropEvent(UIElement*, const char* path, int kind, int event, long parameter) override
    {
        heard.push_back(mName + " custom " + path + " " + std::to_string(kind) + "/" + std::to_string(event) + "/" +
                        std::to_string(parameter));
        return customAnswer;
    }
    void onElementRemoved(UIElement*) override {}

    std::string mName;
    // Shared by the listeners so that the order between them shows. It outlives a test, so each
    // test that uses it clears it first.
    static inline std::vector<std::string> heard;
    bool customAnswer = false;
    bool clickAnswer = false;
};

TEST_F(UIInputTest, PropEventsClimbFromTheSourceToTheListenersOfEachAncestor)
{
    AnsweringListener::heard.clear();
    UIElement* panel = UIElement::create("panel", mPage, 0, true);
    UIElement* ok = UIElement::create("ok", panel, 0, true);
    AnsweringListener own("own"), onPage("page");
    ok->addListener(&own);
    mPage->addListener(&onPage);

    // The path depends on the listener's place: on the source it is the full path from the screen,
    // on an ancestor the part below that ancestor. "panel" has no listener and adds no line, and
    // two false answers let the event climb to the end.
    EXPECT_FALSE(UIElement::notifyPropEvent(ok, uiptSlider, 3, -7));
    EXPECT_EQ(AnsweringListener::heard,
              (std::vector<std::string>{"own custom screen.page.panel.ok 6/3/-7", "page custom panel.ok 6/3/-7"}));

    // A click: the second answer replaces the first.
    AnsweringListener::heard.clear();
    // The custom answer is true, but the click that follows answers false and that one counts, so
    // the event goes on to the page.
    own.customAnswer = true;
    EXPECT_FALSE(UIElement::notifyPropEvent(ok, uiptButton, 1, 0));
    EXPECT_EQ(AnsweringListener::heard,
              (std::vector<std::string>{"own custom screen.page.panel.ok 2/1/0", "own click screen.page.panel.ok",
                                        "page custom panel.ok 2/1/0", "page click panel.ok"}));
    AnsweringListener::heard.clear();
    onPage.clickAnswer = true;
    EXPECT_TRUE(UIElement::notifyPropEvent(ok, uiptButton, 1, 0));
    EXPECT_EQ(AnsweringListener::heard.size(), 4u);
    // Other kinds count the custom answer.
    AnsweringListener::heard.clear();
    // The same event number from a slider brings no click call, so the custom answer of "own",
    // still true, ends the climb after one line.
    EXPECT_TRUE(UIElement::notifyPropEvent(ok, uiptSlider, 1, 0));
    EXPECT_EQ(AnsweringListener::heard, (std::vector<std::string>{"own custom screen.page.panel.ok 6/1/0"}));

    // The source's callback comes first; true ends the climb.
    AnsweringListener::heard.clear();
    std::vector<unsigned> seen;
    ok->setPropEventCallback([&](unsigned kind, unsigned event, long parameter) {
        seen = {kind, event, unsigned(parameter)};
        return true;
    });
    EXPECT_TRUE(UIElement::notifyPropEvent(ok, uiptButton, 1, 9));
    EXPECT_EQ(seen, (std::vector<unsigned>{2, 1, 9}));
    EXPECT_TRUE(AnsweringListener::heard.empty());
    // A callback that answers false lets the event through to the listeners, which record four
    // lines as before.
    ok->setPropEventCallback([](unsigned, unsigned, long) { return false; });
    own.customAnswer = false;
    onPage.clickAnswer = false;
    EXPECT_FALSE(UIElement::notifyPropEvent(ok, uiptButton, 1, 9));
    EXPECT_EQ(AnsweringListener::heard.size(), 4u);
    EXPECT_EQ(mAsserts.count(), 0u);
    // The listeners end with the test; the tree goes at the teardown.
    ok->removeListener(&own);
    mPage->removeListener(&onPage);
}

TEST_F(UIInputTest, AListenerThatRemovesTheSourceEndsTheClimb)
{
    AnsweringListener::heard.clear();
    UIElement* ok = UIElement::create("ok", mPage, 0, true);
    struct Remover : AnsweringListener
    {
        using AnsweringListener::AnsweringListener;
        bool onCustomPropEvent(UIElement* source, const char* path, int k, int e, long p) override
        {
            // The source goes before the listener answers. The answer is false, which would
            // normally let the event climb on, so the missing "page" line shows that the removal
            // ended it.
            source->remove();
            return AnsweringListener::onCustomPropEvent(source, path, k, e, p);
        }
    } remover("remover");
    AnsweringListener onPage("page");
    ok->addListener(&remover);
    mPage->addListener(&onPage);
    EXPECT_FALSE(UIElement::notifyPropEvent(ok, uiptSlider, 2, 0));
    EXPECT_EQ(AnsweringListener::heard, (std::vector<std::string>{"remover custom screen.page.ok 6/2/0"}));
    EXPECT_EQ(mAsserts.count(), 0u);
    // "remover" needs no such call, as its element is already removed.
    mPage->removeListener(&onPage);
}

}  // namespace
