/*
 * Runs the account module from engine start to shutdown against a local game server and checks how
 * the player's id is loaded, requested, saved and announced. Recording slots write to
 * gAccountPlatform and the event handler to gAccountEvents, two globals the tests read after
 * pumping frames. AccountTest gives a test its own folder, certificate and file key, so a restart
 * over that folder reads what the last run saved. Files, settings and server handlers are normally
 * put in place before start(), because the start already uses them.
 */
#include "common/account/Account.h"
#include "core/file/FileState.h"
#include "core/file/FileTestSupport.h"

#include "app/AppModules.h"
#include "core/Memory.h"
#include "core/Vary.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "network/testing/ProtocolFixture.h"
#include "tools/Tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
using gameserver::Call;
using gameserver::Reply;

const char* const kGenerate = gameserver::kGeneratePath;
// An ordinary request, sent to see which account, country and server address the requests after
// authentication carry.
const char* const kChat = "proto_gs_api/chat/get_credentials";
// SetUp gives the module the same key, so files written by scrambleFile() load and saved files can
// be unscrambled here.
constexpr uint8_t kKey = 0x3C;

// What the recording platform slots saw.
struct MessageBox
{
    std::string title;
    std::string text;
    // Calling this is how a test closes the box; until then the box counts as open.
    platform::VoidCallback onClose = nullptr;
};
struct AccountPlatform
{
    std::vector<MessageBox> boxes;
    std::vector<std::string> openedUrls;
    std::vector<std::string> analyticsEvents;  // "kind name [params]"
    std::vector<std::string> customParams;     // "kind name=value"
    int32_t hostPlatformId = 0;
    // start() installs the host platform slot only if this is true, so the number alone has no
    // effect.
    bool hasHostPlatformId = false;
    // Left empty, the slot for the host's account text is not installed.
    std::string hostAccountText;
};
// Global because the slots are plain functions without a context argument. SetUp replaces it, and
// a test with a table of cases resets it between rows.
AccountPlatform gAccountPlatform;

// Shows nothing and returns at once. The stored callback lets a test decide when, and whether, the
// player closes the message.
void recordBox(const char* title, const char* text, platform::VoidCallback onClose)
{
    gAccountPlatform.boxes.push_back({title, text, onClose});
}
void recordOpenUrl(const char* url)
{
    gAccountPlatform.openedUrls.push_back(url);
}
// Writes kind, name and parameters as one line; a failed save, for example, becomes "0
// store_account_fail []".
int32_t recordEvent(int32_t kind, const char* name, const char* parameters)
{
    gAccountPlatform.analyticsEvents.push_back(std::to_string(kind) + " " + name + " [" + parameters + "]");
    return 0;
}
// Joins kind, name and value, so that one string comparison covers all three, as in "4
// zyr_account_id=player_1".
int32_t recordParam(int32_t kind, const char* name, const char* value)
{
    gAccountPlatform.customParams.push_back(std::to_string(kind) + " " + name + "=" + value);
    return 0;
}
void answerHostPlatform(int32_t* out)
{
    *out = gAccountPlatform.hostPlatformId;
}
void answerHostAccount(platform::TextAnswer& out)
{
    out = gAccountPlatform.hostAccountText.c_str();
}

// Events 116, 117 (with the service number) and 118, in order.
std::vector<std::string> gAccountEvents;
void recordAccountEvent(unsigned char id, void* data)
{
    std::string line = std::to_string(id);
    // For this event the data pointer is the service number itself, not an address to read from.
    // Service 4 gives the line "117 4", while the other events are recorded by their number alone.
    if (id == EVENT_ACCOUNT_SERVICE_STATE)
        line += " " + std::to_string(reinterpret_cast<uintptr_t>(data));
    gAccountEvents.push_back(line);
}
// Compares whole lines, so "117" does not count an entry such as "117 4".
size_t countAccountEvents(const std::string& line)
{
    size_t n = 0;
    for (const std::string& e : gAccountEvents)
        n += e == line ? 1 : 0;
    return n;
}

// Binary mode keeps the scrambled bytes as they are. A file that cannot be opened gives an empty
// string, not an error.
std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is closed and complete when the function returns. Missing
// folders are not made, which is why tests create "docs" first.
void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Takes ownership of root and destroys it, so the caller must not use the element afterwards. The
// length is passed on because a binary list may hold zero bytes.
std::string binaryPlist(plist::Element* root)
{
    uint32_t length = 0;
    uint8_t* bytes = plist::save(root, true, &length);
    std::string out(reinterpret_cast<const char*>(bytes), length);
    zyr_free(bytes);
    plist::destroyElement(root);
    return out;
}

// The identity file's layout written independently of the module: checksum
// text, a zero byte, the body; byte 0 XOR the key, each later byte XOR the
// scrambled byte before it.
std::string scrambleFile(const std::string& body, const std::string& checksum, uint8_t key)
{
    std::string bytes = checksum + std::string(1, '\0') + body;
    bytes[0] = char(uint8_t(bytes[0]) ^ key);
    // Runs upwards, because a byte needs its predecessor already scrambled. With key 3C, the bytes
    // 61 62 00 become 61^3C = 5D, 62^5D = 3F and 00^3F = 3F.
    for (size_t i = 1; i < bytes.size(); ++i)
        bytes[i] = char(uint8_t(bytes[i]) ^ uint8_t(bytes[i - 1]));
    return bytes;
}

// Undoes scrambleFile(). The empty case returns early, since size() - 1 would wrap around to a
// huge index.
std::string unscrambleFile(std::string bytes, uint8_t key)
{
    if (bytes.empty())
        return bytes;
    // Runs downwards, so that the byte before is still scrambled when it is needed: from 5D 3F 3F
    // come 3F^3F = 00, then 3F^5D = 62, and last 5D^3C = 61. The loop stops at 1, because byte 0
    // depends on the key.
    for (size_t i = bytes.size() - 1; i >= 1; --i)
        bytes[i] = char(uint8_t(bytes[i]) ^ uint8_t(bytes[i - 1]));
    bytes[0] = char(uint8_t(bytes[0]) ^ key);
    return bytes;
}

std::string md5Of(const std::string& bytes)
{
    // 32 hexadecimal digits and the closing zero.
    SimpleString<33> hex;
    tools::md5Hex(bytes.data(), uint32_t(bytes.size()), hex);
    return hex.c_str();
}

// An identity body: "AccountID" and "Services" with the given entries.
plist::Element* identityDict(const char* id)
{
    // The caller owns the result and normally hands it to binaryPlist() or writeIdentity(), which
    // destroy it. "Services" is there from the start, though empty, so that a test can add entries
    // to it.
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::addString(plist::Elem(root), "AccountID", id);
    plist::addDict(plist::Elem(root), "Services");
    return root;
}

