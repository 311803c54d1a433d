/*
 * Checks the C++ to Lua binding layer end to end by running small Lua snippets against classes
 * made just for the tests. Static LuaBindings objects name the classes, constants and functions;
 * the fixture then creates a Lua state and each fixture test evaluates script text and compares
 * the result, the raised error or the logged message. Scripts get pointers to global objects,
 * copies of values, or pointers to objects that carry a life serial, and each kind has its own
 * rules when it is collected, released or destroyed. The last tests use the serials directly,
 * without a Lua state, one of them with a second thread.
 */
#include "lua/LuaZyrPrivate.h"

#include "lua/LuaTestSupport.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Test classes: a base, a subclass whose base part is not at offset 0, an
// unrelated class, and a value class that counts its destructions.
struct Shape
{
    int id = 0;
};
// Comes first among the bases of Circle and Spot, so the useful base part starts after three
// doubles. A pointer handed over without the base-class shift would then read padding in place of
// an id.
struct Padding
{
    double pad[3] = {};
};
struct Circle : Padding, Shape
{
};
struct Widget
{
    int id = 0;
};
struct Token
{
    // Counts the end of every Token, temporaries included, so a test sets it to 0 just before the
    // script it measures.
    static inline int destroyed = 0;
    int value = 0;
    Token() = default;
    explicit Token(int v) : value(v) {}
    Token(const Token&) = default;
    ~Token() { ++destroyed; }
};
// A value aligned past what Lua gives a userdata.
struct alignas(32) WideToken
{
    static inline int destroyed = 0;
    static inline bool misaligned = false;
    int value = 0;
    explicit WideToken(int v) : value(v) {}
    WideToken(const WideToken& o) : value(o.value)
    {
        // Once true it stays true until a test resets it. Only the copy constructor looks at the
        // address, so it reports on copies and not on a token made from an int.
        misaligned = misaligned || reinterpret_cast<uintptr_t>(this) % 32 != 0;
    }
    ~WideToken() { ++destroyed; }
};
}  // namespace

// The macros stand at global scope, between two parts of the unnamed namespace, and ahead of the
// functions that convert these types. A subclass line names its base as the last argument.
ZYR_LUA_TYPE(WideToken)
ZYR_LUA_CLASS(WideToken, "TestWideToken")
ZYR_LUA_TYPE(Shape)
ZYR_LUA_TYPE(Circle)
ZYR_LUA_TYPE(Widget)
ZYR_LUA_TYPE(Token)
ZYR_LUA_CLASS(Shape, "TestShape")
ZYR_LUA_SUBCLASS(Circle, "TestCircle", Shape)
ZYR_LUA_CLASS(Widget, "TestWidget")
ZYR_LUA_CLASS(Token, "TestToken")

