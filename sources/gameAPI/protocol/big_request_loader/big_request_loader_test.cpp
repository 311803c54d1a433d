#include "gameAPI/protocol/big_request_loader/big_request_loader.h"

#include "core/Event.h"
#include "core/Memory.h"
#include "core/EventIds.h"
#include "core/file/File.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTools.h"
#include "lua/LuaZyr.h"
#include "network/testing/ProtocolFixture.h"
#include "testing/EngineTestParams.h"
#include "testing/LogCapture.h"

#include <lua.hpp>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace
{
using gameserver::FileReply;

constexpr file::StorageType kLoaderDocuments = file::StorageType(1);

const char* const kXmlSet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                            "<key>entries</key><array><string>alpha</string><string>beta</string></array>"
                            "</dict></plist>\n";

// The binary form of a dictionary {"count": 7}.
std::string binarySet()
{
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    auto* count = static_cast<plist::Int*>(plist::createElement(plist::tInt, "count", nullptr));
    count->setValue(7);
    static_cast<plist::Dict*>(root)->addValue(count);
    uint32_t length = 0;
    uint8_t* bytes = plist::save(root, true, &length);
    std::string out(reinterpret_cast<char*>(bytes), length);
    zyr_free(bytes);
    root->destroy();
    return out;
}

// Each callback call as "<flag>:<entries or count>" in the global `seen`.
const char* const kCallback = R"(
seen = {}
Sets = {}
function Sets.onSet(failed, elem)
  local first = plist_getElemByIndex(elem:getElem('entries'), 0):getString('')
  local count = elem:getElem('count')
  seen[#seen + 1] = tostring(failed) .. ':' .. first .. (count:isValid() and count:getInt(0) or '')
end
)";

class BigRequestTest : public zyr_test::ProtocolTest
{
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        luaZyr::create(nullptr);
        ASSERT_EQ(luaL_dostring(luaZyr::getState(), kCallback), 0);
        mServer.setFile("sets/news.plist", FileReply{kXmlSet});
        mServer.setFile("sets/counts.plist", FileReply{binarySet()});
        big_request_loader::init();
    }

    void TearDown() override
    {
        big_request_loader::shutdown();
        luaZyr::destroy();
        ProtocolTest::TearDown();
        std::filesystem::remove_all(mRoot);
    }

    // Storages of this test's own, so tests running side by side never
    // share the stored files; the engine restarts of a test keep them.
    void adjustParams(app::InitParams& params) override
    {
        if (mRoot.empty())
        {
            const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
            mRoot = std::filesystem::temp_directory_path() /
                    ("qor_big_request_" + std::to_string(getpid()) + "_" + info->name());
            std::filesystem::remove_all(mRoot);
        }
        zyr_test::useStorageRoots(params, mRoot);
    }

    std::filesystem::path mRoot;

    std::string url(const std::string& path) const { return mServer.baseUrl() + path; }

    std::string seen() const
    {
        lua_State* L = luaZyr::getState();
        luaL_dostring(L, "return table.concat(seen, ',')");
        std::string out = lua_tostring(L, -1);
        lua_settop(L, 0);
        return out;
    }

    bool waitDone(const char* name)
    {
        return pumpUntil([name] { return !big_request_loader::isDownloading(name); });
    }

    void restart()
    {
        big_request_loader::shutdown();
        big_request_loader::init();
    }
};

TEST_F(BigRequestTest, AFirstQueryWaitsForItsAddressThenIsStoredAndAnsweredAtOnceAfterARestart)
{
    EXPECT_FALSE(big_request_loader::query("news", "Sets", "onSet", false));
    EXPECT_TRUE(big_request_loader::isDownloading("news"));
    EXPECT_EQ(mServer.callCount("sets/news.plist"), 0u);

    big_request_loader::setUrl("news", url("sets/news.plist").c_str());
    ASSERT_TRUE(waitDone("news"));
    EXPECT_EQ(seen(), "0:alpha");
    EXPECT_TRUE(big_request_loader::isLoaded("news"));
    const int32_t stamp = big_request_loader::getTime("news");
    EXPECT_GT(stamp, 0);

    plist::Element* index = tools::loadPlistFromFile("big_requests_v2.plist", kLoaderDocuments);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(plist::getInt(plist::getElem(index, "news"), 0), stamp);
    index->destroy();

    restart();
    EXPECT_TRUE(big_request_loader::isLoaded("news"));
    EXPECT_EQ(big_request_loader::getTime("news"), stamp);
    EXPECT_TRUE(big_request_loader::query("news", "Sets", "onSet", false));
    EXPECT_EQ(seen(), "0:alpha,0:alpha");
    EXPECT_EQ(mServer.callCount("sets/news.plist"), 1u);
}

TEST_F(BigRequestTest, ABinaryAnswerIsParsedAndARefreshWithALaterTimeDownloadsAgain)
{
    big_request_loader::setUrl("counts", url("sets/counts.plist").c_str());
    EXPECT_FALSE(big_request_loader::query("counts", "Sets", "onSet", false));
    ASSERT_TRUE(waitDone("counts"));
    EXPECT_EQ(seen(), "0:7");
    const int32_t stamp = big_request_loader::getTime("counts");

    // Not later: nothing happens.
    big_request_loader::refresh("counts", stamp);
    EXPECT_FALSE(big_request_loader::isDownloading("counts"));

    big_request_loader::refresh("counts", stamp + 1);
    EXPECT_TRUE(big_request_loader::isDownloading("counts"));
    EXPECT_FALSE(big_request_loader::query("counts", "Sets", "onSet", false));
    ASSERT_TRUE(waitDone("counts"));
    EXPECT_EQ(seen(), "0:7,0:7");
    EXPECT_EQ(mServer.callCount("sets/counts.plist"), 2u);
}

