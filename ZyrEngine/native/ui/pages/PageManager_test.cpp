/*
 * Drives the page manager through its public calls, fired events and hand-run frames, and checks
 * what the pages and listeners saw. Pages are test classes registered under fixed names; they
 * write lines such as "PageA init" to a journal, which takeJournal hands over and empties, so a
 * test calls it once to drop its set-up lines and again to compare. The knobs, looked up by page
 * name, change how a page behaves. Listeners and the push queue use globals of their own, reset
 * before each test.
 */
#include "ui/pages/PageManager.h"

#include "app/App.h"
#include "app/InputEvent.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/UIProp.h"
#include "ui/pages/TestPages.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using page_test::journal;
using page_test::KnobPage;
using page_test::knobs;
using Lines = std::vector<std::string>;

namespace
{
// Several names share one class, so it is the creator's name that tells the pages apart in the
// journal and in the knobs. Each name must be registered once only, as reg stops the program on a
// duplicate.
PageCreatorOf<KnobPage> gPageA("PageA");
PageCreatorOf<KnobPage> gPageB("PageB");
PageCreatorOf<KnobPage> gPopup1("Popup1");
PageCreatorOf<KnobPage> gPopup2("Popup2");
PageCreatorOf<page_test::SelfClosingPopup> gSelfClosing("SelfClosing");
PageCreatorOf<page_test::FailingPage> gFailing("FailingPage");

// What the listeners heard, as "<listener> <page name>".
Lines gClosed;

// Writes down who was told about which popup. The suffix for a non-empty box never appears in an
// expected line, so those comparisons also check that the listener gets empty parameters.
class NamedListener : public PopupListener
{
public:
    explicit NamedListener(const char* name) : mName(name) {}
    void onPopupClosed(const std::string& pageName, PageParams& params) override
    {
        gClosed.push_back(mName + " " + pageName + (params.empty() ? "" : " with params"));
    }

private:
    std::string mName;
};

// Takes and counts the events whose first touch lies on its element.
class CountingProp : public UIProp
{
public:
    // The same type hitsOf asks for when it looks the prop up again.
    static constexpr int32_t kType = uiptButton;
    explicit CountingProp(UIElement* owner) : UIProp(owner, true) {}
    int32_t getType() const override { return kType; }
    bool handleInput(const InputEvent& event) override
    {
        Vec2 noInflate;
        const Rect r = getOwner()->getInputRect(noInflate);
        const Vec2& p = event.positions[0];
        // The far edges are exclusive: for the element at (10, 10) sized 20 x 20, x and y count
        // from 10 up to but not including 30, so (15, 15) hits and (40, 40) misses.
        if (event.count < 1 || p.x < r.pos.x || p.y < r.pos.y || p.x >= r.pos.x + r.size.x || p.y >= r.pos.y + r.size.y)
            return false;
        ++hits;
        return true;
    }
    void release() override {}
    int hits = 0;

protected:
    ~CountingProp() override = default;
};

// Builds an event with one finger that has not moved: the previous position equals the current
// one, and the list of all touches holds the same single touch.
InputEvent touchAt(float x, float y, int32_t type = InputEvent::itBegan)
{
    InputEvent event;
    event.type = type;
    event.count = 1;
    event.positions[0] = Vec2(x, y);
    event.previousPositions[0] = Vec2(x, y);
    event.allCount = 1;
    event.allPositions[0] = Vec2(x, y);
    return event;
}

// Front is the oldest message. The queue and the pop counter are globals because PushMessageSource
// holds plain function pointers, which a capturing lambda cannot become.
std::deque<std::string> gPush;
int gPops = 0;

class PageManagerTest : public page_test::PageFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first; the globals below outlive a single test and would
        // otherwise carry lines over into the next.
        PageFixture::SetUp();
        gClosed.clear();
        gPush.clear();
        gPops = 0;
    }

    // One frame is enough to carry out the switch while the application is active. A failed ASSERT
    // here leaves only this helper, not the calling test.
    static void switchTo(const char* name)
    {
        ASSERT_TRUE(page_manager::gotoPage(name, PageParams()));
        frame();
    }

    static Page* popup(const char* name, bool modal = false, PopupListener* listener = nullptr)
    {
        return page_manager::showPopup(name, PageParams(), modal, listener);
    }

    // A page's tree: a root in screen space and a child at (10, 10), 20 x 20,
    // whose counting prop takes the touches there.
    static void buildTree(KnobPage* page, int32_t layer)
    {
        page->root = UIElement::create((page->getName() + "Root").c_str(), UIElement::getRoot(), layer, true);
        UIElement* target = UIElement::create("target", page->root, 0, true);
        target->setPosition(Vec2(10, 10), true);
        target->setSize(Vec2(20, 20));
        target->getOrCreateProp<CountingProp>();
    }

    // Needs a page on which buildTree has run, since it follows root and "target" without checking
    // them.
    static int hitsOf(Page* page)
    {
        auto* p = static_cast<KnobPage*>(page);
        return static_cast<CountingProp*>(p->root->getChild("target")->getProp(uiptButton))->hits;
    }
};