namespace
{
using zyr_test::LuaFixture;

// Scripts receive pointers to these three, not copies. They outlive each Lua state, and their ids
// must be unchanged after the script objects are collected.
Shape gShape;
Circle gCircle;
Widget gWidget;

int shape_getId(lua_State* L)
{
    Shape* self = luaZyr::luaSelf<Shape>(L);
    // -1 means that the method ran without an object. The fixture gives the shapes the ids 5 and
    // 7, so the two answers can't be confused.
    return luaZyr::toLua(L, self ? self->id : -1);
}
// (self, a, b, other): a + b + other's id; other may be any shape.
int shape_sum(lua_State* L)
{
    Shape* self = luaZyr::luaSelf<Shape>(L);
    Shape* other = luaZyr::fromLua<Shape*>(L, 4);
    // A null other adds 0, so 1 + 2 gives 3 both for nil and for an argument the reader refused.
    // With the circle it is 1 + 2 + 7 = 10.
    const double sum = luaZyr::fromLua<double>(L, 2) + luaZyr::fromLua<double>(L, 3) + (other ? other->id : 0);
    return luaZyr::toLua(L, self ? sum : -1.0);
}
// A method that takes objects of its own class only.
int shape_ownId(lua_State* L)
{
    // checkOwnSelf raises an argument error for a subclass object, so a plain cast is enough here
    // and no shift to a base part is needed. On the class table it gives null, which answers -1.
    Shape* self = static_cast<Shape*>(luaZyr::LuaType<Shape>::luaClass().checkOwnSelf(L));
    return luaZyr::toLua(L, self ? self->id : -1);
}
int widget_poke(lua_State* L)
{
    // The answer matters little: the test needs luaSelf to refuse a shape here, before anything is
    // pushed.
    return luaZyr::toLua(L, luaZyr::luaSelf<Widget>(L) != nullptr);
}
// Needs its object: on the class table it answers nil; else the id and 1.
int widget_idAndOne(lua_State* L)
{
    Widget* self = luaZyr::luaSelf<Widget>(L);
    if (!self)
        return luaZyr::answerWithoutObject(L);
    // Two results on an object against one nil on the class table let a test tell the paths apart
    // by the number of values as well as by their content.
    lua_pushinteger(L, self->id);
    lua_pushinteger(L, 1);
    return 2;
}
// Needs no object: its arguments after the receiver, whatever it is.
int widget_echo(lua_State* L)
{
    // Lua takes the topmost values as results, so leaving out one drops the receiver at index 1.
    // For (self, 1, 'b', 3) the top is 4 and the last three go back in order.
    return lua_gettop(L) - 1;
}
int widget_fail(lua_State* L)
{
    // luaL_error does not return. The argument count in the message shows that the call reached
    // the method with its arguments unchanged.
    return luaL_error(L, "widget failed with %d", int(lua_gettop(L)));
}
int token_value(lua_State* L)
{
    Token* self = luaZyr::luaSelf<Token>(L);
    return luaZyr::toLua(L, self ? self->value : 0);
}
int test_shape(lua_State* L)
{
    return luaZyr::toLua(L, &gShape);
}
int test_circle(lua_State* L)
{
    return luaZyr::toLua(L, &gCircle);
}
int test_widget(lua_State* L)
{
    return luaZyr::toLua(L, &gWidget);
}
int test_token(lua_State* L)
{
    // Pushes by value: Lua gets a copy, and the temporary ends with this statement. One call
    // therefore leads to two destructions, the second when the copy is released or collected.
    return luaZyr::toLua(L, Token(luaZyr::fromLua<int>(L, 1)));
}
int wide_value(lua_State* L)
{
    WideToken* self = luaZyr::luaSelf<WideToken>(L);
    // Gives the value only if Lua's copy lies on a 32-byte boundary, so a right sum in the script
    // also proves the alignment.
    return luaZyr::toLua(L, self && reinterpret_cast<uintptr_t>(self) % 32 == 0 ? self->value : -1);
}
int test_wide(lua_State* L)
{
    return luaZyr::toLua(L, WideToken(luaZyr::fromLua<int>(L, 1)));
}
int test_null(lua_State* L)
{
    // The cast gives the null a class, so the pusher for Shape pointers is chosen and has to turn
    // it into nil.
    return luaZyr::toLua(L, static_cast<Shape*>(nullptr));
}

// Unlike the lists that luaL_register takes, these arrays have no closing null entry, so they must
// not be handed to code that looks for one.
const luaL_Reg kShapeMethods[] = {{"getId", shape_getId}, {"sum", shape_sum}, {"ownId", shape_ownId}};
const luaL_Reg kWidgetMethods[] = {
    {"poke", widget_poke}, {"idAndOne", widget_idAndOne}, {"echo", widget_echo}, {"fail", widget_fail}};
const luaL_Reg kTokenMethods[] = {{"value", token_value}};
const luaL_Reg kFunctions[] = {{"test_shape", test_shape}, {"test_circle", test_circle}, {"test_widget", test_widget},
                               {"test_token", test_token}, {"test_null", test_null},     {"test_wide", test_wide}};
const luaL_Reg kWideMethods[] = {{"value", wide_value}};
const luaZyr::LuaConstant kShapeConstants[] = {{"kRound", 1}, {"kSquare", 2}};
const luaZyr::LuaConstant kColours[] = {{"red", 3}};
const luaZyr::LuaConstant kGlobals[] = {{"kTestGlobal", 9}};

// TestShape gets its constants before its class is added, and the two must still end up in one
// table. testColour belongs to no class and gets a table of its own, while a null table name puts
// the constant among the globals.
const luaZyr::LuaBindings gBindings([] {
    luaZyr::addLuaConstants("TestShape", kShapeConstants);
    luaZyr::addLuaConstants("testColour", kColours);
    luaZyr::addLuaConstants(nullptr, kGlobals);
    luaZyr::addLuaClass<Shape>(kShapeMethods);
    luaZyr::addLuaClass<Circle>();
    luaZyr::addLuaClass<Widget>(kWidgetMethods);
    luaZyr::addLuaClass<Token>(kTokenMethods);
    luaZyr::addLuaClass<WideToken>(kWideMethods);
    luaZyr::addLuaFunctions(kFunctions);
});

// Gives each test its own Lua state with the bindings in it. The shape ids are set again every
// time because the objects are global, but gWidget.id is left to the test that uses it.
class LuaBindingTest : public LuaFixture
{
protected:
    void SetUp() override
    {
        LuaFixture::SetUp();
        gShape.id = 5;
        gCircle.id = 7;
        createState();
    }
};

TEST_F(LuaBindingTest, MethodsFindTheirObjectOrNoneOnTheClassTable)
{
    EXPECT_EQ(eval("return test_shape():getId()"), "5");
    // With no argument, and with the class table itself as receiver, luaSelf answers null instead
    // of raising. Any other receiver that is not a shape is an argument error.
    EXPECT_EQ(eval("return TestShape.getId()"), "-1");
    EXPECT_EQ(eval("return TestShape:getId()"), "-1");
    // select(2, ...) drops pcall's false and keeps the message. A function called through pcall
    // has no name for Lua to report, hence the '?'.
    EXPECT_EQ(eval("return select(2, pcall(TestShape.getId, 3))"),
              "bad argument #1 to '?' (luaL_TestShape expected, got number)");
    EXPECT_EQ(eval("local s = test_shape() return select(2, pcall(s.getId, test_widget()))"),
              "bad argument #1 to '?' (luaL_TestShape expected, got userdata)");
    // The class table is the metatable of its objects and its own __index, which is how
    // obj:getId() finds a method and how scripts can reach the same function as TestShape.getId.
    EXPECT_EQ(eval("return getmetatable(test_shape()) == TestShape and TestShape.__index == TestShape"), "true");
}

TEST_F(LuaBindingTest, AMethodThatNeedsItsObjectAnswersNilOnTheClassTableAndOthersRunAsBefore)
{
    gWidget.id = 4;
    // One nil is not the same as no result: select('#') counts 1 for it and would count 0 if
    // nothing were returned.
    EXPECT_EQ(eval("return select('#', TestWidget:idAndOne())"), "1");
    EXPECT_EQ(eval("return TestWidget:idAndOne()"), "nil");
    EXPECT_EQ(eval("return TestWidget.idAndOne(TestWidget)"), "nil");
    // 4 from the id set above plus the constant 1.
    EXPECT_EQ(eval("local a, b = test_widget():idAndOne() return a + b"), "5");
    // A method that needs no object answers on the class table as on an object.
    EXPECT_EQ(eval("return table.concat({TestWidget:echo(1, 'b', 3)}, ',')"), "1,b,3");
    EXPECT_EQ(eval("return table.concat({test_widget():echo(1, 'b', 3)}, ',')"), "1,b,3");
    // Its errors reach the script as they were raised.
    EXPECT_EQ(eval("return select(2, pcall(TestWidget.fail, TestWidget, 1))"), "widget failed with 2");
    EXPECT_EQ(eval("return select(2, pcall(TestWidget.fail, test_widget()))"), "widget failed with 1");
    // With the dot and no argument the object check gives the argument error.
    EXPECT_EQ(eval("return select(2, pcall(TestShape.ownId))"),
              "bad argument #1 to '?' (luaL_TestShape expected, got no value)");
}

TEST_F(LuaBindingTest, SubclassObjectsServeWhereTheBaseIsExpected)
{
    // Circle has no methods of its own: getId comes from TestShape, and the
    // pointer is moved to the Shape part of the object.
    EXPECT_EQ(eval("return test_circle():getId()"), "7");
    // The circle is argument 4 and is read as a Shape pointer. Without the shift past Padding its
    // id would not come out as 7 and the sum would miss 10.
    EXPECT_EQ(eval("return test_shape():sum(1, 2, test_circle())"), "10");
    EXPECT_EQ(eval("return test_shape():sum(1, 2, nil)"), "3");
    EXPECT_EQ(eval("return select(2, pcall(TestWidget.poke, test_circle()))"),
              "bad argument #1 to '?' (luaL_TestWidget expected, got userdata)");
}

TEST_F(LuaBindingTest, AnOwnClassSelfFetchRefusesSubclassObjectsAndAMissingObject)
{
    EXPECT_EQ(eval("return test_shape():ownId()"), "5");
    EXPECT_EQ(eval("return TestShape:ownId()"), "-1");
    // The same circle is accepted by getId, which uses luaSelf. Only the fetch for the class's own
    // objects turns it away.
    EXPECT_EQ(eval("return select(2, pcall(TestShape.ownId, test_circle()))"),
              "bad argument #1 to '?' (luaL_TestShape expected, got userdata)");
    EXPECT_EQ(eval("return select(2, pcall(TestShape.ownId))"),
              "bad argument #1 to '?' (luaL_TestShape expected, got no value)");
    EXPECT_EQ(eval("return select(2, pcall(TestShape.ownId, test_widget()))"),
              "bad argument #1 to '?' (luaL_TestShape expected, got userdata)");
}

TEST_F(LuaBindingTest, ObjectReaderRefusesOtherClassesAndNonObjects)
{
    // Unlike a wrong receiver, a wrong object argument raises nothing: the reader logs one message
    // with a call stack and gives null, and the method runs on to 1 + 2 = 3. Index 4 is the place
    // of the argument, counting the receiver as 1. io.stdout is a userdata whose metatable belongs
    // to none of the bound classes, so its class is called unknown.
    const struct
    {
        const char* argument;
        const char* message;
    } cases[] = {
        {"test_widget()",
         "function must return a userdata of class [TestShape], actual class is [TestWidget], index: 4"},
        {"{}", "function must return a userdata [table], index: 4"},
        {"io.stdout", "function must return a userdata of class [TestShape], actual class is [unknown], index: 4"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.argument);
        // Each case starts with an empty log, so the counts of 1 below belong to this case alone.
        mLog.clear();
        EXPECT_EQ(eval(std::string("return test_shape():sum(1, 2, ") + c.argument + ")"), "3");
        EXPECT_EQ(mLog.count(c.message), 1);
        EXPECT_EQ(mLog.count("Callstack:\n"), 1);
    }
}

TEST_F(LuaBindingTest, PushedObjectsAreDistinctAndNullIsNil)
{
    // Each push makes a new userdata even for the same C++ object, and Lua compares these by
    // identity.
    EXPECT_EQ(eval("return test_shape() == test_shape()"), "false");
    EXPECT_EQ(eval("return test_null() == nil"), "true");
    Token::destroyed = 0;
    EXPECT_EQ(eval("local t = test_token(12) return t:value()"), "12");
    eval("collectgarbage('collect')");
    // The pushed temporary, then the script's copy when it is collected.
    EXPECT_EQ(Token::destroyed, 2);
    // A second collection must find nothing left to destroy, or the count would pass 2.
    eval("collectgarbage('collect')");
    EXPECT_EQ(Token::destroyed, 2);
    EXPECT_EQ(gShape.id, 5);

    // An over-aligned value keeps its alignment and is destroyed once.
    WideToken::destroyed = 0;
    // 4 + 9 = 13, where a misplaced copy would add -1 instead. Two temporaries and two copies make
    // the 4 destructions.
    EXPECT_EQ(eval("local a, b = test_wide(4), test_wide(9) return a:value() + b:value()"), "13");
    eval("collectgarbage('collect')");
    EXPECT_FALSE(WideToken::misaligned);
    EXPECT_EQ(WideToken::destroyed, 4);
}

TEST_F(LuaBindingTest, ConstantsJoinClassTablesOrMakeTheirOwn)
{
    EXPECT_EQ(eval("return TestShape.kRound + TestShape.kSquare .. ' ' .. type(TestShape.getId)"), "3 function");
    EXPECT_EQ(eval("return testColour.red"), "3");
    EXPECT_EQ(eval("return kTestGlobal"), "9");
}

TEST_F(LuaBindingTest, MethodTableKeepsAtMost319Methods)
{
    // Records failed asserts so that the test can go on and count them by their expression.
    zyr_test::AssertCapture asserts;
    luaZyr::LuaClass big("Big");
    // The first 319 adds are kept. The last one meets 319 methods, fails the condition once and is
    // dropped. The name is the same each time, so the limit counts entries and not different
    // names.
    for (int i = 0; i < 320; ++i)
        big.addLuaMethod("m", shape_getId);
    EXPECT_EQ(big.getNumMethods(), 319u);
    EXPECT_EQ(asserts.countExpression("numRegs < _LUA_MAX_EXPORT_METHODS_COUNT-1"), 1);

    luaZyr::LuaRegistry registry("test");
    // A null registrar is asserted on and refused, and the registry stays empty.
    EXPECT_FALSE(luaZyr::addLuaRegFunc(registry, nullptr));
    EXPECT_EQ(asserts.countExpression("regF"), 1);
    EXPECT_EQ(registry.getNumRegistrars(), 0u);
}

// One row of the reader table: the value is run as a Lua expression, read by the named reader and
// compared as a double.
struct ReaderCase
{
    const char* value;   // a Lua expression
    const char* reader;  // which reader
    double expected;
    const char* message;  // the wrong-type message, or null
};

// Picks the typed reader by name and reads the top of the stack without popping it.
double readAs(lua_State* L, const std::string& reader)
{
    if (reader == "int")
        return luaZyr::fromLua<int>(L, -1);
    if (reader == "uint")
        return luaZyr::fromLua<unsigned int>(L, -1);
    if (reader == "short")
        return luaZyr::fromLua<short>(L, -1);
    if (reader == "ushort")
        return luaZyr::fromLua<unsigned short>(L, -1);
    if (reader == "ulong")
        return double(luaZyr::fromLua<unsigned long>(L, -1));
    if (reader == "float")
        return luaZyr::fromLua<float>(L, -1);
    if (reader == "bool")
        return luaZyr::fromLua<bool>(L, -1) ? 1 : 0;
    if (reader == "number")
        return luaZyr::readNumberArg(L, -1);
    // NaN equals nothing, itself included, so a row with a mistyped reader name fails instead of
    // passing unnoticed.
    return NAN;
}

TEST_F(LuaBindingTest, TypedReadersConvertAndReportWrongTypes)
{
    // Fractions are cut toward zero and narrow types keep the low bits: 70000 - 65536 = 4464, and
    // 4294967297 is 2^32 + 1 and reads as 1. A negative number becomes 0 for ulong but wraps for
    // uint, where -1 reads as 4294967295. A numeric string converts silently, while 'abc' is
    // reported. The bool reader reports a number as the wrong type yet still reads 1 as true.
    const ReaderCase cases[] = {
        {"'12'", "int", 12, nullptr},
        {"-3.9", "int", -3, nullptr},
        {"nil", "int", 0, "function must return a int, actual return type is [nil]\n"},
        {"-1", "uint", 4294967295.0, nullptr},
        {"4294967297", "uint", 1, nullptr},
        {"-1", "ulong", 0, nullptr},
        {"70000", "short", 4464, nullptr},
        {"-1", "ushort", 65535, nullptr},
        {"1e300", "int", -1, nullptr},
        {"0.5", "float", 0.5, nullptr},
        {"'abc'", "float", 0, "function must return a float, actual return type is [string]\n"},
        {"nil", "bool", 0, "function must return a boolean, actual return type is [nil]\n"},
        {"1", "bool", 1, "function must return a boolean, actual return type is [number]\n"},
        {"{}", "number", 0, "function must return a number, actual return type is [table]\n"},
    };
    lua_State* L = luaZyr::getState();
    for (const ReaderCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.reader) + " " + c.value);
        mLog.clear();
        luaL_dostring(L, (std::string("return ") + c.value).c_str());
        EXPECT_EQ(readAs(L, c.reader), c.expected);
        // Clears the value, so that each row reads its own result at -1.
        lua_settop(L, 0);
        EXPECT_EQ(mLog.count("function must return"), c.message ? 1 : 0);
        if (c.message)
        {
            EXPECT_EQ(mLog.count(c.message), 1);
            EXPECT_EQ(mLog.count("Callstack:\nstack traceback:"), 1);
        }
    }
}

