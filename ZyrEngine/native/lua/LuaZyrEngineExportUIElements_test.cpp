/*
 * Runs short Lua chunks against the script interface of UI elements, then checks both the text a
 * chunk returns and the native objects behind it. The fixture brings up the engine, one element
 * under the root and a Lua state, in that order. Scripts keep their objects in Lua globals, which
 * the tests turn back into native pointers. Wrong calls are judged by captured assertions and log
 * lines, so these are cleared before the step under test. Removed elements are checked both before
 * and after a frame, because the frame ends their life.
 */
#include "lua/LuaZyrEngineExport.h"

#include "graphics/2d/Material.h"
#include "graphics/render/MT/TextureMT.h"
#include "graphics/render/Render.h"
#include "lua/LuaTestSupport.h"
#include "metal/Png.h"
#include "metal/FrameState.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/UIPButton.h"
#include "ui/elems/props/UIPImage.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
// A listener that writes what it hears to a journal.
class JournalListener : public UIElement::Listener
{
public:
    explicit JournalListener(std::string name) : mName(std::move(name)) {}

    bool onButtonClicked(UIElement*, const char* path) override
    {
        journal.push_back(mName + " clicked " + path);
        return false;
    }
    bool onCustomPropEvent(UIElement*, const char*, int, int, long) override { return false; }
    void onElementRemoved(UIElement* element) override
    {
        // Records the listener's own name beside the element's, so a test can tell which listener
        // heard the removal and in what order.
        journal.push_back(mName + " removed " + element->getCharName());
    }

    // One journal for all listeners, so that entries of different listeners keep their relative
    // order. Being static it outlives a test, and SetUp has to empty it.
    static inline std::vector<std::string> journal;

private:
    std::string mName;
};

// The listener a game class would be: its own script class, declared as a
// listener class.
class PageListener : public JournalListener
{
public:
    PageListener() : JournalListener("page") {}
};

// Elements are handed the addresses of these objects, so they live at namespace scope and outlast
// every element and Lua state of the tests.
JournalListener gListeners[] = {JournalListener("first"), JournalListener("second"), JournalListener("third")};
PageListener gPageListener;
}  // namespace

// The macros name the script class and its listener base. This declaration is what lets
// addListener accept an object pushed as PageListener, although its script class is not UIListener
// itself.
ZYR_LUA_TYPE(PageListener)
ZYR_LUA_SUBCLASS(PageListener, "TestPageListener", UIElement::Listener)

namespace
{
// test_listener(i): listener i (1 to 3) pushed as a UIListener.
int test_listener(lua_State* L)
{
    // Scripts count from 1, so test_listener(3) picks gListeners[2]. The index is not checked
    // here: callers must stay within 1 to 3.
    const int i = luaZyr::fromLua<int>(L, 1);
    // The cast chooses the script class: the object is pushed as the plain listener base, since no
    // script class is declared here for JournalListener.
    return luaZyr::toLua(L, static_cast<UIElement::Listener*>(&gListeners[i - 1]));
}

int test_pageListener(lua_State* L)
{
    // Pushed without a cast, so the script object has the class TestPageListener and exercises the
    // subclass route into addListener.
    return luaZyr::toLua(L, &gPageListener);
}

const luaL_Reg kUIElementTestFunctions[] = {
    {"test_listener", test_listener},
    {"test_pageListener", test_pageListener},
};
// A namespace-scope object, so the test class and functions are handed over without any test
// having to ask for them.
const luaZyr::LuaBindings gUIElementTestBindings([] {
    luaZyr::addLuaClass<PageListener>();
    luaZyr::addLuaFunctions(kUIElementTestFunctions);
});

// The engine on the software GPU with the UI root and the element "page"
// under it, pushed to the scripts as `page`; the scripts load the helpers of
// testdata/scripts/sprites.lua as `sprites`.
class LuaUIElementTest : public zyr_test::LuaFixture
{
protected:
    // The order matters: the view exists before the engine starts, the root before the page is
    // created under it, and the Lua state before anything is loaded or pushed. A failed ASSERT
    // here makes the test framework skip the test body.
    void SetUp() override
    {
        // The small fixed size is what the pixel tests rely on: their sample points, such as (40,
        // 12), must lie inside 64 by 48.
        mView = mtl::FrameState::create(64, 48);
        LuaFixture::SetUp();
        // Set after the base SetUp because the handler reaches for Render::get() whenever it is
        // called.
        mView->setResizeHandler([](uint32_t w, uint32_t h) { Render::get()->resize(int32_t(w), int32_t(h)); });
        mPage = UIElement::create("page", UIElement::getRoot(), 0, true);
        createState();
        // The chunks build their arguments with Vec2, so this script is loaded before any of them
        // runs.
        ASSERT_TRUE(luaZyr::loadScript("scripts/vec2.lua", 0));
        ASSERT_EQ(eval("sprites = require 'sprites' return type(sprites)"), "table");
        // Script objects of one element are distinct: they are compared by name.
        ASSERT_EQ(eval("function name(e) return e and e:getCharName() or 'nil' end return 1"), "1");
        // toLua leaves the object on the stack and lua_setglobal pops it, so the stack is left as
        // it was found.
        luaZyr::toLua(luaZyr::getState(), mPage);
        lua_setglobal(luaZyr::getState(), "page");
        // Cleared last, so that whatever the setup itself reported does not count in a test that
        // expects exact numbers.
        JournalListener::journal.clear();
        mAsserts.clear();
        mLog.clear();
    }