// Keeps the storage folder and the certificate files of one test. The folder stays across
// restart(), so a later run loads the identity file of the run before.
class AccountTest : public zyr_test::ProtocolTest
{
protected:
    void SetUp() override
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        mRoot =
            std::filesystem::temp_directory_path() / ("zyr_account_" + std::to_string(getpid()) + "_" + info->name());
        std::filesystem::remove_all(mRoot);
        std::filesystem::create_directories(mRoot);
        // Comes before the server's start, because serverOptions() passes on the two file names
        // that are filled in here.
        ASSERT_TRUE(gameserver::makeTestCertificate(mRoot.string(), mCert, mKey));
        ASSERT_TRUE(mServer.start(serverOptions()));
        network::Settings settings;
        // The client is given the server's own test certificate as its authority file; without it
        // the connection could not be verified.
        settings.caFile = mCert.c_str();
        network::setSettings(settings);
        account::Settings accountSettings;
        // The helpers that build and read identity files use kKey, so the module has to be told
        // the same key before the engine starts.
        accountSettings.fileKey = kKey;
        account::setSettings(accountSettings);
        gAccountPlatform = AccountPlatform();
        gAccountEvents.clear();
    }

    void TearDown() override
    {
        ProtocolTest::TearDown();
        account::resetSettings();
        std::filesystem::remove_all(mRoot);
    }

    // Also used for the second server of the define service test, which therefore presents the
    // same certificate.
    gameserver::Options serverOptions() override
    {
        gameserver::Options options;
        options.certFile = mCert;
        options.keyFile = mKey;
        return options;
    }
    bool keepAccount() override { return true; }
    void adjustParams(app::InitParams& params) override { zyr_test::useStorageRoots(params, mRoot); }

    // Starts the engine with the recording slots; the account starts with it.
    void start()
    {
        platform::setShowMessageBox(recordBox);
        platform::setOpenURL(recordOpenUrl);
        platform::setAnalyticsLogEvent(recordEvent);
        platform::setAnalyticsSetCustomParam(recordParam);
        if (gAccountPlatform.hasHostPlatformId)
            platform::setGetHostPlatformId(answerHostPlatform);
        // The text changes the name of the identity file, so its slot has to be in place before
        // the engine starts.
        if (!gAccountPlatform.hostAccountText.empty())
            platform::setGetAccountIdOverride(answerHostAccount);
        gAccountEvents.clear();
        startEngine();
        // Registered after startEngine(), so an event raised inside the init is not recorded. That
        // is why a known account's list can begin with "118" even though its id was announced
        // earlier.
        for (unsigned char id : {EVENT_ACCOUNT_IDENTITY, EVENT_ACCOUNT_SERVICE_STATE, EVENT_ACCOUNT_CONTROL_PARAMS})
            event::regCallback(id, recordAccountEvent, true);
    }

    // Runs the engine again over the same folder and settings. The server's record of calls is
    // kept, so counts from callsTo() add up over both runs.
    void restart()
    {
        stopEngine();
        gAccountEvents.clear();
        start();
    }

    // Event 118 also follows an unusable or failed answer, so this wait does not prove that
    // parameters arrived. With the address "none" the event does not come.
    bool pumpUntilControlParams()
    {
        return pumpUntil([] { return countAccountEvents("118") > 0; });
    }

    bool pumpUntilAuthenticated()
    {
        return pumpUntil([] { return account::isAuthenticated(); });
    }

    // Frames until no request of the account is in flight.
    bool pumpUntilBoxes(size_t count)
    {
        // Counts the boxes recorded since gAccountPlatform was last reset; a box stays in the list
        // after its callback has been called.
        return pumpUntil([&] { return gAccountPlatform.boxes.size() >= count; });
    }

    // "z" is the default name of the identity file; a host account text adds a suffix to it.
    std::filesystem::path docs(const std::string& name = "z") const { return mRoot / "docs" / name; }

    // The checksum is taken over the plain body before scrambling, as the module expects. Destroys
    // root and needs the "docs" folder to exist.
    void writeIdentity(const std::string& name, plist::Element* root)
    {
        const std::string body = binaryPlist(root);
        writeBytes(docs(name), scrambleFile(body, md5Of(body), kKey));
    }

    std::vector<Call> callsTo(const std::string& path) const
    {
        std::vector<Call> out;
        for (const Call& call : mServer.calls())
            if (call.path == path)
                out.push_back(call);
        return out;
    }

    std::string controlParamsPath(const std::string& id) const { return gameserver::kControlParamsPath + id; }

    std::filesystem::path mRoot;
    std::string mCert, mKey;
};