// The second request overwrites both the stored name and the box, so PageA is never created and 5
// is the value that arrives. The new page gets its init and its first update in the same frame;
// the next frame brings an update alone.
TEST_F(PageManagerTest, OnlyTheLastRequestOfAFrameIsCreatedWithItsParameters)
{
    EXPECT_TRUE(page_manager::gotoPage("PageA", PageParams(1)));
    EXPECT_TRUE(page_manager::gotoPage("PageB", PageParams(5)));
    EXPECT_TRUE(page_manager::isChangingPage());
    EXPECT_EQ(page_manager::getCurrentPage(), nullptr);
    frame();
    EXPECT_EQ(takeJournal(), (Lines{"PageB init", "PageB update"}));
    ASSERT_NE(page_manager::getCurrentPage(), nullptr);
    EXPECT_EQ(page_manager::getCurrentPage()->getName(), "PageB");
    EXPECT_EQ(page_manager::getCurrentPageParams().getValue<int>(), 5);
    EXPECT_FALSE(page_manager::isChangingPage());
    frame();
    EXPECT_EQ(takeJournal(), (Lines{"PageB update"}));
}

// update skips runSwitch while the application is inactive but keeps the name, which is why
// isChangingPage stays true over both frames and the switch happens on the first frame after
// activation.
TEST_F(PageManagerTest, ASwitchWaitsWhileTheApplicationIsInactive)
{
    app::onResignActive();
    ASSERT_TRUE(page_manager::gotoPage("PageA", PageParams()));
    frame();
    frame();
    EXPECT_TRUE(takeJournal().empty());
    EXPECT_EQ(page_manager::getCurrentPage(), nullptr);
    EXPECT_TRUE(page_manager::isChangingPage());
    app::onBecomeActive();
    frame();
    EXPECT_EQ(takeJournal(), (Lines{"PageA init", "PageA update"}));
}

TEST_F(PageManagerTest, EmptyAndOverlongNamesAreRefusedAndThePendingRequestStays)
{
    ASSERT_TRUE(page_manager::gotoPage("PageA", PageParams()));
    // These two lie on either side of the limit: 30 < 31 is accepted, 31 < 31 is not.
    const std::string longest(30, 'p');
    const std::string tooLong(31, 'p');
    for (const char* name : {static_cast<const char*>(nullptr), "", tooLong.c_str()})
        EXPECT_FALSE(page_manager::gotoPage(name, PageParams()));
    // The text must match the condition in gotoPage literally, so a change there has to be
    // repeated here. The three hits are the null, the empty and the overlong name.
    EXPECT_EQ(mAsserts.countExpression("name && *name && strlen(name) < gPageNameToGo.maxLength()"), 3);
    frame();
    EXPECT_EQ(page_manager::getCurrentPage()->getName(), "PageA");

    // The longest name that fits is taken; without a creator it leaves no page.
    EXPECT_TRUE(page_manager::gotoPage(longest.c_str(), PageParams()));
    frame();
    // The old page is stopped before the new one is looked up, so an unknown name ends with no
    // page instead of keeping PageA.
    EXPECT_EQ(page_manager::getCurrentPage(), nullptr);
    EXPECT_TRUE(mLog.contains("Error: Couldn't create page by name " + longest + "\n"));
    EXPECT_FALSE(page_manager::isChangingPage());
}