    // Undoes the setup while its parts still exist: the page goes while the engine is up, and the
    // view is let go only after the base fixture is done.
    void TearDown() override
    {
        // Only the page and what hangs below it are removed here. A test that leaves an element
        // without a parent has to remove it itself.
        if (!mPage->isRemoved())
            mPage->remove();
        // The capture belongs to the class, not to one element, so one left over would carry into
        // the next test.
        UIElement::captureInputForElem(nullptr);
        LuaFixture::TearDown();
        mView.reset();
    }

    // The element that global `name` holds.
    UIElement* global(const char* name)
    {
        // Reads the native pointer back from the script object. The closing lua_settop(L, 0)
        // empties the whole stack, so this must not be called while a test still keeps values
        // there.
        lua_State* L = luaZyr::getState();
        lua_getglobal(L, name);
        UIElement* element = luaZyr::fromLua<UIElement*>(L, -1);
        lua_settop(L, 0);
        return element;
    }

    // One frame: the update, then the draw; answers the main target.
    mtl::Image frame()
    {
        // The clock moves by 20 ms and the update gets 0.02 s, the same step in two units, so code
        // reading either one sees the same time pass.
        mClock.advanceMs(20);
        app::update(0.02f);
        // Drawing has to happen between startFrame and finishFrame, and the target is read only
        // once the frame is finished.
        mView->startFrame();
        app::draw();
        mView->finishFrame();
        return mtl::captureTexture(*static_cast<TextureMT*>(Render::get()->getMainRT())->getMTLTexture());
    }

    // Answers the pixel as 0xAARRGGBB, whatever the byte order in memory: the bytes FF 00 00 FF
    // (red, green, blue, alpha) become 0xFFFF0000. The point must lie inside the image, as it is
    // not checked.
    static uint32_t pixel(const mtl::Image& image, uint32_t x, uint32_t y)
    {
        // Rows follow each other without padding, four bytes a pixel. In an image 64 wide, (40,
        // 12) starts at byte (12 * 64 + 40) * 4 = 3232.
        const uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
        // The casts come before the shifts: a plain uint8_t would be promoted to int, and an alpha
        // of 255 shifted by 24 does not fit there.
        return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }

    // Counts by walking the element's linked list of props, so a prop created twice by mistake
    // shows up as one too many.
    static int propCount(const UIElement* element)
    {
        int n = 0;
        for (const UIProp* prop = element->getFirstProp(); prop; prop = prop->getNext())
            ++n;
        return n;
    }