// The whole first start: no file, a question to the define service, a generated id, the events,
// the analytics parameters and the bytes on disk.
TEST_F(AccountTest, AFirstStartAsksTheDefineServiceThenGeneratesSavesAndAnnouncesAnId)
{
    zyr_test::LogCapture log;
    start();
    EXPECT_TRUE(account::isNewAccount());
    // Without an account the path ends in "no_adv_id"; once an id is known it takes that place.
    // The device is named in the query in this case.
    EXPECT_EQ(std::string(account::_getControlParamsUrl()), mServer.baseUrl() + "define/api/get/no_adv_id?version=" +
                                                                app::getAppVersion() + "&env=ios&device_uid=D1");
    ASSERT_TRUE(pumpUntilAuthenticated());

    const std::vector<Call> define = callsTo(controlParamsPath("no_adv_id"));
    ASSERT_EQ(define.size(), 1u);
    EXPECT_EQ(define[0].method, "GET");
    EXPECT_EQ(define[0].param("version"), app::getAppVersion());
    EXPECT_EQ(define[0].param("env"), "ios");
    EXPECT_EQ(define[0].param("device_uid"), "D1");

    const std::vector<Call> generate = callsTo(kGenerate);
    ASSERT_EQ(generate.size(), 1u);
    EXPECT_TRUE(generate[0].signatureValid);
    EXPECT_EQ(generate[0].request.args_size(), 0);
    EXPECT_EQ(generate[0].request.client_info().account().id(), "D1");  // none yet: the device
    // Type 1 goes with the device's id. The request after authentication carries the account's id
    // with type 2.
    EXPECT_EQ(generate[0].request.client_info().account().type(), 1);

    EXPECT_STREQ(account::getId(), "player_1");
    EXPECT_FALSE(account::isExistEarlier());
    EXPECT_TRUE(log.contains("Authenticate success, get player ID = 'player_1'\n"));
    EXPECT_EQ(countAccountEvents("118"), 1u);
    EXPECT_EQ(countAccountEvents("116"), 1u);
    EXPECT_EQ(gAccountEvents.front(), "118");  // the control parameters came first
    // Picks out the account id from the other custom parameters. It is sent to two kinds, 0 and 4,
    // first empty at the start and then with the new id.
    std::vector<std::string> accountParams;
    for (const std::string& p : gAccountPlatform.customParams)
        if (p.find("zyr_account_id") != std::string::npos)
            accountParams.push_back(p);
    const std::vector<std::string> params = {"0 zyr_account_id=", "4 zyr_account_id=", "0 zyr_account_id=player_1",
                                             "4 zyr_account_id=player_1"};
    EXPECT_EQ(accountParams, params);
    EXPECT_TRUE(gAccountPlatform.boxes.empty());

    // The next request carries the account.
    mServer.setHandler(kChat, [](const Call&) { return Reply::success(); });
    ASSERT_NE(request(kChat), GSProtocol::GS_HANDLE_INVALID);
    ASSERT_TRUE(pumpUntil([&] { return callsTo(kChat).size() == 1; }));
    EXPECT_EQ(callsTo(kChat)[0].request.client_info().account().id(), "player_1");
    EXPECT_EQ(callsTo(kChat)[0].request.client_info().account().type(), 2);

    // The file: checksum text, zero byte, binary property list; owner-only.
    const std::string file = unscrambleFile(readBytes(docs()), kKey);
    // 41 is 32 checksum digits, one zero byte and the 8 characters that open the body; a valid
    // file must be longer than that.
    ASSERT_GT(file.size(), 41u);
    // The body starts right after the zero byte at position 32.
    const std::string body = file.substr(33);
    EXPECT_EQ(file.substr(0, 32), md5Of(body));
    EXPECT_EQ(file[32], '\0');
    EXPECT_EQ(body.substr(0, 8), "KVL7_PBH");
    plist::Element* root = plist::load(body.data(), uint32_t(body.size()));
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(plist::getString(plist::getElem(plist::Elem(root), "AccountID"), ""), "player_1");
    EXPECT_EQ(plist::getType(plist::getElem(plist::Elem(root), "Services")), uint32_t(plist::tDict));
    // The dictionary is written even if no service is connected, so a reader finds it in either
    // case.
    EXPECT_EQ(plist::getNumElems(plist::getElem(plist::Elem(root), "Services")), 0u);
    plist::destroyElement(root);
    EXPECT_EQ(std::filesystem::status(docs()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The save goes through a temporary file beside the target; after success none may be left
    // over.
    EXPECT_EQ(zyr_test::temporariesBeside(docs()), std::vector<std::string>{});
}

TEST_F(AccountTest, ASecondStartReadsTheIdBackAndAuthenticatesWithoutARequest)
{
    start();
    ASSERT_TRUE(pumpUntilAuthenticated());
    restart();
    EXPECT_FALSE(account::isNewAccount());
    EXPECT_STREQ(account::getId(), "player_1");
    ASSERT_TRUE(pumpUntilControlParams());
    // The loaded id is already in the path of the define request, in place of "no_adv_id".
    EXPECT_EQ(callsTo(controlParamsPath("player_1")).size(), 1u);
    // Still the one from the first start: restart() does not clear the server's calls, so a second
    // request would make it 2.
    EXPECT_EQ(callsTo(kGenerate).size(), 1u);
    // The id of the file (116), the parameters (118), the authentication (116).
    const std::vector<std::string> events = {"118", "116"};
    EXPECT_EQ(gAccountEvents, events);
}

TEST_F(AccountTest, AppInitAuthenticatesOnceEveryModuleIsUpAndTheLoadingChainStartsFrom116)
{
    start();
    ASSERT_TRUE(pumpUntilAuthenticated());
    stopEngine();

    // The define service is not asked: the known id is announced inside init.
    account::Settings settings = account::getSettings();
    settings.controlParamsUrl = "none";
    account::setSettings(settings);
    std::vector<std::string> steps;
    // The observer lambda captures nothing, so it reaches the local list through this static
    // pointer. The observer has to be removed before steps goes out of scope.
    static std::vector<std::string>* sSteps = nullptr;
    sSteps = &steps;
    app::setStepObserver(
        [](bool starting, const char* name) { sSteps->push_back(std::string(starting ? "start " : "stop ") + name); });
    start();
    // The application's handler took 116 inside init and moved on to the config check.
    EXPECT_TRUE(event::unregCallback(EVENT_CONFIG_CHECK_FINISHED, app::onEvent));
    app::shutdown();
    app::setStepObserver(nullptr);

    // Gives the index of the step's first entry. The comparisons with + 1 ask for direct
    // neighbours, so a module slipped in between fails them, not just a changed order.
    auto at = [&](const std::string& step) { return std::find(steps.begin(), steps.end(), step) - steps.begin(); };
    EXPECT_EQ(at("start account"), at("start game-server protocol") + 1);
    EXPECT_EQ(at("start downloadable content"), at("start account") + 1);
    // Between the configs and the account stop the purchases, the game
    // services, the advertising glue and the notifications.
    EXPECT_EQ(at("stop purchases"), at("stop configs") + 1);
    EXPECT_EQ(at("stop game services"), at("stop purchases") + 1);
    EXPECT_EQ(at("stop advertising glue"), at("stop game services") + 1);
    EXPECT_EQ(at("stop notifications"), at("stop advertising glue") + 1);
    EXPECT_EQ(at("stop account"), at("stop notifications") + 1);
    EXPECT_EQ(at("stop game-server protocol"), at("stop account") + 1);
    EXPECT_EQ(callsTo(kGenerate).size(), 1u);
}

// The file may describe a service as a bare boolean or as a dictionary with a name. This test
// loads both, adds entries that must not count as connected, and then checks what a save writes.
TEST_F(AccountTest, AFileRestoresItsConnectedServicesAndNamesAndDropsTheRest)
{
    plist::Element* root = identityDict("P7");
    // A view into root: adding to it changes root. It may not be used after writeIdentity(), which
    // destroys the tree.
    const plist::Elem services = plist::getElem(plist::Elem(root), "Services");
    plist::addBool(services, "VK", true);  // bare true: connected, no name
    const plist::Elem steam = plist::addDict(services, "Steam");
    plist::addBool(steam, "connected", true);
    plist::addString(steam, "user_name", "gabe");
    const plist::Elem yandex = plist::addDict(services, "Yandex");  // not connected, name kept
    plist::addBool(yandex, "connected", false);
    plist::addString(yandex, "user_name", "ya");
    plist::addString(services, "ok", "connected");  // another type: disconnected
    plist::addBool(services, "Facebook", false);
    std::filesystem::create_directories(mRoot / "docs");
    writeIdentity("z", root);

    start();
    EXPECT_FALSE(account::isNewAccount());
    EXPECT_STREQ(account::getId(), "P7");
    EXPECT_EQ(account::getServiceState(account::sVK), account::ssConnected);
    EXPECT_STREQ(account::getServiceUserName(account::sVK), "");
    EXPECT_EQ(account::getServiceState(account::sSteam), account::ssConnected);
    EXPECT_STREQ(account::getServiceUserName(account::sSteam), "gabe");
    EXPECT_EQ(account::getServiceState(account::sYandex), account::ssDisconnected);
    EXPECT_STREQ(account::getServiceUserName(account::sYandex), "ya");
    EXPECT_EQ(account::getServiceState(account::sOk), account::ssDisconnected);
    EXPECT_EQ(account::getServiceState(account::sFacebook), account::ssDisconnected);

    // Saved and read back: only the Connected services are stored.
    account::_setServiceState(account::sMailru, account::ssStatusReceived);
    // Mailru has a status but no link, so neither its state nor this name may survive the save.
    account::_setServiceUserName(account::sMailru, "not stored");
    ASSERT_TRUE(account::_save());
    restart();
    EXPECT_STREQ(account::getId(), "P7");
    for (int32_t s = 0; s < int32_t(account::numServices); ++s)
    {
        // VK and Steam were the two connected entries of the file; the rest must come back
        // Disconnected.
        const bool connected = s == account::sVK || s == account::sSteam;
        EXPECT_EQ(account::getServiceState(s), connected ? account::ssConnected : account::ssDisconnected) << s;
    }
    EXPECT_STREQ(account::getServiceUserName(account::sSteam), "gabe");
    EXPECT_STREQ(account::getServiceUserName(account::sMailru), "");
    const std::string body = unscrambleFile(readBytes(docs()), kKey).substr(33);
    plist::Element* saved = plist::load(body.data(), uint32_t(body.size()));
    ASSERT_NE(saved, nullptr);
    const plist::Elem savedServices = plist::getElem(plist::Elem(saved), "Services");
    // Yandex, whose name was kept on loading, is no longer stored either, because it is not
    // connected.
    EXPECT_EQ(plist::getNumElems(savedServices), 2u);
    // VK came in as a bare true and goes out as a dictionary, so a save also turns the short form
    // into the long one.
    EXPECT_TRUE(plist::getBool(plist::getElem(plist::getElem(savedServices, "VK"), "connected"), false));
    EXPECT_STREQ(plist::getString(plist::getElem(plist::getElem(savedServices, "Steam"), "user_name"), ""), "gabe");
    plist::destroyElement(saved);
}

// Five kinds of damage, and for each the log line that tells at which step the loading stopped. In
// every case the start goes on as for a new player.
TEST_F(AccountTest, ADamagedFileIsANewAccount)
{
    const std::string good = binaryPlist(identityDict("P8"));
    std::string wrongDigit = md5Of(good);
    // Swaps one digit for another valid one, so the length and the body stay right and the
    // comparison of checksums alone can notice it.
    wrongDigit[17] = wrongDigit[17] == '0' ? '1' : '0';
    plist::Element* array = plist::createElement(plist::tArray, nullptr, nullptr);
    // A proper property list that even holds the text "AccountID", but its root is an array.
    plist::addString(plist::Elem(array), nullptr, "AccountID");
    const std::string notADict = binaryPlist(array);
    struct Case
    {
        const char* name;
        std::string file;
        const char* line;
    };
    // The first file has 32 + 1 + 15 = 48 bytes and is refused for its size, although its checksum
    // is right. The 40 letters q make 73 bytes, which pass the size and checksum tests and fail as
    // data. The key kKey ^ 1 spoils just byte 0, since later bytes depend on their scrambled
    // neighbour; one wrong checksum digit is enough.
    const Case cases[] = {
        {"48 bytes", scrambleFile(std::string(15, 'x'), md5Of(std::string(15, 'x')), kKey),
         "Fail to load Account ID from file, it's corrupted!\n"},
        {"one digit", scrambleFile(good, wrongDigit, kKey),
         "Fail to load Account ID from file, invalid control summ!\n"},
        {"another key", scrambleFile(good, md5Of(good), kKey ^ 1),
         "Fail to load Account ID from file, invalid control summ!\n"},
        {"not a dictionary", scrambleFile(notADict, md5Of(notADict), kKey),
         "Fail to load Account ID from file, invalid data!\n"},
        {"not a property list", scrambleFile(std::string(40, 'q'), md5Of(std::string(40, 'q')), kKey),
         "Fail to load Account ID from file, invalid data!\n"},
    };
    std::filesystem::create_directories(mRoot / "docs");
    for (const Case& c : cases)
    {
        writeBytes(docs(), c.file);
        // A new capture for each row, because some rows share a line and an earlier one must not
        // satisfy a later check.
        zyr_test::LogCapture log;
        start();
        EXPECT_TRUE(log.contains(c.line)) << c.name;
        EXPECT_TRUE(account::isNewAccount()) << c.name;
        // start() does not wait for the server, so the id is still empty here and did not come
        // from the damaged file.
        EXPECT_STREQ(account::getId(), "") << c.name;
        stopEngine();
    }
    // Sanity: the same good body with the right checksum loads.
    writeBytes(docs(), scrambleFile(good, md5Of(good), kKey));
    start();
    EXPECT_STREQ(account::getId(), "P8");
}

TEST_F(AccountTest, TheHostAccountTextNamesTheFileAndTheDefaultFileIsCopiedUnderIt)
{
    std::filesystem::create_directories(mRoot / "docs");
    writeIdentity("z", identityDict("P9"));
    // Kept for a comparison byte by byte: the copy under the new name must equal the default file.
    const std::string original = readBytes(docs());
    gAccountPlatform.hostAccountText = "web42";
    zyr_test::LogCapture log;
    start();
    // The file's name is the default "z", an underscore and the host's text.
    EXPECT_STREQ(account::_getFileName(), "z_web42");
    EXPECT_TRUE(log.contains("web account file name is 'z_web42'\n"));
    EXPECT_TRUE(log.contains("Fail to open account file 'z_web42', but open account file default! Resaving it...\n"));
    EXPECT_EQ(readBytes(docs("z_web42")), original);
    EXPECT_STREQ(account::getId(), "P9");
    ASSERT_TRUE(pumpUntilControlParams());
    // The id from the default file is in use, so the host's text changes where the account is
    // kept, not which account it is.
    EXPECT_EQ(callsTo(controlParamsPath("P9")).size(), 1u);
    stopEngine();

    // A text that would name another folder stays inside the documents.
    gAccountPlatform.hostAccountText = "../up/x";
    start();
    // Slashes become underscores and the dots stay, so "../up/x" turns into the harmless name
    // ".._up_x".
    EXPECT_STREQ(account::_getFileName(), "z_.._up_x");
    EXPECT_TRUE(std::filesystem::exists(docs("z_.._up_x")));
}

TEST_F(AccountTest, HostPlatformSixKeepsTheIdOutOfTheFile)
{
    std::filesystem::create_directories(mRoot / "docs");
    writeIdentity("z", identityDict("P10"));
    gAccountPlatform.hostPlatformId = 6;
    gAccountPlatform.hasHostPlatformId = true;
    start();
    EXPECT_STREQ(account::getId(), "");
    // The file was found and read, so the account is not new, even though the id in it is left
    // unused on this host.
    EXPECT_FALSE(account::isNewAccount());
    account::debugSetAccountId("P11");
    ASSERT_TRUE(account::_save());
    const std::string body = unscrambleFile(readBytes(docs()), kKey).substr(33);
    plist::Element* saved = plist::load(body.data(), uint32_t(body.size()));
    ASSERT_NE(saved, nullptr);
    // The "?" would show up if the key were missing. An empty text means that the key is written
    // but the id "P11" is held back.
    EXPECT_STREQ(plist::getString(plist::getElem(plist::Elem(saved), "AccountID"), "?"), "");
    plist::destroyElement(saved);
}

TEST_F(AccountTest, TheDefineServiceCanSetTheIdTheGameServerAndTheCountry)
{
    // A second server, so that a request following the "url" parameter can be told from one that
    // still goes to the first address.
    gameserver::GameServer other;
    ASSERT_TRUE(other.start(serverOptions()));
    other.setHandler(kChat, [](const Call&) { return Reply::success(); });
    // The answer may come as a binary or as an XML property list, and both must have the same
    // effect.
    for (const bool binary : {false, true})
    {
        std::string answer;
        if (binary)
        {
            plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
            plist::addString(plist::Elem(root), "account_id", "cp_9");
            plist::addString(plist::Elem(root), "url", other.baseUrl().c_str());
            plist::addString(plist::Elem(root), "create_country_code", "CZ");
            answer = binaryPlist(root);
        }
        else
            answer = gameserver::xmlDictionary(
                {{"account_id", "cp_9"}, {"url", other.baseUrl()}, {"create_country_code", "CZ"}});
        // "*" answers whatever id stands in the path, so the test need not know which one is asked
        // for.
        mServer.setControlParams("*", answer);
        zyr_test::LogCapture log;
        start();
        ASSERT_TRUE(pumpUntilControlParams()) << binary;
        EXPECT_TRUE(log.contains("Account ID changed by define service to 'cp_9'\n")) << binary;
        EXPECT_STREQ(account::getId(), "cp_9");
        EXPECT_STREQ(plist::getString(plist::getElem(plist::Elem(account::getControlParams()), "url"), ""),
                     other.baseUrl().c_str());
        // The define service has supplied the id, so nothing is left to generate.
        EXPECT_EQ(callsTo(kGenerate).size(), 0u);
        // Saved: a restart without the service reads it.
        EXPECT_NE(unscrambleFile(readBytes(docs()), kKey).find("cp_9"), std::string::npos) << binary;
        EXPECT_EQ(readBytes(docs()).find("cp_9"), std::string::npos) << binary;  // scrambled
        // Later requests go to the other server, with the country.
        ASSERT_NE(GSProtocol::makeRequest(kChat, mArgs, GSProtocol::getDefaultQueue()), GSProtocol::GS_HANDLE_INVALID);
        // Waits at the other server: the request arriving there is the proof that the address was
        // taken over.
        ASSERT_TRUE(pumpUntil([&] { return other.callCount(kChat) == 1; }));
        const Call call = other.calls().back();
        EXPECT_EQ(call.request.client_info().location().country_code(), "CZ");
        EXPECT_EQ(call.request.client_info().account().id(), "cp_9");
        stopEngine();
        // Clears both records and the file for the second round. With the file left in place, that
        // round would start with cp_9 already known.
        other.clearCalls();
        mServer.clearCalls();
        std::filesystem::remove(docs());
    }
    other.stop();
}

// Control parameters are optional: five ways of not getting them, and each time one generate
// request and an id must follow.
TEST_F(AccountTest, AuthenticationRunsWhetherOrNotControlParametersCame)
{
    struct Case
    {
        const char* name;
        std::string answer;    // set for "*" unless empty
        const char* endpoint;  // a setting, or null for the server's own
    };
    // The first three rows ask the test's own server and get nothing usable, the fourth asks a
    // local port where this test runs no server, and the last has no address to ask.
    const Case cases[] = {
        {"404", "", nullptr},
        {"not a property list", "just text", nullptr},
        {"not a dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>x</string></plist>", nullptr},
        {"failed download", "", "https://127.0.0.1:9/api/get/"},
        {"no address", "", "none"},
    };
    for (const Case& c : cases)
    {
        account::Settings settings = account::getSettings();
        // An empty setting makes the module build the address from the game server's own, so a
        // null row also undoes the endpoint of a row before it.
        settings.controlParamsUrl = c.endpoint ? c.endpoint : "";
        account::setSettings(settings);
        if (!c.answer.empty())
            mServer.setControlParams("*", c.answer);
        start();
        ASSERT_TRUE(pumpUntilAuthenticated()) << c.name;
        EXPECT_EQ(account::getControlParams(), nullptr) << c.name;
        // The event says that the question is settled, not that parameters came, so a failed
        // download raises it as well. With no address there was no question, hence no event.
        EXPECT_EQ(countAccountEvents("118"), std::string(c.name) == "no address" ? 0u : 1u) << c.name;
        EXPECT_EQ(callsTo(kGenerate).size(), 1u) << c.name;
        stopEngine();
        // Undoes what this row left behind. The file matters most: with a saved id the next start
        // would send no generate request and the count above would fail.
        mServer.clearCalls();
        mServer.setControlParams("*", "");
        std::filesystem::remove(docs());
        gAccountEvents.clear();
    }
}

TEST_F(AccountTest, AnExplicitEndpointIsUsedWithTheIdEscaped)
{
    std::filesystem::create_directories(mRoot / "docs");
    writeIdentity("z", identityDict("a b/../?x"));
    account::Settings settings = account::getSettings();
    // The setting is just the prefix; the module appends the account's id and the query to it.
    settings.controlParamsUrl = (mServer.baseUrl() + "define/api/get/").c_str();
    account::setSettings(settings);
    // The server reads the path decoded.
    mServer.setControlParams("a b/../?x", gameserver::xmlDictionary({{"create_country_code", "SK"}}));
    start();
    // A find() result of 0 means that the address begins with this text. The space, the slashes
    // and the question mark of the id are escaped, as a raw slash would split the path and a raw
    // question mark would begin the query early. The dots stay.
    EXPECT_EQ(std::string(account::_getControlParamsUrl())
                  .find(mServer.baseUrl() + "define/api/get/a%20b%2F..%2F%3Fx?version="),
              0u);
    ASSERT_TRUE(pumpUntilControlParams());
    EXPECT_STREQ(plist::getString(plist::getElem(plist::Elem(account::getControlParams()), "create_country_code"), ""),
                 "SK");
}

// authenticate() may be called at any of these moments: while the control parameters are awaited,
// and again when the id is known.
TEST_F(AccountTest, WhilePendingAuthenticateSendsNothingAndWithAnIdItOnlyAnnounces)
{
    start();
    // An address is set, so the define service is being asked and authentication waits for its
    // answer. The two calls below return true but must not add requests.
    ASSERT_FALSE(std::string(account::_getControlParamsUrl()).empty());
    EXPECT_TRUE(account::authenticate());
    EXPECT_TRUE(account::authenticate());
    ASSERT_TRUE(pumpUntilAuthenticated());
    EXPECT_EQ(callsTo(kGenerate).size(), 1u);

    gAccountEvents.clear();
    EXPECT_TRUE(account::authenticate());
    const std::vector<std::string> once = {"116"};
    // Checked before a frame runs: with a known id the announcement is made inside the call.
    EXPECT_EQ(gAccountEvents, once);
    // 20 updates of 0.05 make one second of engine time, enough for a wrongly queued request to
    // show itself at the server.
    for (int i = 0; i < 20; ++i)
        app::update(0.05f);
    EXPECT_EQ(callsTo(kGenerate).size(), 1u);
}

TEST_F(AccountTest, ASecondAuthenticationWhileOneIsInFlightIsRefused)
{
    start();
    ASSERT_TRUE(pumpUntilAuthenticated());
    // Without an id authenticate() has to ask the server again; otherwise it would merely announce
    // the old one.
    account::debugSetAccountId("");
    zyr_test::LogCapture log;
    EXPECT_TRUE(account::authenticate());
    EXPECT_TRUE(account::authenticate());
    // Both calls return true, so the log is where the refusal of the second one can be seen.
    EXPECT_EQ(log.count("Authentication already in progress!\n"), 1);
    ASSERT_TRUE(pumpUntilAuthenticated());
    // The server's second generated id. A "player_3" would mean that both calls had sent a
    // request.
    EXPECT_STREQ(account::getId(), "player_2");
}

TEST_F(AccountTest, TheExternalQueueCarriesTheRequestAfterItsOwnRequestsAreCancelled)
{
    start();
    ASSERT_TRUE(pumpUntilAuthenticated());
    GSProtocol::Queue* external = GSProtocol::createQueue(4, false, 15, 1, false);
    ASSERT_NE(external, nullptr);
    // Holds the answer back, so that the request is still in flight when authenticate() clears the
    // queue.
    mServer.setHandler(kChat, [](const Call&) { return Reply::stall(60000); });
    const GSProtocol::Handle held = GSProtocol::makeRequest(kChat, mArgs, external);
    ASSERT_NE(held, GSProtocol::GS_HANDLE_INVALID);
    account::setGSQueue(external);
    account::debugSetAccountId("");
    // Emptied here so that entry 0 below is the first event caused by authenticate().
    mLog.events.clear();
    ASSERT_TRUE(account::authenticate());
    // The held request was cancelled at once.
    ASSERT_FALSE(mLog.events.empty());
    EXPECT_EQ(mLog.events[0].request, held);
    EXPECT_EQ(mLog.events[0].status, GSProtocol::sCancelled);
    ASSERT_TRUE(pumpUntilAuthenticated());
    // The last finished request must be the generate call on the external queue, which shows that
    // the queue still works after its own request was cancelled.
    const zyr_test::Finished* done = mLog.last(EVENT_GS_REQUEST_FINISHED);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->queue, external);
    EXPECT_NE(done->url.find(kGenerate), std::string::npos);
    EXPECT_STREQ(account::getId(), "player_2");
    // Withdraws the external queue from the account before the engine is torn down.
    account::setGSQueue(nullptr);
}

TEST_F(AccountTest, AnAnswerWithAnErrorStillSetsItsId)
{
    mServer.setHandler(kGenerate, [](const Call&) {
        // The answer holds an error and an id together. The error is logged in place of the
        // success line, but the id counts.
        return Reply::success(gameserver::xmlDictionary({{"error", "banned"}, {"id", "e1"}}));
    });
    zyr_test::LogCapture log;
    start();
    ASSERT_TRUE(pumpUntilAuthenticated());
    EXPECT_TRUE(log.contains("AUTHENTICATE ERROR, message: 'banned'\n\n"));
    EXPECT_FALSE(log.contains("Authenticate success"));
    EXPECT_STREQ(account::getId(), "e1");
}

TEST_F(AccountTest, TheAuthenticationAnswerGivesItsIdItsEarlierFlagAndAnErrorOfAnyType)
{
    struct Case
    {
        const char* name;
        const char* body;  // inside <plist>
        const char* id;
        bool existEarlier;
        bool failed;
        const char* errorPart;  // of the error's text
        bool warned;            // "is not a dictionary"
    };
    // The flag "failed" depends on the error key being there, not on its type. An id or
    // existEarlier of the wrong type is read as missing: the number 7 gives an empty id, the text
    // "yes" gives false.
    const Case cases[] = {
        {"granted", "<dict><key>id</key><string>a9</string><key>existEarlier</key><true/></dict>", "a9", true, false,
         "", false},
        {"error_text", "<dict><key>error</key><string>banned</string></dict>", "", false, true, "banned", false},
        // An error of another type is still one, with the text of its type.
        {"error_number", "<dict><key>error</key><integer>31</integer></dict>", "", false, true, "31", false},
        {"error_dictionary",
         "<dict><key>id</key><string>e2</string><key>error</key><dict><key>code</key>"
         "<integer>31</integer></dict></dict>",
         "e2", false, true, "[dict]", false},
        {"id_of_another_type",
         "<dict><key>id</key><integer>7</integer><key>existEarlier</key><string>yes</string>"
         "</dict>",
         "", false, false, "", false},
        {"array", "<array><string>id</string></array>", "", false, false, "", true},
    };
    start();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string text =
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">") + c.body + "</plist>";
        plist::Element* info = plist::load(text.data(), uint32_t(text.size()));
        ASSERT_NE(info, nullptr);
        zyr_test::LogCapture log;
        // Called directly, without a server, so the address is there just to be named in the
        // warning.
        const account::AuthenticationAnswer answer =
            account::_readAuthenticationAnswer(plist::Elem(info), "http://127.0.0.1/generate");
        // Destroyed before the checks on purpose: the answer must hold its own copies of the
        // texts, not pointers into this tree.
        plist::destroyElement(info);
        EXPECT_EQ(answer.id, c.id);
        EXPECT_EQ(answer.existEarlier, c.existEarlier);
        EXPECT_EQ(answer.failed, c.failed);
        // Searching for an empty text succeeds at once, so rows without an error pass here; the
        // block below checks that their error text is really empty.
        EXPECT_NE(answer.error.find(c.errorPart), std::string::npos) << answer.error;
        if (!c.failed)
        {
            EXPECT_EQ(answer.error, "");
        }
        EXPECT_EQ(log.count("The authentication answer of 'http://127.0.0.1/generate' is not a dictionary\n"),
                  c.warned ? 1 : 0);
    }
}