TEST_F(BigRequestTest, AFailedDownloadCallsBackWithTheFlagAndDropsTheAnswerHeldButKeepsItsFile)
{
    struct Case
    {
        const char* what;
        FileReply reply;
    };
    const Case cases[] = {
        {"404", FileReply{"", 404}},
        {"dropped", FileReply{kXmlSet, 200, false, 20}},
        {"not a plist", FileReply{"hello"}},
        {"broken plist", FileReply{"<plist><dict><key>a</key>"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        luaL_dostring(luaZyr::getState(), "seen = {}");
        mServer.setFile("sets/news.plist", FileReply{kXmlSet});
        big_request_loader::setUrl("news", url("sets/news.plist").c_str());
        big_request_loader::query("news", "Sets", "onSet", false);
        ASSERT_TRUE(waitDone("news"));
        ASSERT_TRUE(big_request_loader::isLoaded("news"));

        mServer.setFile("sets/news.plist", c.reply);
        zyr_test::LogCapture log;
        big_request_loader::refresh("news", big_request_loader::getTime("news") + 1);
        ASSERT_TRUE(waitDone("news"));
        EXPECT_EQ(log.count("Big request to url '" + url("sets/news.plist") + "' was failed!"), 1);
        EXPECT_FALSE(big_request_loader::isLoaded("news"));
        EXPECT_EQ(seen(), "0:alpha,1:");

        restart();
        EXPECT_TRUE(big_request_loader::isLoaded("news"));
        restart();
    }
}

TEST_F(BigRequestTest, TemporaryAnswersAreNeverWrittenAndARefreshDropsThemWithTheirAddress)
{
    EXPECT_FALSE(big_request_loader::query("daily", "Sets", "onSet", true));
    big_request_loader::setUrl("daily", url("sets/news.plist").c_str());
    ASSERT_TRUE(waitDone("daily"));
    EXPECT_EQ(seen(), "0:alpha");
    EXPECT_FALSE(file::isExists(kLoaderDocuments, "big_req_daily.plist"));
    EXPECT_FALSE(file::isExists(kLoaderDocuments, "big_requests_v2.plist"));

    big_request_loader::refreshTemporary(big_request_loader::getTime("daily") + 1);
    EXPECT_FALSE(big_request_loader::isLoaded("daily"));
    // Without its address again it waits.
    EXPECT_FALSE(big_request_loader::query("daily", "Sets", "onSet", true));
    EXPECT_EQ(mServer.callCount("sets/news.plist"), 1u);
}

TEST_F(BigRequestTest, AClearedRecordIsGoneAfterARestartAndEvent132SilencesLateAnswers)
{
    big_request_loader::setUrl("news", url("sets/news.plist").c_str());
    big_request_loader::query("news", "Sets", "onSet", false);
    ASSERT_TRUE(waitDone("news"));
    big_request_loader::clear("news");
    restart();
    EXPECT_EQ(big_request_loader::getNumRequests(), 0u);
    EXPECT_TRUE(file::isExists(kLoaderDocuments, "big_req_news.plist"));

    big_request_loader::setUrl("counts", url("sets/counts.plist").c_str());
    big_request_loader::query("counts", "Sets", "onSet", false);
    event::fireEvent(EVENT_STAR_BASE_RELEASING, nullptr);
    ASSERT_TRUE(waitDone("counts"));
    EXPECT_TRUE(big_request_loader::isLoaded("counts"));
    EXPECT_EQ(seen(), "0:alpha");
}

TEST_F(BigRequestTest, NamesThatCannotBeFileNamesAreRefusedAndWriteNothing)
{
    struct Case
    {
        const char* name;
        bool valid;
    };
    const Case cases[] = {
        {"news", true},
        {"a.b-c_9", true},
        {"", false},
        {"../x", false},
        {"a/b", false},
        {"a..b", false},
        {"0123456789012345678901234567890", true},
        {"01234567890123456789012345678901", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(big_request_loader::isValidName(c.name), c.valid) << c.name;

    zyr_test::AssertCapture asserts;
    zyr_test::LogCapture log;
    EXPECT_TRUE(big_request_loader::query("../evil", "Sets", "onSet", false));
    // Refused by the record's creation and again by the load that follows.
    EXPECT_EQ(asserts.countExpression("name && *name"), 2);
    EXPECT_EQ(log.count("WTF?! Fail to get request by name '../evil' after loading!"), 1);
    EXPECT_TRUE(big_request_loader::query(nullptr, "Sets", "onSet", false));
    EXPECT_EQ(big_request_loader::getNumRequests(), 0u);
}

TEST_F(BigRequestTest, ADamagedIndexOrDataFileIsSkippedWithAWarning)
{
    big_request_loader::shutdown();
    ASSERT_TRUE(file::writeData(kLoaderDocuments, "big_requests_v2.plist",
                                reinterpret_cast<const uint8_t*>("bplist00junk"), 12));
    zyr_test::LogCapture log;
    big_request_loader::init();
    EXPECT_EQ(big_request_loader::getNumRequests(), 0u);
    EXPECT_GE(log.count("big_requests_v2.plist"), 1);
}

TEST_F(BigRequestTest, AnAddressThatIsNotHttpFailsAtOnce)
{
    zyr_test::AssertCapture asserts;
    big_request_loader::setUrl("local", "file:///etc/passwd");
    EXPECT_TRUE(big_request_loader::query("local", "Sets", "onSet", false));
    EXPECT_EQ(asserts.countExpression("request.isDownloading"), 1);
    EXPECT_EQ(seen(), "1:");
}
}  // namespace