    std::shared_ptr<mtl::FrameState> mView;
    // Not owned: the element is ended through remove(), never by delete.
    UIElement* mPage = nullptr;
    // Collects failed engine assertions so that tests can count them, in total or by the text of
    // the failed expression. A total of 0 at the end of a test shows that its calls were all
    // accepted.
    zyr_test::AssertCapture mAsserts;
};

// ---- Publication -----------------------------------------------------------------

// The accessor of each prop kind, beside the script class it pushes.
const struct
{
    const char* accessor;
    const char* className;
} kAccessors[] = {
    {"image", "UIPImage"},
    {"text", "UIPText"},
    {"button", "UIPButton"},
    {"bar", "UIPBar"},
    {"scaledBg", "UIPScaledBg"},
    {"scroller", "UIPScroller"},
    {"slider", "UIPSlider"},
    {"textEdit", "UIPTextEdit"},
    {"touchWall", "UIPTouchWall"},
    {"clipRect", "UIPClipRect"},
    {"screenResizable", "UIPScreenResizable"},
};

TEST_F(LuaUIElementTest, TheElementClassItsCreatorAndTheListenerClassArePublished)
{
    // The registry entry and the global must be the very same table. Its __index points to itself,
    // which is how a method call on an element finds the functions stored in the class table.
    EXPECT_EQ(eval("return UIElement == debug.getregistry().luaL_UIElement and UIElement.__index == UIElement and "
                   "UIListener == debug.getregistry().luaL_UIListener and type(UIElement_create) == 'function'"),
              "true");
    EXPECT_STREQ(luaZyrEngineExport::getUIElementMetatableName(), "luaL_UIElement");
    EXPECT_STREQ(luaZyrEngineExport::getUIListenerMetatableName(), "luaL_UIListener");
    // UIListener has nothing but __gc.
    EXPECT_EQ(eval("local n = {} for k in pairs(UIListener) do if type(k) == 'string' then n[#n + 1] = k end end "
                   "table.sort(n) "
                   "return table.concat(n, ' ')"),
              "__gc __index");

    // These are 60 names, the same 60 that the method count below adds to the accessors. A new
    // element method needs both the name here and the number there changed.
    const char* methods =
        "create remove getCharName getParent addChild removeChild removeChildren getFirstChild getLastChild "
        "getNext getPrev getChild getChildByPath addListener removeListener getPosition getPositionByAnchor "
        "getPositionLT getPositionCenter setPosition getGlobalPositionByAnchor getGlobalPositionLT "
        "getGlobalPositionCenter setGlobalPosition getAlignH getAlignV setAlign getAnchorH getAnchorV "
        "setAnchor "
        "getSize setSize setScaledSize isVisible setVisible getAlpha setAlpha setAlphaRate getLayer "
        "getGlobalLayer setLayer isDisabled setDisabled adjustSizeToFit inScreenSpace setInputScale setTag "
        "getTag "
        "setForceHandleInput captureInputForElem getCapturedInputElem resetCapturedInputFromElem "
        "setIgnoreCaptureInputElement adjustColor getHue getSaturation getBrightness setHue setSaturation "
        "setBrightness";
    // rawget looks at the class table alone, so a name that could only be reached through some
    // __index would still be missing. Gathering the missing names makes a failure list them all at
    // once.
    EXPECT_EQ(eval(std::string("local missing = {} for m in string.gmatch('") + methods +
                   "', '%S+') do if type(rawget(UIElement, m)) ~= 'function' then missing[#missing + 1] = m end end "
                   "return table.concat(missing, ' ')"),
              "");

    // Every published prop class has its accessor, and no accessor exists
    // without its class; the accessors follow the element's own 60 methods.
    uint32_t accessors = 0;
    for (const auto& a : kAccessors)
    {
        SCOPED_TRACE(a.accessor);
        // Asks the running state whether the class exists, rather than fixing a list here, so the
        // test holds for any set of published props.
        const bool published = eval(std::string("return type(rawget(_G, '") + a.className + "'))") == "table";
        EXPECT_EQ(eval(std::string("return type(rawget(UIElement, '") + a.accessor + "'))"),
                  published ? "function" : "nil");
        accessors += published ? 1 : 0;
    }
    EXPECT_GE(accessors, 3u);  // image, button and screenResizable at least
    // The exact total also catches a method published but not listed above: with all eleven
    // accessors it must be 71, with only three it must be 63.
    EXPECT_EQ(luaZyr::LuaType<UIElement>::luaClass().getNumMethods(), 60 + accessors);

    // The dot call puts 5 in the place of the element itself. A Lua error inside a chunk comes
    // back from eval as its message.
    const std::string error = eval("return UIElement.getTag(5)");
    EXPECT_NE(error.find("bad argument #1 to 'getTag' (luaL_UIElement expected, got number)"), std::string::npos)
        << error;
}

// ---- Creation and the tree ---------------------------------------------------------

TEST_F(LuaUIElementTest, EachFormOfCreateGivesANewParentlessElement)
{
    const char* forms[] = {
        "return UIElement:create('a', false)",
        "return page:create('a', false)",
        "return UIElement_create('a', false)",
    };
    // Native pointers are kept, since each round overwrites the Lua global `made`.
    std::vector<UIElement*> made;
    for (const char* form : forms)
    {
        SCOPED_TRACE(form);
        // The form is wrapped in a function because it starts with `return`, and its result has to
        // go into a global that global() can read afterwards. The nil after the name shows that
        // even page:create does not attach the new element to page.
        EXPECT_EQ(eval(std::string("made = (function() ") + form +
                       " end)() return table.concat({getmetatable(made) == UIElement and 'UIElement' or '?', "
                       "made:getCharName(), tostring(made:getParent()), made:getTag(), "
                       "tostring(made:inScreenSpace()), "
                       "tostring(made:isVisible()), made:getAlpha(), made:getLayer()}, ' ')"),
                  "UIElement a nil 0 false true 1 0");
        made.push_back(global("made"));
    }
    EXPECT_NE(made[0], made[1]);
    EXPECT_NE(made[1], made[2]);
    // The second argument of create is what inScreenSpace later answers: false in the forms above,
    // true here.
    EXPECT_EQ(eval("local s = UIElement_create('s', true) local on = s:inScreenSpace() UIElement:remove(s) "
                   "return on"),
              "true");
    // These have no parent, so removing the page at the end of the test would not reach them.
    for (UIElement* element : made)
        element->remove();

    // remove of nil does nothing; of an element it removes it.
    EXPECT_EQ(eval("UIElement:remove(nil) page:remove() return 1"), "1");
    // page:remove() passes the page only as the receiver and names nothing to remove. What is
    // removed is the argument, never the receiver, so the page survives.
    EXPECT_FALSE(mPage->isRemoved());
    // The removed element leaves its parent's child list at once, without waiting for a frame.
    eval("doomed = UIElement_create('doomed', true) page:addChild(doomed) UIElement:remove(doomed)");
    EXPECT_EQ(mPage->getFirstChild(), nullptr);
    EXPECT_EQ(mAsserts.count(), 0u);

    // The root stays: it is the engine's.
    eval("UIElement:remove(page:getParent())");
    EXPECT_FALSE(UIElement::getRoot()->isRemoved());
    // The refusal is a log line, not an assertion or a Lua error, so the script carries on.
    EXPECT_EQ(mLog.count("UIElement:remove refused: the root element belongs to the engine\n"), 1);
    EXPECT_EQ(mPage->getParent(), UIElement::getRoot());
}

TEST_F(LuaUIElementTest, ScriptsWalkAndReshapeTheTree)
{
    ASSERT_EQ(eval("a = UIElement_create('a', true) b = UIElement_create('b', true) c = UIElement_create('c', true) "
                   "page:addChild(a) page:addChild(b) a:addChild(c) return 1"),
              "1");
    // The cases share one tree and run in order, and the last three change it. After
    // a:setLayer(5), b comes first and a last, and c answers 5, its own layer 0 plus its parent's
    // 5. The next case moves c from a to b, and the last one detaches it, so the rows cannot be
    // reordered.
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"name(c:getParent()) .. name(a:getParent())", "apage"},
        {"name(page:getFirstChild()) .. name(page:getLastChild())", "ab"},
        {"name(a:getNext()) .. name(b:getPrev()) .. name(a:getPrev()) .. name(b:getNext())", "banilnil"},
        {"name(page:getChild('b'))", "b"},
        {"name(page:getChild('')) .. name(page:getChild(nil)) .. name(page:getChild('c'))", "nilnilnil"},
        {"name(page:getChildByPath('a.c'))", "c"},
        {"name(page:getChildByPath('b.c')) .. name(page:getChildByPath('x.c'))", "nilnil"},
        // A higher layer goes after its siblings, and counts in the global layer.
        {"a:setLayer(5) return name(page:getFirstChild()) .. name(page:getLastChild()) .. c:getGlobalLayer()", "ba5"},
        // A child that has another parent moves.
        {"b:addChild(c) return name(c:getParent()) .. name(a:getFirstChild())", "bnil"},
        {"b:removeChild(c) return name(c:getParent()) .. name(b:getFirstChild())", "nilnil"},
    };
    for (const auto& c : cases)
    {
        // A plain expression gets a `return` in front, while a case with statements brings its
        // own. The word is searched for anywhere in the text, so no element name in a case may
        // contain it.
        const std::string code = std::string(c.expression).find("return") == std::string::npos
                                     ? std::string("return ") + c.expression
                                     : c.expression;
        EXPECT_EQ(eval(code), c.expected) << c.expression;
    }
    EXPECT_EQ(mAsserts.count(), 0u);
    // The last case left c without a parent, so it would not go with the page.
    eval("UIElement:remove(c)");

    // Detached children stay alive and parentless; destroyed ones are removed.
    UIElement* a = global("a");
    UIElement* b = global("b");
    eval("page:removeChildren(false)");
    EXPECT_EQ(mPage->getFirstChild(), nullptr);
    EXPECT_FALSE(a->isRemoved());
    EXPECT_FALSE(b->isRemoved());
    EXPECT_EQ(eval("return name(a:getParent()) .. name(b:getParent()) .. name(a)"), "nilnila");
    // Attached again first, because the call with false has just emptied the page and there would
    // be nothing to destroy.
    eval("page:addChild(a) page:addChild(b) page:removeChildren(true)");
    EXPECT_EQ(mPage->getFirstChild(), nullptr);
    // The pointers can still be read, because no frame has run since the removal.
    EXPECT_TRUE(a->isRemoved());
    EXPECT_TRUE(b->isRemoved());
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(LuaUIElementTest, APathSegmentOfSixtyFourCharactersIsReportedAndFindsNothing)
{
    // The two lengths sit on either side of the limit: a segment of 63 characters passes the
    // assertion's strict comparison and one of 64 fails it.
    const std::string longest(63, 'n');
    const std::string tooLong(64, 'n');
    eval("a = UIElement_create('" + longest +
         "', true) page:addChild(a) "
         "a:addChild(UIElement_create('leaf', true))");
    EXPECT_EQ(eval("return page:getChildByPath('" + longest + ".leaf'):getCharName()"), "leaf");
    EXPECT_EQ(mAsserts.count(), 0u);

    const std::string paths[] = {tooLong + ".leaf", "x." + tooLong + ".leaf", std::string(300, 'z') + ".leaf"};
    // The second path expects no report: page has no child x yet, so the search ends before it
    // gets to the long segment. The other two begin with the long segment and are reported once
    // each.
    for (const std::string& path : paths)
    {
        mAsserts.clear();
        EXPECT_EQ(eval("return page:getChildByPath('" + path + "')"), "nil") << path.size();
        EXPECT_EQ(mAsserts.countExpression("dotPos-parsePos < ARR_SZ(elemName)"), path[0] == 'x' ? 0 : 1)
            << path.size();
    }
    // The middle segment is only reached below an existing first one.
    eval("page:addChild(UIElement_create('x', true))");
    mAsserts.clear();
    EXPECT_EQ(eval("return page:getChildByPath('x." + tooLong + ".leaf')"), "nil");
    EXPECT_EQ(mAsserts.countExpression("dotPos-parsePos < ARR_SZ(elemName)"), 1);
}

