// The texture download test over the loopback server's sample archive and
// archives of the tests' own in the downloaded-content folder: what the
// "TestToolsHUD" table is told, the errors' texts, the memory level given
// back; the developer setting that gates it; the texture-mode questions.
#include "tools/tests/texture_test/texture_test.h"

#include "gameAPI/logic/testing/GameTestPaths.h"
#include "GameMode.h"
#include "common/config/Config.h"
#include "common/config/ConfigTestSupport.h"
#include "common/content/Content.h"
#include "core/plist/Plist.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "gameplay/game/GameLuaExport.h"
#include "gameplay/perf_manager/PerfManager.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "graphics/render/Texture.h"
#include "lua/LuaZyr.h"
#include "metal/FrameState.h"
#include "testing/EngineTestParams.h"
#include "testing/LogCapture.h"

#include <lua.hpp>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;
namespace fs = std::filesystem;

// The table records every call as one text line.
const char* const kScripts = R"(
calls = {}
local function note(...)
  local parts = {}
  for i = 1, select('#', ...) do parts[#parts + 1] = tostring((select(i, ...))) end
  calls[#calls + 1] = table.concat(parts, " ")
end
TestToolsHUD = {}
function TestToolsHUD.updateDownload(level, percent) note("download", level, percent) end
function TestToolsHUD.updateTexturesSize(level, bytes) note("size", level, bytes) end
function TestToolsHUD.updateTime(level, ms) note("time", level) end
function TestToolsHUD.addError(text) note("error", text) end
function TestToolsHUD.onTexturesTestFinished(done) note("finished", done) end
lua_resource_loader = {}
function lua_resource_loader.queueAllResourcesForDownload()
  note("queue", perf_manager_getNameByLevel(perf_manager_getLevel()))
  perf_manager_wantZip("ios_common_sample")
end
)";

class TextureTestTest : public GameAPITest
{
protected:
    void adjustParams(app::InitParams& params) override
    {
        char pattern[] = "/tmp/qor_textest_XXXXXX";
        mRoot = mkdtemp(pattern);
        zyr_test::useStorageRoots(params, mRoot);
    }
    void SetUp() override
    {
        mView = mtl::FrameState::create(64, 48);
        GameAPITest::SetUp();
        gameserver::GameModeOptions options;
        options.ownProfileFile = qor_test::ownProfilePath();
        ASSERT_TRUE(mGameMode.install(mServer, options));
        useDeveloperSetting(true);
        perf_manager::init();
        gameLuaExport::linkBindings();
        texture_test::linkScriptFunctions();
        luaZyr::create(nullptr);
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kScripts), 0);
    }
    void TearDown() override
    {
        luaZyr::destroy();
        perf_manager::shutdown();
        content::closeAll();
        GameAPITest::TearDown();
        mView.reset();
        fs::remove_all(mRoot);
    }

    static void useDeveloperSetting(bool on)
    {
        const std::string xml = zyr_test::plistXml(std::string("<key>game</key><dict><key>developer_settings</key>") +
                                                   (on ? "<true/>" : "<false/>") + "</dict>");
        plist::Element* root = plist::load(xml.data(), uint32_t(xml.size()));
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(config::setConfig(config::kConfigMain, root, config::MD5Text()));
    }

    static std::vector<std::string> calls()
    {
        std::vector<std::string> out;
        lua_State* L = luaZyr::getState();
        lua_getglobal(L, "calls");
        for (int i = 1; i <= int(lua_objlen(L, -1)); ++i)
        {
            lua_rawgeti(L, -1, i);
            out.push_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_settop(L, 0);
        return out;
    }
    static std::vector<std::string> callsOf(const std::string& kind)
    {
        std::vector<std::string> out;
        for (const std::string& call : calls())
            if (call.rfind(kind + " ", 0) == 0)
                out.push_back(call);
        return out;
    }
    static bool finished() { return !callsOf("finished").empty(); }

    // An archive in the downloaded-content folder; `damage` changes one byte
    // of the first entry's stored data, so that its checksum fails.
    void putArchive(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries,
                    bool damage = false) const
    {
        const fs::path at = fs::path(mRoot) / "persistent" / content::getDirectory() / name;
        fs::create_directories(at.parent_path());
        int error = 0;
        zip_t* archive = zip_open(at.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(archive, nullptr);
        for (const auto& [entry, bytes] : entries)
        {
            zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
            const zip_int64_t index = zip_file_add(archive, entry.c_str(), source, 0);
            ASSERT_GE(index, 0);
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        ASSERT_EQ(zip_close(archive), 0);
        if (!damage)
            return;
        std::string file;
        {
            std::ifstream in(at, std::ios::binary);
            file.assign(std::istreambuf_iterator<char>(in), {});
        }
        const size_t pos = file.find(entries.front().second);
        ASSERT_NE(pos, std::string::npos);
        file[pos] = char(file[pos] ^ 0x20);
        std::ofstream(at, std::ios::binary | std::ios::trunc) << file;
    }

    std::string mRoot;
    std::shared_ptr<mtl::FrameState> mView;
    gameserver::GameMode mGameMode;
    zyr_test::LogCapture mLines;
};

TEST_F(TextureTestTest, ALevelsArchivesAreDownloadedCheckedAndTheLevelGivenBack)
{
    perf_manager::setMemLevel(perf_manager::plHigh);
    const uint32_t textures = Texture::getNumTextures();
    texture_test::start(perf_manager::plLow);
    ASSERT_TRUE(texture_test::isRunning());
    ASSERT_TRUE(pumpUntil(finished));
    EXPECT_FALSE(texture_test::isRunning());
    EXPECT_EQ(callsOf("queue"), std::vector<std::string>{"queue low"});
    EXPECT_TRUE(callsOf("error").empty()) << calls().size();
    // The 4 x 4 sample tile, its RGB widened to four bytes a texel.
    const std::vector<std::string> sizes = callsOf("size");
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], "size 0 0");
    const std::string tile = std::to_string(4 * 4 * Texture::formatGetBitsPerPixel(Texture::fmt8888) / 8);
    EXPECT_EQ(sizes[1], "size 0 " + tile);
    EXPECT_EQ(callsOf("time").size(), 2u);
    ASSERT_FALSE(callsOf("download").empty());
    EXPECT_EQ(callsOf("download").back(), "download 0 100");
    EXPECT_EQ(calls().back(), "finished true");
    EXPECT_EQ(perf_manager::getMemLevel(), perf_manager::plHigh);
    EXPECT_EQ(Texture::getNumTextures(), textures);
    EXPECT_EQ(Texture::find("_tex_test_0"), nullptr);

    // A second run throws the downloaded archive away and fetches it again.
    ASSERT_EQ(luaL_dostring(luaZyr::getState(), "calls = {}"), 0);
    texture_test::start(perf_manager::plMed);
    ASSERT_TRUE(pumpUntil(finished));
    EXPECT_EQ(callsOf("size").back(), "size 1 " + tile);
    // The last percent is kept between runs: the one small archive's 100 % is no change.
    EXPECT_TRUE(callsOf("download").empty());
    EXPECT_TRUE(callsOf("error").empty());
}

