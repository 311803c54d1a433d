// Offline mode's applied part on the loopback server's sample game: "om"
// stays until the server has accepted the batch that carries the buildings,
// a refused batch keeps it for a base loaded anew, nothing is built twice,
// and a process killed at any file-system call around the batch leaves a
// file that reads back whole, from which the next start ends with the
// buildings on the server exactly once.
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Memory.h"
#include "core/file/File.h"
#include "core/file/FileState.h"
#include "core/plist/Plist.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/testing/SampleServerFixture.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/map/Map.h"
#include "gameplay/pathfinder/PathFinder.h"
#include "testing/LogCapture.h"
#include "tools/encryption/XorCrc32.h"
#include "tools/offline_mode/offline_mode.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
using gameAPI::StarBase;
using namespace qor_test;

constexpr int32_t kWallX = 74;
constexpr int32_t kWallY = 74;

// A completed offline part: one wall, and `sent` when an earlier run applied
// and sent it before the server's answer came.
plist::Element* completedState(bool sent)
{
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    const plist::Elem starbase = plist::addDict(plist::Elem(root), "starbase");
    const plist::Elem wall = plist::addDict(plist::addDict(starbase, "builds"), "wall");
    plist::addInt(wall, "x", kWallX);
    plist::addInt(wall, "y", kWallY);
    const plist::Elem resources = plist::addDict(starbase, "resources");
    for (const char* name : {"crystals", "titan", "energy"})
        plist::addInt(resources, name, 0);
    plist::addBool(plist::Elem(root), "completed", true);
    if (sent)
        plist::addBool(plist::addDict(plist::Elem(root), "sent"), "wall", true);
    return root;
}

bool writeState(plist::Element* state)
{
    uint32_t length = 0;
    uint8_t* plain = plist::save(state, true, &length);
    plist::destroyElement(state);
    uint32_t scrambledLength = 0;
    uint8_t* bytes =
        plain ? encryption::xorEncryptCRC32(plain, length, offline_mode::getKey(), &scrambledLength) : nullptr;
    zyr_free(plain);
    const bool written = bytes && file::writeDataWhole(file::stDocuments, "om", bytes, scrambledLength);
    zyr_free(bytes);
    return written;
}

// What "om" holds: "none", "completed", "completed+sent", or "unreadable".
std::string savedFile()
{
    if (!file::isExists(file::stDocuments, "om"))
        return "none";
    uint32_t size = 0;
    uint8_t* bytes = file::readData(file::stDocuments, "om", &size);
    plist::Element* root = bytes ? offline_mode::readState(bytes, size, "om") : nullptr;
    zyr_free(bytes);
    if (!root)
        return "unreadable";
    const plist::Elem state(root);
    std::string text = plist::getBool(plist::getElem(state, "completed"), false) ? "completed" : "open";
    if (plist::getBool(plist::getElemByPath(state, "sent.wall"), false))
        text += "+sent";
    plist::destroyElement(root);
    return text;
}

// The walls of a base at the saved cell.
int32_t wallsAtTheCell(const StarBase& base)
{
    int32_t count = 0;
    if (const std::vector<gameAPI::Building*>* walls = base.getBuildingsOfType(gameAPI::buildings::btWall))
        for (const gameAPI::Building* wall : *walls)
            count += int32_t(wall->getPosition().x) == kWallX && int32_t(wall->getPosition().y) == kWallY;
    return count;
}