// ---- Geometry and state ------------------------------------------------------------

TEST_F(LuaUIElementTest, GettersShowWhatTheSettersStored)
{
    // In the table below, the 20 by 10 box at (4, 6) has its centre at (4 + 10, 6 + 5) = (14, 11).
    // Anchor (1, 2) puts the middle of its bottom edge on the position, so the corner is (4 - 10,
    // 6 - 10) = (-6, -4). Align (2, 1) in the 64 by 48 page measures x inwards from the right
    // edge, 64 - 4 = 60, and y from the middle, 24 + 6 = 30. Rows build on the ones before, so
    // their order counts.
    eval("el = UIElement_create('el', true) page:addChild(el) kid = UIElement_create('kid', true) "
         "el:addChild(kid) "
         "page:setSize(Vec2(64, 48))");
    // Each case: the setter and its arguments, then the getter and its result as text.
    EXPECT_EQ(eval(R"(return sprites.check(el, {
        {set = {'setSize', Vec2(20, 10)}, get = 'getSize', want = '(20, 10)'},
        {set = {'setPosition', Vec2(4, 6), true}, get = 'getPosition', want = '(4, 6)'},
        {get = 'getPositionLT', want = '(4, 6)'},
        {get = 'getPositionCenter', want = '(14, 11)'},
        {get = 'getGlobalPositionLT', want = '(4, 6)'},
        {get = 'getGlobalPositionCenter', want = '(14, 11)'},
        {set = {'setAnchor', 1, 2}, get = 'getAnchorH', want = '1'},
        {get = 'getAnchorV', want = '2'},
        {get = 'getGlobalPositionLT', want = '(-6, -4)'},
        {get = 'getPositionLT', want = '(-6, -4)'},
        {set = {'setAnchor', 0, 0}, get = 'getAnchorH', want = '0'},
        {set = {'setAlign', 2, 1}, get = 'getAlignH', want = '2'},
        {get = 'getAlignV', want = '1'},
        {get = 'getGlobalPositionLT', want = '(60, 30)'},
        {set = {'setAlign', 0, 0}, get = 'getAlignH', want = '0'},
        {set = {'setGlobalPosition', Vec2(10, 12), true}, get = 'getPosition', want = '(10, 12)'},
        {set = {'setScaledSize', Vec2(40, 20), false}, get = 'getSize', want = '(40, 20)'},
        {set = {'setVisible', false}, get = 'isVisible', want = 'false'},
        {set = {'setVisible', true}, get = 'isVisible', want = 'true'},
        {set = {'setAlpha', 0.5, true}, get = 'getAlpha', want = '0.5'},
        {set = {'setLayer', 3}, get = 'getLayer', want = '3'},
        {get = 'getGlobalLayer', want = '3'},
        {set = {'setDisabled', true, true}, get = 'isDisabled', want = 'true'},
        {set = {'setTag', 42}, get = 'getTag', want = '42'},
        {set = {'adjustColor', 0.25, 0.5, 0.75, false}, get = 'getHue', want = '0.25'},
        {get = 'getSaturation', want = '0.5'},
        {get = 'getBrightness', want = '0.75'},
        {set = {'setSaturation', 0.125, false}, get = 'getSaturation', want = '0.125'},
        {set = {'setBrightness', 0.375, false}, get = 'getBrightness', want = '0.375'},
        {get = 'getHue', want = '0.25'},
      }))"),
              "");
    // Anchored points name the box's corners and middle.
    EXPECT_EQ(eval("return sprites.show(el:getPositionByAnchor(2, 2)) .. ' ' .. "
                   "sprites.show(el:getGlobalPositionByAnchor(1, 0))"),
              "(50, 32) (30, 12)");
    UIElement* el = global("el");
    UIElement* kid = global("kid");
    // The kid's own layer is 0, so the 3 is entirely its parent's.
    EXPECT_EQ(kid->getGlobalLayer(), 3);
    EXPECT_TRUE(kid->isDisabled());  // recursive
    // The setAlpha in the table was given true as its last argument and so reached the kid too.
    // The value 0.5 is exact in binary, so plain equality will do.
    EXPECT_EQ(kid->getAlpha(), 0.5f);

    // setHue without recursion answers true and leaves the children; with it, it reaches them.
    EXPECT_EQ(eval("return el:setHue(0.5, false)"), "true");
    EXPECT_EQ(el->getHue(), 0.5f);
    // Still 0 although adjustColor set a hue on the parent before, because that call also had
    // false as its last argument.
    EXPECT_EQ(kid->getHue(), 0.0f);
    EXPECT_EQ(eval("return el:setHue(0.625, true)"), "true");
    EXPECT_EQ(kid->getHue(), 0.625f);

    // setPosition without the children keeps them where they are on the screen.
    const Vec2 kidOnScreen = kid->getGlobalPositionLT();
    // The parent moves from (10, 12) to the origin, so the kid's place relative to it has to
    // change for the kid to stay put on the screen.
    eval("el:setPosition(Vec2(0, 0), false)");
    EXPECT_EQ(kid->getGlobalPositionLT(), kidOnScreen);
    // With true the kid is carried along: the parent goes from (0, 0) to (5, 5), and the kid moves
    // by the same amount.
    eval("el:setPosition(Vec2(5, 5), true)");
    EXPECT_EQ(kid->getGlobalPositionLT(), kidOnScreen + Vec2(5, 5));

    // The input scale reaches the whole subtree; adjustSizeToFit changes nothing.
    eval("el:setInputScale(Vec2(2, 3)) el:adjustSizeToFit() el:setForceHandleInput(true) "
         "el:setIgnoreCaptureInputElement(true) el:setAlphaRate(0.5, false)");
    EXPECT_EQ(kid->getInputScale(), Vec2(2, 3));
    EXPECT_EQ(el->getSize(), Vec2(40, 20));
    EXPECT_TRUE(el->isForceHandleInput());
    EXPECT_TRUE(el->isIgnoreCaptureInputElement());
    EXPECT_EQ(el->getAlphaRate(), 0.5f);
    // The rate was set with false and stays on the parent, unlike the input scale, which has no
    // such switch.
    EXPECT_EQ(kid->getAlphaRate(), 1.0f);
    EXPECT_EQ(mAsserts.count(), 0u);
}