// The script host starts the manager's download on the same event: one of
// the two starts it, whichever hears the event first.
void startLikeTheScriptHost(unsigned char, void*)
{
    perf_manager::startDownload();
}

TEST_F(TextureTestTest, ADownloadAlreadyStartedOnTheQueryIsNotStartedAgain)
{
    event::regCallback(EVENT_GAME_CONTENT_CHECKED, startLikeTheScriptHost);
    texture_test::start(perf_manager::plLow);
    const bool done = pumpUntil(finished);
    event::unregCallback(EVENT_GAME_CONTENT_CHECKED, startLikeTheScriptHost);
    ASSERT_TRUE(done);
    EXPECT_FALSE(mLines.contains("already in process")) << mLines.text();
    EXPECT_TRUE(callsOf("error").empty());
    EXPECT_EQ(callsOf("size").back(), "size 0 " + std::to_string(4 * 4 * 4));
}

TEST_F(TextureTestTest, EveryFailureIsReportedAndTheCheckGoesOn)
{
    putArchive("plain.zip", {{"sounds/a.wav", "RIFF...."}, {"conf/b.plist", "<plist/>"}});
    putArchive("damaged.zip", {{"x.png", std::string(64, 'p')}}, true);
    putArchive("broken.zip", {{"broken.png", "not a png at all"}, {"notes.txt", "x"}});
    putArchive("ignored.txt", {{"x.png", "p"}});
    texture_test::runCheck(perf_manager::plLow);
    std::vector<std::string> errors = callsOf("error");
    std::sort(errors.begin(), errors.end());
    const std::string folder = content::getDirectory();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("error (low)Texture load error:\n broken.png\n ", 0), 0u) << errors[0];
    EXPECT_GT(errors[0].size(), std::string("error (low)Texture load error:\n broken.png\n ").size());
    EXPECT_EQ(errors[1], "error (low)Zip load error:\n " + folder + "/damaged.zip");
    // Three archives, each with its sizes and times, and nothing added.
    const std::vector<std::string> sizes = callsOf("size");
    EXPECT_EQ(sizes, std::vector<std::string>(4, "size 0 0"));
    EXPECT_EQ(callsOf("time").size(), 4u);
    EXPECT_EQ(calls().back(), "finished true");
}

TEST_F(TextureTestTest, ProgressIsReportedInWholePercentOnlyWhenItChanges)
{
    for (intptr_t value : {4999, 5050, 5050, 5099, 10000})
        texture_test::onEvent(EVENT_CONTENT_DOWNLOAD_PROGRESS, reinterpret_cast<void*>(value));
    const int32_t level = perf_manager::getMemLevel();
    const std::string prefix = "download " + std::to_string(level) + " ";
    EXPECT_EQ(callsOf("download"), (std::vector<std::string>{prefix + "49", prefix + "50", prefix + "100"}));
}

TEST_F(TextureTestTest, WithoutTheDeveloperSettingNothingStarts)
{
    useDeveloperSetting(false);
    perf_manager::setMemLevel(perf_manager::plHigh);
    texture_test::start(perf_manager::plLow);
    EXPECT_FALSE(texture_test::isRunning());
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(perf_manager::getMemLevel(), perf_manager::plHigh);
    // Nor does a level that is none.
    useDeveloperSetting(true);
    texture_test::start(7);
    EXPECT_FALSE(texture_test::isRunning());
    EXPECT_TRUE(calls().empty());
}

TEST_F(TextureTestTest, TheTextureModeAnswersFollowTheLoader)
{
    lua_State* L = luaZyr::getState();
    const bool hiRes = TextureLoader::isHiResEnabled();
    const bool lowRes = TextureLoader::isLowResEnabled();
    for (const bool on : {true, false})
    {
        TextureLoader::setHiResEnabled(on);
        TextureLoader::setLowResEnabled(!on);
        ASSERT_EQ(luaL_dostring(L, "return TextureMode_need2xUI(), TextureMode_canUse05x()"), 0);
        EXPECT_EQ(lua_toboolean(L, -2) != 0, on);
        EXPECT_EQ(lua_toboolean(L, -1) != 0, !on);
        lua_settop(L, 0);
    }
    TextureLoader::setHiResEnabled(hiRes);
    TextureLoader::setLowResEnabled(lowRes);
}
}  // namespace