class OfflineModeTest : public SampleServerTest
{
protected:
    void SetUp() override
    {
        SampleServerTest::SetUp();
        startScripts({"buildings", "heroes"});
        // The storages' capacities hold the profile's titan; the limits allow walls.
        loadDataConfigs({"mining", "building_limits", "buildings_crystals"});
        file::remove(file::stDocuments, "om");
        PathFinder::create(map::kMapWidth, map::kMapHeight, false);
        map::init();
    }
    void TearDown() override
    {
        offline_mode::stop();
        file::remove(file::stDocuments, "om");
        map::shutdown();
        PathFinder::destroy();
        SampleServerTest::TearDown();
    }
    // The own base as a new start loads it from the server (event 130 comes
    // with it), with its scene ready (event 131).
    StarBase* loadOwnBaseAndScene()
    {
        namespace profile = gameAPI::profile;
        if (!profile::requestOwnStarBase(profile::btOwn) ||
            !pumpUntil([] { return !profile::isStarBaseRequesting(); }) || !profile::getStarBase())
            return nullptr;
        StarBase* base = profile::getStarBase();
        base->setEventHandler(GameAPIEventHandler::createFromScripts());
        event::fireEvent(EVENT_SCENE_LOADED, base);
        return base;
    }
    // The walls the server was asked to add since `from` entries of its transcript.
    size_t addedWalls(size_t from) const
    {
        const std::vector<gameserver::TranscriptAction> all = mGameMode.transcript();
        size_t count = 0;
        for (size_t i = from; i < all.size(); ++i)
            count += all[i].name == "add_building";
        return count;
    }
    zyr_test::LogCapture mLog;
};

TEST_F(OfflineModeTest, AModeStartedWithoutAFileEndsAtItsFinalRequestWithoutAnError)
{
    ASSERT_EQ(savedFile(), "none");
    ASSERT_TRUE(offline_mode::start());
    mLog.clear();
    // A batch is answered locally; the first other request is the final one.
    gs_protocol::KeyValues keys;
    ASSERT_NE(gameAPI::protocol::makeRequest("proto_gs_api/a/apply_actions", keys, nullptr),
              GSProtocol::GS_HANDLE_INVALID);
    ASSERT_NE(gameAPI::protocol::makeRequest("proto_gs_api/player/ratings", keys, nullptr),
              GSProtocol::GS_HANDLE_INVALID);
    ASSERT_TRUE(pumpUntil([] { return !offline_mode::isActive(); }));
    EXPECT_EQ(mLog.count("Offline mode removed; it had saved no state"), 1) << mLog.text();
    EXPECT_EQ(mLog.count("!!!ERROR!!!"), 0) << mLog.text();
    EXPECT_EQ(mLog.count("removing file"), 0) << mLog.text();
    EXPECT_EQ(savedFile(), "none");
    // Removed again, with nothing left, it says nothing.
    mLog.clear();
    offline_mode::remove();
    EXPECT_EQ(mLog.count("Offline mode"), 0) << mLog.text();
    // A mode that saved takes its file with it.
    ASSERT_TRUE(offline_mode::start());
    ASSERT_TRUE(offline_mode::saveState());
    ASSERT_EQ(savedFile(), "open");
    offline_mode::remove();
    EXPECT_EQ(savedFile(), "none");
    EXPECT_EQ(mLog.count("Offline mode removed with its saved state 'om'"), 1) << mLog.text();
    EXPECT_EQ(mLog.count("!!!ERROR!!!"), 0) << mLog.text();
}

TEST_F(OfflineModeTest, TheFileGoesOnlyOnceTheServerAcceptedTheBatchAndASentPartIsNotBuiltAgain)
{
    ASSERT_NE(install("keep_added_buildings\n"), nullptr);
    ASSERT_TRUE(flushed());
    const size_t start = mGameMode.transcript().size();
    ASSERT_TRUE(writeState(completedState(false)));
    ASSERT_TRUE(offline_mode::start());
    StarBase* base = loadOwnBaseAndScene();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(wallsAtTheCell(*base), 1);
    // Applied and on its way: the file says what was sent, and stays.
    EXPECT_EQ(savedFile(), "completed+sent");
    EXPECT_TRUE(offline_mode::isActive());
    ASSERT_TRUE(flushed());
    EXPECT_EQ(addedWalls(start), 1u);
    EXPECT_FALSE(offline_mode::isActive());
    EXPECT_EQ(savedFile(), "none");
    EXPECT_EQ(mLog.count("the server accepted the applied buildings, remove self"), 1);

    // A run that ended between the server's acceptance and its answer: the
    // next start finds the wall on the server's base and builds nothing.
    mLog.clear();
    ASSERT_TRUE(writeState(completedState(true)));
    ASSERT_TRUE(offline_mode::start());
    EXPECT_EQ(mLog.count("holds buildings sent before the server's answer came"), 1);
    base = loadOwnBaseAndScene();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(wallsAtTheCell(*base), 1);
    ASSERT_TRUE(flushed());
    EXPECT_EQ(addedWalls(start), 1u);
    EXPECT_EQ(mLog.count("is on the base already"), 1);
    EXPECT_EQ(mLog.count("the server has its 1 building(s) already, remove self"), 1);
    EXPECT_FALSE(offline_mode::isActive());
    EXPECT_EQ(savedFile(), "none");
}