TEST_F(LuaUIElementTest, WhatAnElementShowsFollowsItsVisibilityAndPosition)
{
    frame();  // the screen size is known from the first frame
    // 0xFF0000FF is opaque red whether its bytes are read as RGBA or ABGR. pixel() answers the
    // same colour as 0xFFFF0000.
    ASSERT_EQ(eval("return Material_createWithColor('red', 0xFF0000FF) ~= nil"), "true");
    // A 16 by 16 box at (8, 8) covers 8 to 23 on both axes, so (12, 12) is inside and (40, 12)
    // outside. Moved to x = 36 it covers 36 to 51, and the two points swap roles. Points outside
    // are only required not to be red, whatever is drawn there.
    eval("el = UIElement_create('el', true) page:addChild(el) el:setSize(Vec2(16, 16)) "
         "el:setPosition(Vec2(8, 8), true) el:image():setMaterial('red', false)");
    mtl::Image image = frame();
    EXPECT_EQ(pixel(image, 12, 12), 0xFFFF0000u);
    EXPECT_NE(pixel(image, 40, 12), 0xFFFF0000u);

    eval("el:setPosition(Vec2(36, 8), true)");
    image = frame();
    EXPECT_NE(pixel(image, 12, 12), 0xFFFF0000u);
    EXPECT_EQ(pixel(image, 40, 12), 0xFFFF0000u);

    // Hiding the parent hides the whole subtree.
    eval("page:setVisible(false)");
    image = frame();
    EXPECT_NE(pixel(image, 40, 12), 0xFFFF0000u);
    // The element's own visibility was never changed: the answer takes in its ancestors.
    EXPECT_EQ(eval("return el:isVisible()"), "false");
    EXPECT_EQ(mAsserts.count(), 0u);
}