TEST_F(LuaBindingTest, StringAndVectorReadersAndPushers)
{
    lua_State* L = luaZyr::getState();
    lua_pushnumber(L, 5);
    // A number is accepted as a string. A boolean is not: it gives null and one message.
    EXPECT_STREQ(luaZyr::fromLua<const char*>(L, -1), "5");
    lua_pushboolean(L, 1);
    EXPECT_EQ(luaZyr::fromLua<const char*>(L, -1), nullptr);
    EXPECT_EQ(mLog.count("function must return a const char*, actual return type is [boolean]\n"), 1);
    lua_settop(L, 0);
    luaL_dostring(L, "return { x = 1.5 }");
    // The missing y reads as 0, and 1.5 is exact in a float, so plain equality holds.
    EXPECT_EQ(luaZyr::fromLua<Vec2>(L, -1), Vec2(1.5f, 0.0f));
    lua_settop(L, 0);

    // Without the scripts' Vec2 the pusher leaves nil.
    luaZyr::toLua(L, Vec2(1, 2));
    EXPECT_TRUE(lua_isnil(L, -1));
    EXPECT_EQ(mLog.count("Something went wrong during execution: "), 1);
    lua_settop(L, 0);
    // Defines the Vec2 that the pusher needs. The test stops here if loading fails, as the lines
    // after it would have nothing to check.
    ASSERT_TRUE(luaZyr::loadScript("scripts/vec2.lua", 0));
    luaZyr::toLua(L, Vec2(1, 2));
    EXPECT_EQ(luaZyr::fromLua<Vec2>(L, -1), Vec2(1, 2));
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);
}

