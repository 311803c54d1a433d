// The battle logic's developer switches, through their script functions as
// the scripts use them.
#include "gameAPI/services/debug_logic/debug_logic.h"

#include "gameplay/game/GameLuaExport.h"
#include "lua/LuaZyr.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

namespace
{
class DebugLogicTest : public testing::Test
{
protected:
    // The switches are process-wide, so a value left by an earlier test would otherwise reach the
    // checks of the cleared start.
    void SetUp() override
    {
        debug_logic::reset();
        gameLuaExport::linkBindings();
        luaZyr::create(nullptr);
    }
    void TearDown() override
    {
        luaZyr::destroy();
        debug_logic::reset();
    }
    // Runs a chunk and gives its top stack value as text, so scripts and expectations can be
    // compared as strings. A chunk that fails to compile or run comes back as "<error: ...>" and
    // shows in the failed comparison. Booleans are tested first because lua_tostring yields null
    // for them, which would read as "nil".
    static std::string eval(const std::string& code)
    {
        lua_State* L = luaZyr::getState();
        std::string out;
        if (luaL_dostring(L, code.c_str()) != 0)
            out = std::string("<error: ") + lua_tostring(L, -1) + ">";
        else
            out = lua_isboolean(L, -1)  ? (lua_toboolean(L, -1) ? "true" : "false")
                  : lua_tostring(L, -1) ? lua_tostring(L, -1)
                                        : "nil";
        // The text is already copied into a std::string, as Lua may collect its own string once
        // the stack is emptied.
        lua_settop(L, 0);
        return out;
    }
    zyr_test::LogCapture mLog;
};

TEST_F(DebugLogicTest, AFlagNeverSetIsFalseAndEachTypeKeepsItsOwnLastValue)
{
    EXPECT_EQ(eval("return debug_logic_canUseTowerShieldAttackFor(14)"), "false");
    // Both types go on and then 15 alone goes off again: 14 must stay true, and 16, which no call
    // sets, must stay false.
    eval("debug_logic_setTowerShieldAttackFor(14, true) debug_logic_setTowerShieldAttackFor(15, true)");
    eval("debug_logic_setTowerShieldAttackFor(15, false)");
    EXPECT_EQ(eval("return debug_logic_canUseTowerShieldAttackFor(14)"), "true");
    EXPECT_EQ(eval("return debug_logic_canUseTowerShieldAttackFor(15)"), "false");
    EXPECT_EQ(eval("return debug_logic_canUseTowerShieldAttackFor(16)"), "false");
    // The battle's unit logic reads the same switches.
    EXPECT_TRUE(debug_logic::canUseTowerShieldAttackFor(14));
    EXPECT_FALSE(debug_logic::canUseTowerShieldAttackFor(15));
}

TEST_F(DebugLogicTest, TheAttackTypeAndTheAmplifyingSwitchStartClearedAndKeepWhatIsSet)
{
    EXPECT_EQ(eval("return debug_logic_getTowerShieldAttackType()"), "0");
    EXPECT_EQ(eval("return debug_logic_isTowerDisableShieldByAmplifying()"), "false");
    // The 2 set by the script must come back as eDeactivate through the C++ getter, which shows
    // that both sides share one value.
    eval("debug_logic_setTowerShieldAttackType(2) debug_logic_setTowerDisableShieldByAmplifying(true)");
    EXPECT_EQ(eval("return debug_logic_getTowerShieldAttackType()"), "2");
    EXPECT_EQ(debug_logic::getTowerShieldAttackType(), debug_logic::eDeactivate);
    EXPECT_EQ(eval("return debug_logic_isTowerDisableShieldByAmplifying()"), "true");
    // A type that is no number is reported and read as 0.
    eval("debug_logic_setTowerShieldAttackType({})");
    EXPECT_EQ(debug_logic::getTowerShieldAttackType(), 0);
}
}  // namespace