TEST_F(OfflineModeTest, ARefusedBatchKeepsTheFileAndOnlyABaseLoadedAnewGetsThePartAgain)
{
    // The first batch after the install is the one that carries the wall.
    ASSERT_NE(install("keep_added_buildings\nfail_apply_actions 1\n"), nullptr);
    const size_t start = mGameMode.transcript().size();
    ASSERT_TRUE(writeState(completedState(false)));
    ASSERT_TRUE(offline_mode::start());
    StarBase* base = loadOwnBaseAndScene();
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(flushed());
    EXPECT_EQ(addedWalls(start), 1u);
    EXPECT_EQ(mLog.count("The action batch carrying the offline part was not accepted (scenario: this batch fails); "
                         "'om' is kept"),
              1)
        << mLog.text();
    EXPECT_TRUE(offline_mode::isActive());
    EXPECT_EQ(savedFile(), "completed+sent");
    // The same base again is not built on twice.
    event::fireEvent(EVENT_SCENE_LOADED, base);
    ASSERT_TRUE(flushed());
    EXPECT_EQ(addedWalls(start), 1u);
    EXPECT_EQ(wallsAtTheCell(*base), 1);

    // The base loaded anew from the server lacks the wall: it is built and
    // sent once more, and this time accepted.
    base = loadOwnBaseAndScene();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(wallsAtTheCell(*base), 1);
    ASSERT_TRUE(flushed());
    EXPECT_EQ(addedWalls(start), 2u);
    EXPECT_FALSE(offline_mode::isActive());
    EXPECT_EQ(savedFile(), "none");
    base = loadOwnBaseAndScene();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(wallsAtTheCell(*base), 1);
}

// The killed run is a process of its own: the test binary started again
// with these variables, which then runs only that run's part (a copy of this
// process made by fork would start the run's threads where the threads that
// may hold the locks they need are gone). It plays on storage folders of its
// own, a copy of the test's, against the loopback server of the process
// that started it.
constexpr const char* kKillAtVariable = "QOR_OFFLINE_KILL_AT";
constexpr const char* kStorageVariable = "QOR_OFFLINE_STORAGE";
constexpr const char* kServerVariable = "QOR_OFFLINE_SERVER";
constexpr const char* kKilledRunFilter = "--gtest_filter=OfflineModeKilledRun.FromTheSavedFile";
// The run says on this descriptor that it is set up; one byte on its input
// then lets it play.
constexpr int kReadyFd = 3;

// The killed run's kill points: every file-system call of its writes
// (before and after) and the arrival of the accepted batch's answer,
// counted from 0.
int gKillAt = -1;
int gPointsSeen = 0;
void killPoint()
{
    if (gPointsSeen++ == gKillAt)
        raise(SIGKILL);
}
bool killAtFileCall(file::WriteStep, bool)
{
    killPoint();
    return false;
}
void killAtAcceptedBatch(unsigned char, void* data)
{
    const auto* response = static_cast<const GSProtocol::Response*>(data);
    const std::string url = response && response->url ? response->url : "";
    if (response->status == GSProtocol::sCompleted && url.size() > 14 &&
        url.compare(url.size() - 14, 14, "/apply_actions") == 0)
        killPoint();
}