TEST_F(AccountTest, AnIdOfSixtyFourCharactersIsCutToSixtyThreeAndReported)
{
    struct Case
    {
        size_t length;
        int reports;  // of "!*p"
    };
    // 63 characters fit beside the closing zero of a 64-character buffer. A text of 64 loses one
    // character, a text of 70 loses seven, and both are reported once.
    const Case cases[] = {{63, 0}, {64, 1}, {70, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        const std::string id(c.length, 'k');
        mServer.setHandler(kGenerate, [&](const Call&) {
            return Reply::success(gameserver::xmlDictionary({{"id", id}, {"existEarlier", "x"}}));
        });
        zyr_test::AssertCapture asserts;
        start();
        ASSERT_TRUE(pumpUntilAuthenticated());
        EXPECT_EQ(std::string(account::getId()), id.substr(0, 63));
        EXPECT_EQ(asserts.countExpression("!*p"), c.reports);
        // The total equals the count of that one expression, so nothing else asserts, not even the
        // existEarlier value of the wrong type in the answer.
        EXPECT_EQ(int(asserts.count()), c.reports);
        stopEngine();
        std::filesystem::remove(docs());  // the next start asks the server again
    }
}

TEST_F(AccountTest, EachFailureShowsItsMessageAndClosingRetriesOnce)
{
    struct Case
    {
        const char* name;
        Reply reply;
        const char* title;
        const char* text;
        bool retries;
    };
    // The message depends on the kind of failure. Code 505 with a message opens that message as an
    // address and does not retry; with an empty message there is nothing to open, so it is treated
    // like another code. A dropped connection gets its own text.
    const Case cases[] = {
        {"authentication error", Reply::error(999006, "AuthError", "no"), "Network error", "Authenticate error!", true},
        {"update required", Reply::error(505, "Update", "itms-apps://store/qor"), "IDS_UPDATE_AVAILABLE_TITLE",
         "IDS_UPDATE_AVAILABLE_TEXT", false},
        {"update without a message", Reply::error(505, "Update", ""), "Network error",
         "Couldn't connect to server. Please try again later.", true},
        {"another code", Reply::error(42, "Other", "x"), "Network error",
         "Couldn't connect to server. Please try again later.", true},
        {"HTTP status", Reply::status(404), "Network error", "Couldn't connect to server. Please try again later.",
         true},
        {"no connection", Reply::dropConnection(), "Network error",
         "Couldn't connect to server. Please check your internet connection.", true},
    };
    for (const Case& c : cases)
    {
        // Copied so that the handler holds its own reply and does not refer to the loop's row.
        const Reply reply = c.reply;
        mServer.setHandler(kGenerate, [reply](const Call&) { return reply; });
        start();
        ASSERT_TRUE(pumpUntilBoxes(1)) << c.name;
        ASSERT_EQ(gAccountPlatform.boxes.size(), 1u) << c.name;
        EXPECT_EQ(gAccountPlatform.boxes[0].title, c.title) << c.name;
        EXPECT_EQ(gAccountPlatform.boxes[0].text, c.text) << c.name;
        EXPECT_FALSE(account::isAuthenticated()) << c.name;
        // Counted before the box is closed, so that a retry shows as exactly one more request.
        const size_t before = callsTo(kGenerate).size();
        // Makes the server answer properly before the box is closed, so that a retry can succeed
        // and does not raise another box.
        mServer.setHandler(kGenerate, [](const Call&) {
            return Reply::success(gameserver::xmlDictionary({{"id", "r1"}}));
        });
        gAccountPlatform.boxes[0].onClose();
        if (c.retries)
        {
            EXPECT_EQ(callsTo(kGenerate).size(), before) << c.name;  // through queue 0, not at once
            ASSERT_TRUE(pumpUntilAuthenticated()) << c.name;
            EXPECT_EQ(callsTo(kGenerate).size(), before + 1) << c.name;
            EXPECT_TRUE(gAccountPlatform.openedUrls.empty()) << c.name;
        }
        else
        {
            // One second of frames, giving an unwanted retry the time to appear.
            for (int i = 0; i < 20; ++i)
                app::update(0.05f);
            EXPECT_EQ(callsTo(kGenerate).size(), before) << c.name;
            const std::vector<std::string> opened = {"itms-apps://store/qor"};
            EXPECT_EQ(gAccountPlatform.openedUrls, opened) << c.name;
        }
        stopEngine();
        mServer.clearCalls();
        std::filesystem::remove(docs());
        // Empties the boxes and opened addresses, because the next row again expects its own box
        // at index 0.
        gAccountPlatform = AccountPlatform();
    }
}

// The server keeps failing, so closing a box leads to a request and that request to the next box.
// One request per closing means 2 after the first and 3 after the second.
TEST_F(AccountTest, EveryClosingOfARetryMessageAuthenticatesOnce)
{
    mServer.setHandler(kGenerate, [](const Call&) { return Reply::error(42, "Other", "x"); });
    start();
    ASSERT_TRUE(pumpUntilBoxes(1));
    gAccountPlatform.boxes[0].onClose();
    ASSERT_TRUE(pumpUntilBoxes(2));
    EXPECT_EQ(callsTo(kGenerate).size(), 2u);
    gAccountPlatform.boxes[1].onClose();
    ASSERT_TRUE(pumpUntilBoxes(3));
    EXPECT_EQ(callsTo(kGenerate).size(), 3u);
}

TEST_F(AccountTest, ServiceStatesAreLoggedAnnouncedAndCheckedAndANewIdResetsThem)
{
    start();
    zyr_test::LogCapture log;
    zyr_test::AssertCapture asserts;
    gAccountEvents.clear();
    account::_setServiceState(account::sVK, account::ssSigningIn);
    account::_setServiceState(account::sVK, account::ssSigningIn);  // unchanged: nothing
    account::_setServiceState(account::sGameCenter, account::ssConnected);
    EXPECT_TRUE(log.contains("Service 'VK' state changed: 'Disconnected'->'SigningIn'\n"));
    EXPECT_TRUE(log.contains("Service 'GameCenter' state changed: 'Disconnected'->'Connected'\n"));
    // VK is service 4 and Game Center service 0. Three calls give two events, because setting the
    // same state again is silent.
    EXPECT_EQ(gAccountEvents, (std::vector<std::string>{"117 4", "117 0"}));

    // Each pair has one value out of range: services 15 and -1, then states 7 and -2 for the valid
    // service 3. All four must assert and leave the states and events as they were.
    for (const auto& [service, state] : std::vector<std::pair<int32_t, int32_t>>{{15, 0}, {-1, 0}, {3, 7}, {3, -2}})
        account::_setServiceState(service, state);
    EXPECT_EQ(asserts.countExpression("service < numServices && state < numServiceStates"), 4);
    EXPECT_EQ(gAccountEvents.size(), 2u);
    EXPECT_EQ(account::getServiceState(3), account::ssDisconnected);

    // A query with an unknown service does not assert. It logs and answers 7, a number that was
    // refused as a state above and so cannot be mistaken for one.
    EXPECT_EQ(account::getServiceState(15), 7);
    EXPECT_EQ(account::getServiceState(-1), 7);
    EXPECT_STREQ(account::getServiceUserName(15), "");
    EXPECT_EQ(account::getServiceStatusInfo(15), nullptr);
    EXPECT_TRUE(log.contains("Couldn't get service state, because service is invalid: '15'\n"));
    EXPECT_TRUE(log.contains("Couldn't get service user name, because service is invalid: '15'\n"));
    EXPECT_TRUE(log.contains("Couldn't get service info, because service is invalid: '15'\n"));
    EXPECT_STREQ(account::getUserEmail(), "");

    gAccountEvents.clear();
    account::debugSetAccountId("fresh");
    EXPECT_EQ(account::getServiceState(account::sVK), account::ssDisconnected);
    EXPECT_EQ(account::getServiceState(account::sGameCenter), account::ssDisconnected);
    // The reset runs in the order of the service numbers, and 116 comes last, so a listener to the
    // new id finds the old links already gone.
    EXPECT_EQ(gAccountEvents, (std::vector<std::string>{"117 0", "117 4", "116"}));
    EXPECT_STREQ(account::getId(), "fresh");
}

TEST_F(AccountTest, AFailedSaveIsReportedAndTheIdStaysInMemory)
{
    // The temporary file cannot be made.
    file::setWriteFaultHook([](file::WriteStep step, bool after) { return !after && step == file::WriteStep::Create; });
    zyr_test::LogCapture log;
    start();
    // Stored instead of asserted at once: a failing ASSERT would leave the test with the fault
    // hook still set.
    const bool authenticated = pumpUntilAuthenticated();
    file::setWriteFaultHook(nullptr);
    ASSERT_TRUE(authenticated);
    EXPECT_STREQ(account::getId(), "player_1");
    EXPECT_TRUE(log.contains("Fail to save Account ID!\n"));
    EXPECT_EQ(gAccountPlatform.analyticsEvents.back(), "0 store_account_fail []");
    // The step before Create was made to fail, so no file may appear, yet the id stays usable for
    // this run.
    EXPECT_FALSE(std::filesystem::exists(docs()));
}

// Starts the engine by hand, because start() would go through startEngine(), while this test needs
// parameters that name no game server.
TEST_F(AccountTest, WithoutAGameServerAddressNothingIsAskedAndAuthenticationFails)
{
    app::setGameHooks({});
    platform::setShowMessageBox(recordBox);
    platform::setGetClientInfo(zyr_test::answerClientInfo);
    app::InitParams params = zyr_test::engineTestParams();
    app::setParamText(params.deviceId, "D1");
    adjustParams(params);
    zyr_test::LogCapture log;
    zyr_test::AssertCapture asserts;
    app::init(params);
    EXPECT_TRUE(log.contains("No control-parameters service address: authenticating without control parameters\n"));
    // No game server is a set-up, not a failed request: the start says so
    // once, and the account neither asserts nor reports a request.
    EXPECT_EQ(log.count("No game-server address set: requests to the game server cannot be made\n"), 1);
    EXPECT_FALSE(log.contains("Fail to authenticate Account"));
    EXPECT_FALSE(log.contains("Couldn't construct URL for 'proto_gs_api/credentials/init/generate'"));
    // The captures were set up before init, so they would also have caught an assert raised during
    // the start.
    EXPECT_EQ(asserts.countExpression("gAuthRequestHandle != GS_HANDLE_INVALID"), 0);
    for (int i = 0; i < 20; ++i)
        app::update(0.05f);
    // Nothing arrived, although the test's server was running the whole time.
    EXPECT_TRUE(mServer.calls().empty());
    EXPECT_FALSE(account::isAuthenticated());
    app::shutdown();
}

// After the shutdown the id and the service states can still be read, while the control parameters
// and their address are cleared. A caller must therefore expect null from getControlParams() at
// that point.
TEST_F(AccountTest, ShutdownLeavesTheIdAndTheStates)
{
    start();
    ASSERT_TRUE(pumpUntilAuthenticated());
    account::_setServiceState(account::sSteam, account::ssConnected);
    app::shutdown();
    EXPECT_STREQ(account::getId(), "player_1");
    EXPECT_EQ(account::getServiceState(account::sSteam), account::ssConnected);
    EXPECT_EQ(account::getControlParams(), nullptr);
    EXPECT_STREQ(account::_getControlParamsUrl(), "");
}
}  // namespace