// ---- What scripts can get wrong ----------------------------------------------------

TEST_F(LuaUIElementTest, TheTreesAssertionsAreReportedAndTheOperationGoesOn)
{
    eval("el = UIElement_create('el', true) page:addChild(el) other = UIElement_create('other', true) "
         "x = UIElement_create('x', true) y = UIElement_create('y', true) x:addChild(y)");
    // Since y is already below x, adding x to y would close a loop, and adding an element to
    // itself is the shortest such loop. Both fail the same expression. `other` has no parent and
    // no props, which the removeChild and capture cases depend on.
    const struct
    {
        const char* code;
        const char* expression;
    } cases[] = {
        {"el:addChild(nil)", "child"},
        {"y:addChild(x)", "parent != child"},
        {"other:addChild(other)", "parent != child"},
        {"el:removeChild(other)", "child && child->mParent == this"},
        {"el:setAlign(3, 0)", "alignH < numAlignesH"},
        {"el:setAlign(0, 300)", "alignV < numAlignesV"},
        {"el:setAnchor(-1, 0)", "anchorH < numAnchorsH"},
        {"el:setAnchor(0, 3)", "anchorV < numAnchorsV"},
        {"UIElement:captureInputForElem(other)", "!elem || elem->mHasPropsThatCanHandleInput"},
    };
    for (const auto& c : cases)
    {
        mAsserts.clear();
        // The trailing return 1 proves that the chunk ran to its end, so the failed assertion did
        // not turn into a Lua error.
        EXPECT_EQ(eval(std::string(c.code) + " return 1"), "1") << c.code;
        EXPECT_EQ(mAsserts.countExpression(c.expression), 1) << c.code;
        // Together with the count by expression this means that the expected assertion fired once
        // and nothing else followed from it.
        EXPECT_EQ(mAsserts.count(), 1u) << c.code;
    }
    // The tree is as it was; the capture went through all the same.
    EXPECT_EQ(eval("return name(page:getFirstChild()) .. name(el:getParent()) .. name(el:getFirstChild()) .. "
                   "name(y:getParent()) .. name(x:getParent()) .. name(other:getFirstChild())"),
              "elpagenilxnilnil");
    // x never had a parent, so it is removed by hand, and y goes with it.
    eval("UIElement:remove(x)");
    // The assertion complained that `other` has no prop for input, yet the capture was still made.
    EXPECT_EQ(eval("return name(el:getCapturedInputElem())"), "other");
    eval("UIElement:captureInputForElem(nil)");
    EXPECT_EQ(eval("return el:getCapturedInputElem()"), "nil");

    // An enumerated argument that is not a number is reported and counts as 0.
    eval("el:setAlign(1, 1)");
    // The log is cleared after alignment 1 has been stored, so the 0 read below must come from the
    // bad argument and not from the initial state.
    mLog.clear();
    eval("el:setAlign('right', 1)");
    EXPECT_EQ(mLog.count("function must return a number, actual return type is [string]\n"), 1);
    EXPECT_EQ(eval("return el:getAlignH()"), "0");

    // A removed element reports every use, and the operation goes on.
    eval("UIElement:remove(other)");
    mAsserts.clear();
    EXPECT_EQ(eval("other:setTag(7) return other:getChild('x')"), "nil");
    // Two uses, setTag and getChild, give two reports. No frame has run, so the removed object
    // still exists and can answer.
    EXPECT_EQ(mAsserts.countExpression("!mAlreadyRemoved"), 2);
}