TEST_F(LuaBindingTest, TypedCallsPassArgumentsReadResultsAndClearTheStack)
{
    lua_State* L = luaZyr::getState();
    eval("M = { add = function(a, b) return a + b end } "
         "function fails() error('no') end "
         "function idOf(s) return s:getId() end "
         "function pass(s) return s end "
         "obj = { k = 3, scale = function(self, v) return self.k * v end, "
         "        store = function(self, a, b) self.k = a .. b end }");
    // The first argument names the table that holds the function; null means a global function.
    EXPECT_EQ(luaZyr::callLuaFunc<int>("M", "add", 2, 3), 5);
    // The circle goes in as a subclass object, so the script finds getId through the base class
    // and reads 7.
    EXPECT_EQ(luaZyr::callLuaFunc<int>(nullptr, "idOf", &gCircle), 7);
    EXPECT_EQ(luaZyr::callLuaFunc<Shape*>(nullptr, "pass", &gShape), &gShape);
    EXPECT_EQ(lua_gettop(L), 0);

    mLog.clear();
    // A script error doesn't reach the C++ caller: it is logged and the call answers with false,
    // leaving the stack empty.
    EXPECT_FALSE(luaZyr::callLuaFunc<bool>(nullptr, "fails"));
    EXPECT_EQ(countLine("[?] fails [string"), 1);
    EXPECT_EQ(lua_gettop(L), 0);

    lua_getglobal(L, "obj");
    // The registry reference keeps the table reachable from C++ after the stack is cleared.
    const int32_t ref = luaZyr::makeRegistryRef(L, -1);
    lua_settop(L, 0);
    // The object is passed as self ahead of the arguments: self.k * v is 3 * 4 = 12. The second
    // call joins "x" and 1 into "x1".
    EXPECT_EQ(luaZyr::callLuaObjFunc<int>(ref, "scale", 4), 12);
    luaZyr::callLuaObjProc(ref, "store", "x", 1);
    EXPECT_EQ(eval("return obj.k"), "x1");
    mLog.clear();
    // A method that the object lacks is logged and gives 0, as a failed call does.
    EXPECT_EQ(luaZyr::callLuaObjFunc<int>(ref, "missing", 1), 0);
    EXPECT_EQ(countLine("[!!!ERROR!!!] callLuaObjFunc error: "), 1);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaBindingTest, AValueCopyIsReleasedOnceAlsoWhenAScriptCallsGcFirst)
{
    Token::destroyed = 0;
    // The script finalises its copy, then uses it, then Lua collects it.
    EXPECT_EQ(eval("local t = test_token(3) t:__gc() t:__gc() "
                   "return select(2, pcall(t.value, t))"),
              "luaL_TestToken object used after it was released, in TestToken:value");
    eval("collectgarbage('collect')");
    // The pushed temporary and the script's copy, each once.
    EXPECT_EQ(Token::destroyed, 2);
}