// The killed run: offline mode started from the saved file and the own base
// loaded from the server, until the kill point named or the mode's end. Its
// exit status says how it ended (3: the mode ended without the kill).
class KilledRun : public OfflineModeTest
{
    void adjustParams(app::InitParams& params) override
    {
        zyr_test::useStorageRoots(params, std::getenv(kStorageVariable));
        zyr_test::serverUrlAnswer() = std::getenv(kServerVariable);
    }
    void TestBody() override
    {
        // The folders of its own process id, which it does not use, go now:
        // it ends without the test program's own end.
        std::error_code ignored;
        std::filesystem::remove_all(zyr_test::processStorageRoot(), ignored);
        char byte = 'r';
        if (write(kReadyFd, &byte, 1) != 1 || read(STDIN_FILENO, &byte, 1) != 1)
            end(7);
        gKillAt = std::atoi(std::getenv(kKillAtVariable));
        gPointsSeen = 0;
        if (!offline_mode::start())
            end(4);
        event::regCallback(EVENT_GS_REQUEST_FINISHED, killAtAcceptedBatch);
        file::setWriteFaultHook(killAtFileCall);
        if (!loadOwnBaseAndScene())
            end(5);
        pumpUntil([] { return !offline_mode::isActive(); });
        end(offline_mode::isActive() ? 6 : 3);
    }
    static void end(int status)
    {
        fflush(nullptr);
        _exit(status);
    }
};

// Known only to the processes started as the killed run.
[[maybe_unused]] const bool gKilledRunRegistered =
    std::getenv(kKillAtVariable) &&
    (testing::RegisterTest("OfflineModeKilledRun", "FromTheSavedFile", nullptr, nullptr, __FILE__, __LINE__,
                           []() -> OfflineModeTest* { return new KilledRun(); }),
     true);