TEST_F(LuaUIElementTest, ElementsAndPropsKeptPastTheirDeletionAreRefusedWithOneError)
{
    // A removed element lives until the next frame's flush: its subtree and
    // props go with it. The script keeps all of them.
    ASSERT_EQ(eval("el = UIElement_create('el', true) page:addChild(el) child = UIElement_create('child', true) "
                   "el:addChild(child) img = el:image() btn = child:button() UIElement:remove(el) "
                   "return name(el) .. ' ' .. name(child) .. ' ' .. name(child:getParent())"),
              "el__deleted child__deleted nil");
    // This frame is the turning point: before it, removed elements still answer with a changed
    // name, and after it the objects are gone while the script globals remain.
    frame();
    mAsserts.clear();
    // Each row is a function followed by its arguments, ready to be put into pcall. The lookup,
    // such as el.getCharName, runs before pcall starts, so it must still work on a dead element.
    // Argument numbers count the receiver, so the first real argument is number 2.
    const struct
    {
        const char* call;
        const char* error;
    } cases[] = {
        {"el.getCharName, el", "luaL_UIElement object used after it was destroyed, in UIElement:getCharName"},
        {"child.setPosition, child, Vec2(1, 1), true",
         "luaL_UIElement object used after it was destroyed, in UIElement:setPosition"},
        {"el.image, el", "luaL_UIElement object used after it was destroyed, in UIElement:image"},
        {"page.addChild, page, child",
         "luaL_UIElement object used after it was destroyed, as argument 2 of UIElement:addChild"},
        {"UIElement.remove, UIElement, el",
         "luaL_UIElement object used after it was destroyed, as argument 2 of UIElement:remove"},
        {"UIElement.captureInputForElem, UIElement, child",
         "luaL_UIElement object used after it was destroyed, as argument 2 of UIElement:captureInputForElem"},
        {"img.setAngle, img, 1", "luaL_UIPImage object used after it was destroyed, in UIPImage:setAngle"},
        {"btn.getMode, btn", "luaL_UIPButton object used after it was destroyed, in UIPButton:getMode"},
    };
    // pcall answers false and then the message, and select(2, ...) keeps only the message.
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("return select(2, pcall(") + c.call + "))"), c.error) << c.call;
    // Nothing else happened: no report, and the living page is as it was.
    EXPECT_EQ(mAsserts.count(), 0u);
    EXPECT_EQ(eval("return page:getFirstChild()"), "nil");
    EXPECT_EQ(eval("fresh = UIElement_create('fresh', true) page:addChild(fresh) return name(page:getFirstChild())"),
              "fresh");
}

TEST_F(LuaUIElementTest, TheCaptureGoesToTheElementScriptsName)
{
    // The button gives el a prop that handles input, which the capture's assertion asks for.
    // Without it the count of 0 at the end would not hold.
    eval("el = UIElement_create('el', true) page:addChild(el) el:button() other = UIElement_create('other', "
         "true)");
    // Each step starts from the capture the previous one left. Resetting from `other` changes
    // nothing while el holds the capture, and the receiver plays no part: page can release el. The
    // fourth step captures again so that the last one has something to release.
    const struct
    {
        const char* code;
        const char* captured;
    } steps[] = {
        {"UIElement:captureInputForElem(el)", "el"},     {"UIElement:resetCapturedInputFromElem(other)", "el"},
        {"page:resetCapturedInputFromElem(el)", "none"}, {"other:captureInputForElem(el)", "el"},
        {"el:captureInputForElem(nil)", "none"},
    };
    for (const auto& s : steps)
        EXPECT_EQ(eval(std::string(s.code) + " local c = page:getCapturedInputElem() return c and c:getCharName() or "
                                             "'none'"),
                  s.captured)
            << s.code;
    EXPECT_EQ(mAsserts.count(), 0u);
    eval("UIElement:remove(other)");
}