TEST_F(LuaBindingTest, GcOnTheClassTableDoesNothingAndRefusesOtherValues)
{
    Token::destroyed = 0;
    // The class table stands for no object here as well, so there is nothing to destroy.
    EXPECT_EQ(eval("TestToken:__gc() TestToken.__gc(TestToken) return 'ok'"), "ok");
    EXPECT_EQ(Token::destroyed, 0);
    const char* const refused[] = {"5", "test_shape()", "nil"};
    for (const char* value : refused)
    {
        SCOPED_TRACE(value);
        // rfind with position 0 tests for a prefix: the end of the message names the type that was
        // passed and differs from case to case.
        EXPECT_EQ(eval(std::string("return select(2, pcall(TestToken.__gc, ") + value + "))")
                      .rfind("bad argument #1 to '?' (luaL_TestToken expected, got ", 0),
                  0u);
    }
    // A subclass object is finalised through its base class's "__gc" too, and
    // collecting a pointer object leaves its system object untouched.
    EXPECT_EQ(eval("TestShape.__gc(test_circle()) return test_circle():getId()"), "7");
    eval("collectgarbage('collect')");
    EXPECT_EQ(gShape.id, 5);
    EXPECT_EQ(gCircle.id, 7);
}

TEST_F(LuaBindingTest, SignedReaderKeepsLowBitsOrSaturatesByItsParameter)
{
    // lowBits behaves as if the number were first held to the 64-bit range: 1e300 and infinity
    // become the greatest value, whose low 32 bits are all ones (-1), and their negatives the
    // least, whose low bits are 0. In range it wraps, so 2147483648 turns into the least int.
    // saturate stops at the nearest int limit instead. NaN is 0 in both. The least int is written
    // as -2147483647 - 1 because 2147483648 does not fit an int.
    const struct
    {
        const char* value;
        int32_t lowBits;
        int32_t saturated;
    } cases[] = {
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", -2147483647 - 1, 2147483647},
        {"-2147483649", 2147483647, -2147483647 - 1},
        {"4294967297", 1, 2147483647},
        {"-7.9", -7, -7},
        {"1e300", -1, 2147483647},
        {"-1e300", 0, -2147483647 - 1},
        {"1/0", -1, 2147483647},
        {"-1/0", 0, -2147483647 - 1},
        {"0/0", 0, 0},
        {"'12'", 12, 12},
    };
    lua_State* L = luaZyr::getState();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        luaL_dostring(L, (std::string("return ") + c.value).c_str());
        EXPECT_EQ(luaZyr::readInt32(L, -1, "int", luaZyr::IntOverflow::lowBits), c.lowBits);
        EXPECT_EQ(luaZyr::readInt32(L, -1, "int", luaZyr::IntOverflow::saturate), c.saturated);
        // The plain int reader follows the lowBits rule.
        EXPECT_EQ(luaZyr::fromLua<int>(L, -1), c.lowBits);
        lua_settop(L, 0);
    }
    // Overflow is not a wrong type, so none of these reads is logged.
    EXPECT_EQ(mLog.count("function must return"), 0);

    // Numbers past the float range read as the infinity of their sign; NaN stays NaN.
    luaL_dostring(L, "return 1e300, -1e300, 0/0");
    EXPECT_EQ(luaZyr::fromLua<float>(L, 1), std::numeric_limits<float>::infinity());
    EXPECT_EQ(luaZyr::fromLua<float>(L, 2), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(luaZyr::fromLua<float>(L, 3)));
    lua_settop(L, 0);
}