// A killed run started ahead of its turn: it sets itself up while the test
// checks the run before, and plays once `play` hands it the saved file. A
// run not played is killed; its folders go with it.
class KilledRunProcess
{
public:
    KilledRunProcess(int point, const std::filesystem::path& root, const std::string& server) : mRoot(root)
    {
        // It finds the files this process has written so far, as the run it
        // stands for would: the same writes, the same kill points.
        std::error_code copied;
        std::filesystem::copy(zyr_test::processStorageRoot(), root, std::filesystem::copy_options::recursive, copied);
        if (copied)
            return;
        // The variables of this process, less the test framework's own (a
        // shard or a filter of its own would leave the run out, an output
        // file would be overwritten), with the run's.
        std::vector<std::string> variables;
        for (char** variable = environ; *variable; ++variable)
            if (std::strncmp(*variable, "GTEST_", 6) != 0 && std::strncmp(*variable, "QOR_OFFLINE_", 12) != 0)
                variables.emplace_back(*variable);
        variables.push_back(std::string(kKillAtVariable) + "=" + std::to_string(point));
        variables.push_back(std::string(kStorageVariable) + "=" + root.string());
        variables.push_back(std::string(kServerVariable) + "=" + server);
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::string program = "/proc/self/exe";
        std::string filter = kKilledRunFilter;
        std::string brief = "--gtest_brief=1";
        char* argv[] = {program.data(), filter.data(), brief.data(), nullptr};
        int go[2] = {-1, -1};
        int ready[2] = {-1, -1};
        if (pipe2(go, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0)
        {
            closeAll({go[0], go[1], ready[0], ready[1]});
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, go[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, ready[1], kReadyFd);
        if (posix_spawn(&mChild, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            mChild = -1;
        posix_spawn_file_actions_destroy(&actions);
        closeAll({go[0], ready[1]});
        mGo = go[1];
        mReady = ready[0];
    }
    ~KilledRunProcess()
    {
        if (mChild > 0)
        {
            kill(mChild, SIGKILL);
            waitpid(mChild, nullptr, 0);
        }
        closeAll({mGo, mReady});
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }
    KilledRunProcess(const KilledRunProcess&) = delete;
    KilledRunProcess& operator=(const KilledRunProcess&) = delete;

    // Moves the file at `saved` into the run's documents, lets it play and
    // waits for its end: its wait status, or -1 when it did not start or
    // end in time (then it is killed).
    int play(const std::filesystem::path& saved)
    {
        if (mChild <= 0)
            return -1;
        char byte = 0;
        std::error_code error;
        if (read(mReady, &byte, 1) == 1)
        {
            std::filesystem::rename(saved, documents() / "om", error);
            byte = 'g';
            if (error || write(mGo, &byte, 1) != 1)
                kill(mChild, SIGKILL);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        int status = 0;
        while (waitpid(mChild, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() >= deadline)
            {
                kill(mChild, SIGKILL);
                waitpid(mChild, &status, 0);
                status = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        mChild = -1;
        return error ? -1 : status;
    }
    // The run's saved file, where its killed writes left theirs.
    std::filesystem::path savedFile() const { return documents() / "om"; }

private:
    std::filesystem::path documents() const { return mRoot / "docs"; }
    static void closeAll(std::initializer_list<int> descriptors)
    {
        for (int descriptor : descriptors)
            if (descriptor >= 0)
                close(descriptor);
    }

    pid_t mChild = -1;
    int mGo = -1;
    int mReady = -1;
    std::filesystem::path mRoot;
};

TEST_F(OfflineModeTest, AProcessKilledAtAnyCallAroundTheBatchLeavesAFileFromWhichTheWallReachesTheServerOnce)
{
    file::Path om;
    ASSERT_TRUE(file::getFullPath(file::stDocuments, "om", om));
    const std::string runs = zyr_test::processStorageRoot().string() + "_killed_";
    auto next = std::make_unique<KilledRunProcess>(0, runs + "0", mServer.baseUrl());
    bool finished = false;
    std::vector<std::string> seen;  // what each kill left in "om"
    for (int point = 0; point < 64 && !finished; ++point)
    {
        const std::string what = "kill at point " + std::to_string(point);
        offline_mode::stop();
        ASSERT_NE(install("keep_added_buildings\n"), nullptr) << what;
        ASSERT_TRUE(flushed()) << what;
        const size_t start = mGameMode.transcript().size();
        file::remove(file::stDocuments, "om");
        ASSERT_TRUE(writeState(completedState(false))) << what;
        const std::unique_ptr<KilledRunProcess> run = std::move(next);
        const int status = run->play(om.c_str());
        next = std::make_unique<KilledRunProcess>(point + 1, runs + std::to_string(point + 1), mServer.baseUrl());
        finished = WIFEXITED(status) && WEXITSTATUS(status) == 3;
        ASSERT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << what << ": status " << status;

        // The next start: what the killed write left is finished or removed,
        // and the file reads back whole or is gone.
        file::recoverWholeAtPath(run->savedFile().c_str());
        std::error_code moved;
        if (std::filesystem::exists(run->savedFile()))
            std::filesystem::rename(run->savedFile(), om.c_str(), moved);
        ASSERT_FALSE(moved) << what << ": " << moved.message();
        const std::string left = savedFile();
        seen.push_back(left);
        ASSERT_TRUE(left == "completed" || left == "completed+sent" || left == "none") << what << ": " << left;
        const size_t sentBefore = addedWalls(start);
        if (left == "none")
        {
            EXPECT_EQ(sentBefore, 1u) << what << ": the file went before the server had the wall";
        }
        if (left != "none")
        {
            ASSERT_TRUE(offline_mode::start()) << what;
            ASSERT_NE(loadOwnBaseAndScene(), nullptr) << what;
            ASSERT_TRUE(flushed()) << what;
        }
        EXPECT_EQ(addedWalls(start), 1u) << what << " (" << left << ")";
        EXPECT_FALSE(offline_mode::isActive()) << what;
        EXPECT_EQ(savedFile(), "none") << what;
        StarBase* base = loadOwnBaseAndScene();
        ASSERT_NE(base, nullptr) << what;
        EXPECT_EQ(wallsAtTheCell(*base), 1) << what;
    }
    EXPECT_TRUE(finished) << "the run had more kill points than were tried";
    // At least the calls of the applied part's save (seven, before and
    // after), of the file's removal, and the accepted answer.
    EXPECT_GE(seen.size(), 2u * 7 + 2 + 1);
    // Each kind of leftover was met: before the applied part was written,
    // after it, and after the server accepted it.
    for (const char* kind : {"completed", "completed+sent", "none"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), kind), seen.end()) << kind;
}
}  // namespace