TEST_F(LuaUIElementTest, ListenersAreTakenOnlyFromListenerClasses)
{
    eval("el = UIElement_create('el', true) page:addChild(el)");
    UIElement* el = global("el");

    eval("el:addListener(test_listener(1)) el:addListener(test_listener(1))");
    // Adding the same listener again is reported and leaves the list at one entry, so a listener
    // cannot hear an event twice.
    EXPECT_EQ(mAsserts.countExpression("index < 0"), 1);
    EXPECT_EQ(el->getNumListeners(), 1u);

    // A listener of a class declared as a listener class is taken too; an
    // element holds two at most.
    eval("el:addListener(test_pageListener()) el:addListener(test_listener(3))");
    // The element already holds the first listener and the page's, so the third is reported and
    // left out.
    EXPECT_EQ(mAsserts.countExpression("mListeners.canAdd()"), 1);
    EXPECT_EQ(el->getNumListeners(), 2u);

    // Any other object is reported like a wrong type and never taken.
    eval("el:removeListener(test_listener(1))");
    // Only the page's listener remains, which leaves one place free. The refusals below therefore
    // come from the wrong type and not from a full list.
    ASSERT_EQ(el->getNumListeners(), 1u);
    mLog.clear();
    mAsserts.clear();
    eval("el:addListener(page) el:addListener(el:image()) el:addListener(7) el:addListener(nil)");
    EXPECT_EQ(el->getNumListeners(), 1u);
    EXPECT_EQ(
        mLog.count("function must return a userdata of class [UIListener], actual class is [UIElement], index: 2\n"),
        1);
    EXPECT_EQ(
        mLog.count("function must return a userdata of class [UIListener], actual class is [UIPImage], index: 2\n"), 1);
    // The message for 7 gives the Lua type, as a plain number has no class. Index 2 counts the
    // element as argument 1.
    EXPECT_EQ(mLog.count("function must return a userdata [number], index: 2\n"), 1);
    EXPECT_EQ(mAsserts.count(), 0u);

    // The listeners held are the very objects pushed: they hear the removal.
    eval("el:addListener(test_listener(2)) el:removeListener(page) el:removeListener(nil) "
         "UIElement:remove(el)");
    // They hear it in the order they were added. The first listener had been taken off and the
    // third was never accepted, so neither appears.
    EXPECT_EQ(JournalListener::journal, (std::vector<std::string>{"page removed el", "second removed el"}));
}

// ---- Prop accessors ----------------------------------------------------------------

TEST_F(LuaUIElementTest, APropIsMadeOnceOnTheFirstRequestAndPushedWithItsClass)
{
    eval("el = UIElement_create('el', true) page:addChild(el)");
    UIElement* el = global("el");

    EXPECT_EQ(eval("first = el:image() return getmetatable(first) == UIPImage"), "true");
    EXPECT_EQ(propCount(el), 1);
    // A new prop goes to the head of the list, so the image is first now and moves behind the
    // button as soon as that is made.
    EXPECT_EQ(el->getFirstProp(), el->getProp(uiptImage));
    EXPECT_FALSE(el->hasPropsThatCanHandleInput());

    // Asked twice: two script objects of the one prop, and one prop more.
    EXPECT_EQ(eval("b1 = el:button() b2 = el:button() return getmetatable(b1) == UIPButton and b1 ~= b2"), "true");
    EXPECT_EQ(propCount(el), 2);
    EXPECT_EQ(el->getFirstProp(), el->getProp(uiptButton));
    EXPECT_EQ(el->getFirstProp()->getNext(), el->getProp(uiptImage));
    EXPECT_TRUE(el->hasPropsThatCanHandleInput());
    // Set through one script object, then read natively and through the other: all three must
    // reach the same prop.
    eval("b1:setMode(1)");
    EXPECT_EQ(el->getOrCreateProp<UIPButton>()->getMode(), 1u);
    EXPECT_EQ(eval("return b2:getMode()"), "1");

    EXPECT_EQ(eval("return getmetatable(el:screenResizable()) == UIPScreenResizable and el:image():getAngle() == 0"),
              "true");
    // Image, button and screenResizable. The image was asked for again just above and must not
    // have added a fourth.
    EXPECT_EQ(propCount(el), 3);
    EXPECT_EQ(mAsserts.count(), 0u);
}

// Here the class table stands where an element should be. Unlike the number passed to getTag
// earlier, it raises no error: the listed calls answer nil, or false where the result is a
// boolean.
TEST_F(LuaUIElementTest, MethodsCalledOnTheClassTableRefuse)
{
    const struct
    {
        const char* call;
        const char* expected;
    } cases[] = {
        {"UIElement:getCharName()", "nil"},
        {"UIElement:getParent()", "nil"},
        {"UIElement:getChild('page')", "nil"},
        {"UIElement:getChildByPath('a.b')", "nil"},
        {"UIElement:getPosition()", "nil"},
        {"UIElement:getPositionByAnchor(1, 1)", "nil"},
        {"UIElement:getSize()", "nil"},
        {"UIElement:getAlignH()", "nil"},
        {"UIElement:isVisible()", "false"},
        {"UIElement:isDisabled()", "false"},
        {"UIElement:getTag()", "nil"},
        {"UIElement:getCapturedInputElem()", "nil"},
        {"UIElement:adjustColor(1, 1, 1, true)", "false"},
        {"UIElement:setHue(1, true)", "false"},
        {"UIElement:image()", "nil"},
        {"UIElement:button()", "nil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("return ") + c.call), c.expected) << c.call;
    // The setters do nothing.
    EXPECT_EQ(eval("UIElement:addChild(page) UIElement:removeChildren(true) UIElement:setTag(3) "
                   "UIElement:setPosition(Vec2(1, 1), true) UIElement:addListener(test_listener(1)) "
                   "UIElement:setVisible(false) return 1"),
              "1");
    // The calls above tried to attach the page elsewhere, move it and hide it through the class
    // table. Its state shows that none of them reached a real element.
    EXPECT_FALSE(mPage->isRemoved());
    EXPECT_TRUE(mPage->isVisible());
    EXPECT_EQ(mPage->getParent(), UIElement::getRoot());
    EXPECT_EQ(mAsserts.count(), 0u);
}
}  // namespace