TEST_F(PageManagerTest, APageWhoseInitFailsIsStoppedAndDeletedAndLeavesNoCurrentPage)
{
    switchTo("PageA");
    takeJournal();
    switchTo("FailingPage");
    // PageA is gone before FailingPage starts, and the failed page still gets its deinit before it
    // is deleted. There is no update line because nothing became current.
    EXPECT_EQ(takeJournal(), (Lines{"PageA deinit", "PageA deleted", "FailingPage init", "FailingPage deinit",
                                    "FailingPage deleted"}));
    EXPECT_EQ(page_manager::getCurrentPage(), nullptr);
    EXPECT_EQ(page_manager::getTopPage(), nullptr);
    EXPECT_FALSE(page_manager::isChangingPage());
    frame();
    EXPECT_TRUE(takeJournal().empty());
}

TEST_F(PageManagerTest, ASwitchClosesThePopupsSilentlyAndShowsTheNewPageAsCurrentDuringItsInit)
{
    NamedListener listener("L");
    switchTo("PageA");
    popup("Popup1", false, &listener);
    takeJournal();
    // The starting values differ from the expected ones, so the test also fails if the hook is
    // never called.
    Page* seenCurrent = nullptr;
    Page* seenTop = nullptr;
    bool seenChanging = false;
    int seenPopups = -1;
    // Runs inside PageB's init during the frame below, the one moment when the new page is set as
    // the page to go to but is not yet current.
    knobs()["PageB"].onInit = [&](KnobPage* page) {
        seenCurrent = page_manager::getCurrentPage() == page ? page : nullptr;
        seenTop = page_manager::getTopPage() == page ? page : nullptr;
        seenChanging = page_manager::isChangingPage();
        seenPopups = page_manager::getPopupsCount();
    };
    ASSERT_TRUE(page_manager::gotoPage("PageB", PageParams()));
    EXPECT_EQ(page_manager::getCurrentPage()->getName(), "PageA");  // until the next frame
    frame();
    EXPECT_EQ(takeJournal(), (Lines{"Popup1 deinit", "Popup1 deleted", "PageA deinit", "PageA deleted", "PageB init",
                                    "PageB update"}));
    // The listener was given with Popup1, yet a switch closes popups silently.
    EXPECT_TRUE(gClosed.empty());
    EXPECT_NE(seenCurrent, nullptr);
    EXPECT_NE(seenTop, nullptr);
    EXPECT_TRUE(seenChanging);
    EXPECT_EQ(seenPopups, 0);
    EXPECT_FALSE(page_manager::isChangingPage());
}

TEST_F(PageManagerTest, AModalPopupIsTheOnlyPageUpdatedWhileItIsOpen)
{
    switchTo("PageA");
    popup("Popup1", false);
    Page* modal = popup("Popup2", true);
    takeJournal();
    frame();
    // The popup loop starts at the top, updates Popup2 and returns because it is modal; lastModal
    // is then true, which holds back PageA as well as Popup1.
    EXPECT_EQ(takeJournal(), (Lines{"Popup2 update"}));
    page_manager::closePopup(modal);
    takeJournal();
    frame();
    EXPECT_EQ(takeJournal(), (Lines{"Popup1 update", "PageA update"}));
}

// SelfClosing sits at position 1. After its update one popup is left, so the loop stops and Popup1
// misses this frame; PageA does not, because the closed popup was not modal. The second frame
// shows Popup1 being updated again.
TEST_F(PageManagerTest, APopupClosingItselfStopsThePopupLoopButNotThePageUpdate)
{
    switchTo("PageA");
    popup("Popup1", false);
    popup("SelfClosing", false);
    takeJournal();
    frame();
    EXPECT_EQ(takeJournal(),
              (Lines{"SelfClosing update", "SelfClosing deinit", "SelfClosing deleted", "PageA update"}));
    EXPECT_EQ(page_manager::getPopupsCount(), 1);
    frame();
    EXPECT_EQ(takeJournal(), (Lines{"Popup1 update", "PageA update"}));
}