// ---- Objects with a life ------------------------------------------------------

// Objects whose script objects know when they are gone: a lamp, and a spot
// whose lamp part is not at offset 0. Lamps live in gLamps by id.
struct Lamp : luaZyr::ScriptLife
{
    int id = 0;
    int touches = 0;
    // Must stay virtual: a Spot is deleted through a Lamp pointer, and its Lamp part does not
    // start at the beginning of the object.
    virtual ~Lamp() = default;
};
struct Spot : Padding, Lamp
{
};
}  // namespace

ZYR_LUA_TYPE(Lamp)
ZYR_LUA_TYPE(Spot)
ZYR_LUA_LIVE_CLASS(Lamp, "TestLamp")
ZYR_LUA_LIVE_SUBCLASS(Spot, "TestSpot", Lamp)

namespace
{
// The map owns the lamps. Scripts hold only pointers, so erasing an entry destroys the lamp while
// script variables still refer to it.
std::map<int, std::unique_ptr<Lamp>> gLamps;
// Raised on the first line of test_lampId, test_firstLamp, lamp_touch and lamp_link, before they
// read arguments, so 0 means that none of the four was entered.
int gLampCalls = 0;

Lamp* lampArg(lua_State* L, int index)
{
    return luaZyr::fromLua<Lamp*>(L, index);
}
// test_lamp(id [, spot]): a new lamp (or spot) of that id, replacing any.
int test_lamp(lua_State* L)
{
    const int id = luaZyr::fromLua<int>(L, 1);
    const bool spot = lua_toboolean(L, 2) != 0;
    auto lamp = spot ? std::unique_ptr<Lamp>(new Spot()) : std::make_unique<Lamp>();
    lamp->id = id;
    Lamp* raw = lamp.get();
    // The assignment destroys a lamp already held under this id, which ends its serial and with it
    // the use of its old script objects.
    gLamps[id] = std::move(lamp);
    // The static type picks the script class, so a spot is cast back to Spot to be pushed as
    // TestSpot. The cast is valid because the flag decided above which type was made.
    return spot ? luaZyr::toLua(L, static_cast<Spot*>(raw)) : luaZyr::toLua(L, raw);
}
// test_getLamp(id): another script object of a living lamp.
int test_getLamp(lua_State* L)
{
    auto it = gLamps.find(luaZyr::fromLua<int>(L, 1));
    // An unknown id gives nil. A spot found here is pushed as a plain TestLamp, since the map
    // knows it only as a Lamp.
    return luaZyr::toLua(L, it == gLamps.end() ? nullptr : it->second.get());
}
int test_dropLamp(lua_State* L)
{
    gLamps.erase(luaZyr::fromLua<int>(L, 1));
    return 0;
}
int test_lampId(lua_State* L)
{
    ++gLampCalls;
    Lamp* lamp = lampArg(L, 1);
    return luaZyr::toLua(L, lamp ? lamp->id : -1);
}
// test_firstLamp(t): the lamp in t[1], read from a table rather than the arguments.
int test_firstLamp(lua_State* L)
{
    ++gLampCalls;
    // Puts the lamp above the arguments, where the check made on a call's arguments does not see
    // it. The reader then has to notice a gone lamp by itself.
    lua_rawgeti(L, 1, 1);
    Lamp* lamp = lampArg(L, -1);
    return luaZyr::toLua(L, lamp ? lamp->id : -1);
}
int test_sameLamp(lua_State* L)
{
    // Compares the C++ addresses, since == in a script would compare the userdata and find two
    // pushes different.
    return luaZyr::toLua(L, lampArg(L, 1) == lampArg(L, 2));
}
int lamp_touch(lua_State* L)
{
    ++gLampCalls;
    Lamp* self = luaZyr::luaSelf<Lamp>(L);
    return luaZyr::toLua(L, self ? ++self->touches : -1);
}
// (self, other): the sum of both ids.
int lamp_link(lua_State* L)
{
    ++gLampCalls;
    Lamp* self = luaZyr::luaSelf<Lamp>(L);
    Lamp* other = lampArg(L, 2);
    // Reads arguments 1 and 2 only, yet a gone object further along the list must still be
    // refused, which one of the tests relies on.
    return luaZyr::toLua(L, (self ? self->id : 0) + (other ? other->id : 0));
}

const luaL_Reg kLampMethods[] = {{"touch", lamp_touch}, {"link", lamp_link}};
const luaL_Reg kLampFunctions[] = {{"test_lamp", test_lamp},           {"test_getLamp", test_getLamp},
                                   {"test_dropLamp", test_dropLamp},   {"test_lampId", test_lampId},
                                   {"test_firstLamp", test_firstLamp}, {"test_sameLamp", test_sameLamp}};

const luaZyr::LuaBindings gLampBindings([] {
    luaZyr::addLuaClass<Lamp>(kLampMethods);
    luaZyr::addLuaClass<Spot>();
    luaZyr::addLuaFunctions(kLampFunctions);
});

class LuaLifeTest : public LuaBindingTest
{
protected:
    void TearDown() override
    {
        // The map is global, so lamps left in it would pass into the next test.
        gLamps.clear();
        LuaBindingTest::TearDown();
    }
};

TEST_F(LuaLifeTest, ACallOnAGoneObjectRaisesOneErrorNamingTheClassAndTheFunctionAndRunsNothing)
{
    // Each lamp is touched once, so 1 + 1 = 2. The script globals keep the userdata reachable
    // after the lamps are dropped.
    ASSERT_EQ(eval("kept = test_lamp(1) keptSpot = test_lamp(2, true) live = test_lamp(3) "
                   "return kept:touch() + keptSpot:touch()"),
              "2");
    eval("test_dropLamp(1) test_dropLamp(2)");
    // The first name in an error is the class of the gone object, the second the class whose table
    // holds the method, which is why a spot can fail in TestLamp:touch. A gone receiver is
    // reported without a number; other arguments are counted with the receiver as 1. Plain
    // functions have no receiver, so their first argument is named as argument 1.
    const struct
    {
        const char* call;
        const char* error;
    } cases[] = {
        {"kept.touch, kept", "luaL_TestLamp object used after it was destroyed, in TestLamp:touch"},
        {"TestLamp.touch, kept, 1", "luaL_TestLamp object used after it was destroyed, in TestLamp:touch"},
        // A subclass object reaching its base class's method.
        {"keptSpot.touch, keptSpot", "luaL_TestSpot object used after it was destroyed, in TestLamp:touch"},
        {"live.link, live, kept", "luaL_TestLamp object used after it was destroyed, as argument 2 of TestLamp:link"},
        {"live.link, live, live, 0, keptSpot",
         "luaL_TestSpot object used after it was destroyed, as argument 4 of TestLamp:link"},
        {"test_lampId, kept", "luaL_TestLamp object used after it was destroyed, as argument 1 of test_lampId"},
        {"test_sameLamp, live, kept",
         "luaL_TestLamp object used after it was destroyed, as argument 2 of test_sameLamp"},
    };
    // Forgets the two touches made while setting up.
    gLampCalls = 0;
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("return select(2, pcall(") + c.call + "))"), c.error) << c.call;
    // No binding body ran, and the living lamp was not touched.
    EXPECT_EQ(gLampCalls, 0);
    EXPECT_EQ(gLamps.at(3)->touches, 0);
    EXPECT_EQ(eval("return live:link(test_getLamp(3))"), "6");
}

