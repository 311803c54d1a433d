#pragma once

// An engine run whose data storage is a fresh temporary folder holding a copy
// of testdata/scripts, with a Lua state created on demand.

#include "app/App.h"
#include "core/ClockSource.h"
#include "lua/LuaZyr.h"
#include "testing/EngineTestParams.h"
#include "testing/LogCapture.h"
#include "testing/TestPaths.h"
#include "lua/LuaTestEval.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zyr_test
{
class LuaFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        mRoot = std::filesystem::temp_directory_path() /
                ("zyr_lua_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(mRoot);
        std::filesystem::create_directories(mRoot / "data");
        std::filesystem::create_directories(mRoot / "docs");
        std::filesystem::copy(zyr_test::sourcePath("ZyrEngine/native/lua/testdata/scripts"), mRoot / "data" / "scripts",
                              std::filesystem::copy_options::recursive);
        app::InitParams params = zyr_test::engineTestParams();
        app::setParamText(params.dataPath, app::kPathSize, (mRoot / "data").c_str());
        app::setParamText(params.documentsPath, app::kPathSize, (mRoot / "docs").c_str());
        app::init(params);
        gErrors.clear();
        mLog.clear();
    }

    void TearDown() override
    {
        luaZyr::destroy();
        if (app::getInitCount() != 0)
            app::shutdown();
        std::filesystem::remove_all(mRoot);
    }

    void writeData(const std::string& path, const std::string& content) const
    {
        const std::filesystem::path at = mRoot / "data" / path;
        std::filesystem::create_directories(at.parent_path());
        std::ofstream(at, std::ios::binary) << content;
    }

    // Creates the state with the recording error callback, then clears the log.
    lua_State* createState()
    {
        luaZyr::create(recordError);
        mLog.clear();
        return luaZyr::getState();
    }

    // Runs `code` and answers its first result as text ("<error: ...>" when it
    // raises); the stack is left empty.
    std::string eval(const std::string& code) { return zyr_test::evalLua(code); }

    // The records as "<level tag> <message>", without the source position.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const std::string& record : mLog.records())
        {
            const size_t mark = record.find("## ");
            const size_t end = record.find("]:  ");
            out.push_back(mark == std::string::npos || end == std::string::npos
                              ? record
                              : record.substr(0, mark) + " " + record.substr(end + 4));
        }
        return out;
    }
    int countLine(const std::string& line) const
    {
        int n = 0;
        for (const std::string& l : lines())
            n += l.rfind(line, 0) == 0 ? 1 : 0;
        return n;
    }

    static void recordError(const char* text) { gErrors.push_back(text); }

    static inline std::vector<std::string> gErrors;
    std::filesystem::path mRoot;
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    LogCapture mLog;
};
}  // namespace zyr_test