TEST_F(PageManagerTest, ANinthPopupAndAnUnknownOneAreRefusedAndLeaveTheStack)
{
    // The same name may be open several times; only the number of entries is limited.
    for (uint32_t i = 0; i < page_manager::kMaxPopups; ++i)
        ASSERT_NE(popup("Popup1"), nullptr);
    takeJournal();
    EXPECT_EQ(popup("Popup2"), nullptr);
    EXPECT_EQ(mAsserts.countExpression("gPopups.canAdd()"), 1);
    EXPECT_EQ(page_manager::getPopupsCount(), 8);
    EXPECT_TRUE(takeJournal().empty());  // not even created

    page_manager::closePopups(true, true);
    Page* bottom = popup("Popup1");
    // Both names fail in createPage, after the capacity check and before an entry is added, so the
    // bottom popup is untouched. Each one raises the assertion once, hence the count of 2 below.
    for (const char* name : {"Nobody", static_cast<const char*>(nullptr)})
        EXPECT_EQ(popup(name), nullptr);
    EXPECT_TRUE(mLog.contains("Fail to create page with name 'Nobody'!  Do you forget to register it or may be cpp is "
                              "not in project?\n"));
    EXPECT_TRUE(mLog.contains("Fail to create page with name 'null'!"));
    EXPECT_EQ(mAsserts.countExpression(
                  "!\"Fail to create popup page! Do you forget to register it or may be cpp is not in project?\""),
              2);
    EXPECT_EQ(page_manager::getPopupsCount(), 1);
    EXPECT_EQ(page_manager::getPopup(0), bottom);
}

// A failed init drops a page in a switch but not a popup: showPopup ignores the result, and the
// caller has to close it.
TEST_F(PageManagerTest, APopupWhoseInitFailsStaysOnTheStack)
{
    knobs()["Popup1"].initFails = true;
    Page* failed = popup("Popup1");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(page_manager::getPopupsCount(), 1);
    EXPECT_EQ(page_manager::getTopPage(), failed);
}

// The stack is built as Popup1 with a, Popup2 with b, Popup1 without a listener, so single closes
// meet the silent entry first and then b.
TEST_F(PageManagerTest, ClosingTheTopPopupOrAllOfThemTellsTheListenersUnlessSilent)
{
    NamedListener a("a");
    NamedListener b("b");
    popup("Popup1", false, &a);
    popup("Popup2", false, &b);
    popup("Popup1", false, nullptr);
    takeJournal();

    page_manager::closePopups(false, false);  // the top one, without a listener
    EXPECT_EQ(takeJournal(), (Lines{"Popup1 deinit", "Popup1 deleted"}));
    EXPECT_TRUE(gClosed.empty());
    page_manager::closePopups(false, false);
    EXPECT_EQ(gClosed, (Lines{"b Popup2"}));
    EXPECT_EQ(page_manager::getPopupsCount(), 1);

    popup("Popup2", false, &b);
    gClosed.clear();
    page_manager::closePopups(true, false);
    // Closing runs from the top down, so b hears of Popup2 before a hears of Popup1.
    EXPECT_EQ(gClosed, (Lines{"b Popup2", "a Popup1"}));
    EXPECT_EQ(page_manager::getPopupsCount(), 0);

    popup("Popup1", false, &a);
    gClosed.clear();
    page_manager::closePopups(true, true);
    EXPECT_TRUE(gClosed.empty());
    page_manager::closePopups(true, false);  // none left: nothing happens
}

// Removing position 1 from p0, p1, p2, p3 must leave p0, p2, p3. Filling the gap with the last
// entry would give p0, p3, p2 and put the wrong popup on top.
TEST_F(PageManagerTest, ClosingAMiddlePopupKeepsTheOrderOfTheOthers)
{
    NamedListener listener("L");
    switchTo("PageA");
    Page* p0 = popup("Popup1");
    Page* p1 = popup("Popup2", false, &listener);
    Page* p2 = popup("Popup1");
    Page* p3 = popup("Popup2");
    page_manager::closePopup(p1);
    EXPECT_EQ(gClosed, (Lines{"L Popup2"}));
    ASSERT_EQ(page_manager::getPopupsCount(), 3);
    EXPECT_EQ(page_manager::getPopup(0), p0);
    EXPECT_EQ(page_manager::getPopup(1), p2);
    EXPECT_EQ(page_manager::getPopup(2), p3);

    takeJournal();
    // PageA is a live page but not in the stack, so the search ends without a match; null takes
    // the same way.
    page_manager::closePopup(page_manager::getCurrentPage());  // not a popup
    page_manager::closePopup(nullptr);
    EXPECT_EQ(page_manager::getPopupsCount(), 3);
    EXPECT_TRUE(takeJournal().empty());
}

