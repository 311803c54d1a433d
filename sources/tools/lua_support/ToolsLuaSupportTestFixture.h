#pragma once

// A running engine on a virtual clock, with the software GPU's view (so that
// textures, materials and text can be made), storages under a fresh folder
// and a Lua state with the game's bindings; for the tests of the tools and
// their script functions.

#include "app/App.h"
#include "core/ClockSource.h"
#include "lua/LuaTestEval.h"
#include "lua/LuaZyr.h"
#include "metal/FrameState.h"
#include "testing/EngineTestParams.h"
#include "testing/LogCapture.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace qor_test
{
class ToolsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qor_tools_XXXXXX";
        mRoot = mkdtemp(pattern);
        app::InitParams params = zyr_test::engineTestParams();
        zyr_test::useStorageRoots(params, mRoot);
        writeData("scripts/init.lua", "Vec2 = function(x, y) return {x = x, y = y} end\n");
        prepareData();
        mView = mtl::FrameState::create(64, 48);
        app::init(params);
        ASSERT_NE(app::getInitCount(), 0);
        app::onBecomeActive();
        luaZyr::create(nullptr);
    }

    void TearDown() override
    {
        luaZyr::destroy();
        if (app::getInitCount() != 0)
            app::shutdown();
        mView.reset();
        std::filesystem::remove_all(mRoot);
    }

    // Files the engine reads at its start go here.
    virtual void prepareData() {}

    void writeData(const std::string& path, const std::string& content) const
    {
        const std::filesystem::path at = std::filesystem::path(mRoot) / "data" / path;
        std::filesystem::create_directories(at.parent_path());
        std::ofstream(at, std::ios::binary) << content;
    }

    // The first result as text ("true", "nil", a number's text); "<error: ...>"
    // when the chunk raises.
    static std::string eval(const std::string& code)
    {
        if (!luaZyr::getState())
            return "<no state>";
        return zyr_test::evalLua(code);
    }

    void frames(int n, float dt = 0.1f)
    {
        for (int i = 0; i < n; ++i)
        {
            app::update(dt);
            mClock.advanceSeconds(dt);
        }
    }

    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    std::string mRoot;
    std::shared_ptr<mtl::FrameState> mView;
    zyr_test::LogCapture mLog;
};
}  // namespace qor_test