TEST_F(LuaLifeTest, AGoneObjectReadOutsideTheArgumentsIsNilAfterAWarning)
{
    ASSERT_EQ(eval("kept = test_lamp(4) return test_firstLamp({kept})"), "4");
    eval("test_dropLamp(4)");
    mLog.clear();
    // The body does run this time: the reader logs a warning, gives null, and the function answers
    // -1 instead of raising an error.
    EXPECT_EQ(eval("return test_firstLamp({kept})"), "-1");
    EXPECT_EQ(mLog.count("function must return a living userdata: luaL_TestLamp object used after it was "
                         "destroyed, index: -1\n"),
              1);
}

TEST_F(LuaLifeTest, ScriptObjectsOfOneLivingObjectAreTheSameObjectAndAReplacementIsAnother)
{
    EXPECT_EQ(eval("a = test_lamp(5) b = test_getLamp(5) return rawequal(a, b)"), "false");
    // Both userdata reach one lamp, so its counter goes on from 1 to 2 across them.
    EXPECT_EQ(eval("return test_sameLamp(a, b) and a:touch() == 1 and b:touch() == 2"), "true");
    // A new lamp under the same id is another object: the old script objects
    // are refused even if the new lamp took the old one's memory.
    EXPECT_EQ(eval("c = test_lamp(5) return c:touch()"), "1");
    EXPECT_EQ(eval("return select(2, pcall(a.touch, a))"),
              "luaL_TestLamp object used after it was destroyed, in TestLamp:touch");
    EXPECT_EQ(eval("return select(2, pcall(b.touch, b))"),
              "luaL_TestLamp object used after it was destroyed, in TestLamp:touch");
    // Collecting the script objects leaves the lamp alone.
    eval("a = nil b = nil collectgarbage('collect')");
    EXPECT_EQ(eval("return c:touch()"), "2");
}