TEST_F(PageManagerTest, NextPopupWalksFromTheBottomUpAndReportsAPageThatIsNoPopup)
{
    // An empty stack answers null before the argument is looked at, and without a report.
    EXPECT_EQ(page_manager::getNextPopup(nullptr), nullptr);
    switchTo("PageA");
    Page* p0 = popup("Popup1");
    Page* p1 = popup("Popup2");
    Page* p2 = popup("Popup1");
    EXPECT_EQ(page_manager::getNextPopup(nullptr), p0);
    EXPECT_EQ(page_manager::getNextPopup(p0), p1);
    EXPECT_EQ(page_manager::getNextPopup(p1), p2);
    EXPECT_EQ(page_manager::getNextPopup(p2), nullptr);
    // Reaching the top is the normal end of a walk and must not be reported; only the call with a
    // page outside the stack, below, is.
    EXPECT_EQ(mAsserts.count(), 0u);
    EXPECT_EQ(page_manager::getNextPopup(page_manager::getCurrentPage()), nullptr);
    EXPECT_EQ(mAsserts.countExpression("!\"Fail to iterate popups, current popup is invalid!\""), 1);
    // With three popups the valid positions are 0 to 2, so these are the nearest ones outside on
    // both sides.
    for (int32_t index : {-1, 3})
        EXPECT_EQ(page_manager::getPopup(index), nullptr) << index;
    EXPECT_EQ(page_manager::getTopPage(), p2);
}

TEST_F(PageManagerTest, TouchesGoToTheTopPopupElseTheCurrentPageWhenItCanHandleThem)
{
    InputEvent touch = touchAt(5, 5);
    event::fireEvent(EVENT_TOUCHES, &touch);  // no page: nothing happens
    switchTo("PageA");
    takeJournal();
    event::fireEvent(EVENT_TOUCHES, &touch);
    // The number ending the line follows the type sent: 0 here for itBegan, 1 further down for
    // itMoved.
    EXPECT_EQ(takeJournal(), (Lines{"PageA input 0"}));

    Page* top = popup("Popup1");
    takeJournal();
    InputEvent moved = touchAt(5, 5, InputEvent::itMoved);
    event::fireEvent(EVENT_TOUCHES, &moved);
    EXPECT_EQ(takeJournal(), (Lines{"Popup1 input 1"}));

    // The receiver is picked first and asked afterwards, so a top popup that declines swallows the
    // touch.
    knobs()["Popup1"].handlesInput = false;
    event::fireEvent(EVENT_TOUCHES, &touch);
    EXPECT_TRUE(takeJournal().empty());  // not passed down to the page either
    knobs()["Popup1"].handlesInput = true;

    // Touch types without touches say nothing; a wheel needs none.
    struct Case
    {
        int32_t type;
        bool delivered;
    };
    // The touch types sort below itWheel and are dropped when their count is 0; itWheel is not
    // below itself, so it gets through without a touch.
    for (const Case& c : {Case{InputEvent::itBegan, false}, Case{InputEvent::itMoved, false},
                          Case{InputEvent::itEnded, false}, Case{InputEvent::itWheel, true}})
    {
        InputEvent empty;
        empty.type = c.type;
        event::fireEvent(EVENT_TOUCHES, &empty);
        EXPECT_EQ(takeJournal().size(), c.delivered ? 1u : 0u) << c.type;
    }
    page_manager::closePopup(top);
}

TEST_F(PageManagerTest, ABackRequestGoesToTheTopPageWhenItCanHandleInput)
{
    event::fireEvent(EVENT_PAGE_MANAGER_RESERVED, nullptr);  // no page
    switchTo("PageA");
    takeJournal();
    // Back requests carry no data; unlike for touches, a null pointer is fine here.
    event::fireEvent(EVENT_PAGE_MANAGER_RESERVED, nullptr);
    EXPECT_EQ(takeJournal(), (Lines{"PageA back"}));
    popup("Popup1");
    takeJournal();
    event::fireEvent(EVENT_PAGE_MANAGER_RESERVED, nullptr);
    EXPECT_EQ(takeJournal(), (Lines{"Popup1 back"}));
    knobs()["Popup1"].handlesInput = false;
    event::fireEvent(EVENT_PAGE_MANAGER_RESERVED, nullptr);
    // As with touches, a popup that declines keeps the request from PageA.
    EXPECT_TRUE(takeJournal().empty());
}