TEST(ScriptLifeTest, ASerialLivesFromTheFirstPushToTheObjectsEndAndACopyHasItsOwn)
{
    // Counts are compared with this starting value, since serials may already be live elsewhere in
    // the process.
    const uint32_t before = luaZyr::ScriptLife::getNumLive();
    uint64_t serial = 0;
    {
        Lamp lamp;
        EXPECT_EQ(luaZyr::ScriptLife::getNumLive(), before);  // nothing given before a push
        // The first request gives the serial, and later ones return the same.
        serial = lamp.getScriptSerial();
        EXPECT_NE(serial, 0u);
        EXPECT_EQ(lamp.getScriptSerial(), serial);
        EXPECT_TRUE(luaZyr::ScriptLife::isLive(serial));
        Lamp copy(lamp);
        EXPECT_NE(copy.getScriptSerial(), serial);
        Lamp assigned;
        const uint64_t own = assigned.getScriptSerial();
        // Assignment copies the lamp's data but keeps the target's own serial, since the target is
        // still the same object to scripts that hold it.
        assigned = lamp;
        EXPECT_EQ(assigned.getScriptSerial(), own);
        // One each for lamp, copy and assigned.
        EXPECT_EQ(luaZyr::ScriptLife::getNumLive(), before + 3);
    }
    EXPECT_FALSE(luaZyr::ScriptLife::isLive(serial));
    EXPECT_EQ(luaZyr::ScriptLife::getNumLive(), before);
}

// The places of ended objects' serials are given to new objects, but no
// serial is given twice: while the new ones live, the old serials stay dead.
TEST(ScriptLifeTest, NoSerialIsGivenTwiceThoughTheEndedObjectsPlacesAre)
{
    std::vector<uint64_t> ended;
    for (int round = 0; round < 3; ++round)
    {
        // Declared inside the round, so all 40 lamps end before the next round asks for serials.
        std::vector<std::unique_ptr<Lamp>> lamps;
        for (int i = 0; i < 40; ++i)
        {
            lamps.push_back(std::make_unique<Lamp>());
            EXPECT_TRUE(luaZyr::ScriptLife::isLive(lamps.back()->getScriptSerial()));
        }
        for (uint64_t old : ended)
            EXPECT_FALSE(luaZyr::ScriptLife::isLive(old)) << "round " << round;
        // Noted only after the checks above, as these serials are still live until the round ends.
        for (const auto& lamp : lamps)
            ended.push_back(lamp->getScriptSerial());
    }
    EXPECT_EQ(std::set<uint64_t>(ended.begin(), ended.end()).size(), ended.size());
}

TEST(ScriptLifeTest, SerialsNeverGivenDoNotLive)
{
    Lamp lamp;
    const uint64_t serial = lamp.getScriptSerial();
    ASSERT_TRUE(luaZyr::ScriptLife::isLive(serial));
    // The low 32 bits of a serial are its place and the high 32 bits its generation, and a serial
    // lives only if both match. The values tried are zero, the right place with no generation or
    // with the next one, and the right generation with place 0 or with places far beyond those in
    // use.
    const uint64_t place = serial & 0xffffffffu;
    const uint64_t generation = serial & ~uint64_t(0xffffffffu);
    for (uint64_t other : {uint64_t(0), place, serial + (uint64_t(1) << 32), generation, generation | 0x0ffffff0u,
                           generation | 0xffffffffu, ~uint64_t(0)})
        EXPECT_FALSE(luaZyr::ScriptLife::isLive(other)) << std::hex << other;
}

// Objects get serials and end on another thread while this one asks about
// its own: every answer stays right (the thread sanitizer's build runs this
// too; asking takes no lock).
TEST(ScriptLifeTest, AnswersStayRightWhileObjectsComeAndGoOnAnotherThread)
{
    std::vector<std::unique_ptr<Lamp>> mine;
    std::vector<uint64_t> serials;
    for (int i = 0; i < 64; ++i)
    {
        mine.push_back(std::make_unique<Lamp>());
        serials.push_back(mine.back()->getScriptSerial());
    }
    std::atomic<bool> done{false};
    // Written by the other thread alone and read here only after join, so it needs no lock.
    std::vector<uint64_t> theirs;
    std::thread other([&] {
        for (int i = 0; i < 20000; ++i)
        {
            Lamp lamp;
            // Each lamp takes a serial, so places are reused all the time, but only one in 500 is
            // kept: 20000 / 500 = 40 ended serials to check.
            if (i % 500 == 0)
                theirs.push_back(lamp.getScriptSerial());
            else
                lamp.getScriptSerial();
        }
        done.store(true);
    });
    int wrong = 0, asked = 0;
    // The second condition ensures at least one full round of questions even if the other thread
    // has finished before the loop starts.
    while (!done.load() || asked == 0)
        for (uint64_t serial : serials)
        {
            wrong += luaZyr::ScriptLife::isLive(serial) ? 0 : 1;
            ++asked;
        }
    other.join();
    EXPECT_EQ(wrong, 0) << "of " << asked;
    for (uint64_t serial : theirs)
        EXPECT_FALSE(luaZyr::ScriptLife::isLive(serial));
    for (uint64_t serial : serials)
        EXPECT_TRUE(luaZyr::ScriptLife::isLive(serial));
}
}  // namespace