TEST_F(PageManagerTest, APushMessageIsOfferedToTheTopPageEveryFrameUntilOneTakesIt)
{
    page_manager::PushMessageSource source;
    // Returns a pointer into the front string, which stays valid until that message is popped; the
    // manager pops only after the page has seen the text.
    source.getPushNotification = [] {
        return gPush.empty() ? static_cast<const char*>(nullptr) : gPush.front().c_str();
    };
    source.popPushNotification = [] {
        ++gPops;
        gPush.pop_front();
        return !gPush.empty();
    };
    page_manager::setPushMessageSource(source);
    gPush = {"first", "second"};
    frame();  // no page: it waits
    EXPECT_EQ(gPush.size(), 2u);

    switchTo("PageA");
    frame();
    // Two frames ran, one in switchTo and one after it. PageA does not take the message, so
    // "first" is offered in both and never popped. In each frame the offer comes after the
    // updates.
    EXPECT_EQ(takeJournal(),
              (Lines{"PageA init", "PageA update", "PageA push first", "PageA update", "PageA push first"}));
    EXPECT_EQ(gPops, 0);

    popup("Popup1");
    knobs()["Popup1"].takesPush = true;
    takeJournal();
    frame();
    // At most one message is taken per frame, so "second" has to wait for the next one. PageA is
    // still updated but no longer asked, as only the top page gets the offer.
    EXPECT_EQ(takeJournal(), (Lines{"Popup1 update", "PageA update", "Popup1 push first"}));
    frame();
    EXPECT_EQ(takeJournal(), (Lines{"Popup1 update", "PageA update", "Popup1 push second"}));
    EXPECT_EQ(gPops, 2);
    frame();
    EXPECT_EQ(takeJournal(), (Lines{"Popup1 update", "PageA update"}));
}

// PageA's declaration makes one atlas record with a wanted count of 1. Its deinit brings that to 0
// before the atlases are released, which is why no assertion may be counted at the end.
TEST_F(PageManagerTest, ShutdownClosesThePopupsFromTheTopStopsThePageAndReleasesTheAtlases)
{
    writeAtlas("kept", "");
    knobs()["PageA"].atlases = {"kept"};
    NamedListener listener("L");
    switchTo("PageA");
    popup("Popup1", false, &listener);
    // Modal on purpose: being modal affects updates only, and the popup below is still closed.
    popup("Popup2", true, &listener);
    ASSERT_EQ(Page::getNumAtlasInfos(), 1u);
    takeJournal();
    app::shutdown();
    EXPECT_EQ(takeJournal(), (Lines{"Popup2 deinit", "Popup2 deleted", "Popup1 deinit", "Popup1 deleted",
                                    "PageA deinit", "PageA deleted"}));
    EXPECT_TRUE(gClosed.empty());
    EXPECT_EQ(Page::getNumAtlasInfos(), 0u);
    EXPECT_FALSE(mLog.contains("Couldn't find atlas for unload"));
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(PageManagerTest, ATouchFromThePlatformReachesThePagesElementOnceAndWithAPopupOnlyThePopup)
{
    for (const char* name : {"PageA", "Popup1"})
    {
        // Both trees have their target at the same spot, so a touch at (15, 15) could hit either;
        // the popup's root goes on layer 100 and the page's on layer 0.
        knobs()[name].onInit = [](KnobPage* page) { buildTree(page, page->isPopup() ? 100 : 0); };
        knobs()[name].onInput = [](KnobPage* page, const InputEvent& event) { page->root->processInput(event); };
    }
    // Set before the popup is shown, because the hook above asks isPopup during init.
    knobs()["Popup1"].popup = true;
    switchTo("PageA");
    Page* page = page_manager::getCurrentPage();

    app::onTouches(touchAt(15, 15));
    // Exactly 1 also rules out the touch reaching the element twice on its way from the
    // application.
    EXPECT_EQ(hitsOf(page), 1);
    app::onTouches(touchAt(40, 40));  // outside the element
    EXPECT_EQ(hitsOf(page), 1);

    Page* top = popup("Popup1");
    app::onTouches(touchAt(15, 15, InputEvent::itEnded));
    EXPECT_EQ(hitsOf(top), 1);
    // Still the one hit from before the popup opened.
    EXPECT_EQ(hitsOf(page), 1);
    EXPECT_EQ(mAsserts.count(), 0u);
}
}  // namespace
