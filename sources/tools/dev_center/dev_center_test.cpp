// The developer centre on a running engine: its settings file restored at
// start and written back, the server and account switches, the store and
// speed switches, connection trouble, the launch parameters and the texture
// report's pages.
#include "tools/dev_center/dev_center.h"
#include "core/file/FileTestSupport.h"

#include "common/account/Account.h"
#include "common/config/Config.h"
#include "core/PlatformCallbacks.h"
#include "core/file/File.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTools.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/purchase/Purchase.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace qor_test;

// Holds the answers the platform callbacks below give and records what they were asked to show.
// The callbacks are plain functions with no context argument, so they reach this state through
// gPlatform, which SetUp replaces with a fresh value so that nothing a test changed carries over
// to the next.
struct PlatformDouble
{
    std::map<std::string, std::string> launch;
    // Title and text of each box in the order shown, so a test can check the sequence as well as
    // the count.
    std::vector<std::pair<std::string, std::string>> boxes;
    bool storeAccepts = true;
    bool testModeAccepts = true;
    std::string uuid = "0E7A3C2B-1111-4222-8333-444455556666";
};
PlatformDouble gPlatform;

// A name missing from the map answers 0 and leaves out untouched, which stands for a launch
// without that parameter.
int32_t launchParam(const char* name, platform::TextAnswer& out)
{
    const auto it = gPlatform.launch.find(name);
    if (it == gPlatform.launch.end())
        return 0;
    out = it->second.c_str();
    return 1;
}
// The callback is dropped without being called, so code under test must not depend on a box being
// closed.
void messageBox(const char* title, const char* text, platform::VoidCallback)
{
    gPlatform.boxes.emplace_back(title, text);
}
int32_t changeStore(int32_t)
{
    return gPlatform.storeAccepts ? 1 : 0;
}
int32_t storeTestMode(bool)
{
    return gPlatform.testModeAccepts ? 1 : 0;
}
void newUuid(SimpleString<64>& out)
{
    out = gPlatform.uuid.c_str();
}

// The protocol keeps a server address with one closing slash.
std::string slashed(std::string url)
{
    if (url.empty() || url.back() != '/')
        url += '/';
    return url;
}

// The body goes in as it is, without escaping, so it must already be well-formed plist XML. The
// result is the same for the same body, which lets the restore test compare the file byte for
// byte.
std::string plistOf(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

// Runs the developer centre on top of the game API fixture's engine. Each test starts with the
// developer setting on, no settings file and three known server addresses, but calls init itself,
// so it can write a file or set launch parameters first.
class DevCenterTest : public GameAPITest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because the config, file and protocol calls below need its
        // engine. It must also come before the server address is read, as that address is put back
        // at the end.
        GameAPITest::SetUp();
        gPlatform = PlatformDouble();
        platform::setGetLaunchParamString(launchParam);
        platform::setShowMessageBox(messageBox);
        platform::setChangePurchaseAPI(changeStore);
        platform::setSetPurchaseTestMode(storeTestMode);
        platform::setGenerateUuid(newUuid);
        setDeveloperSetting(true);
        file::remove(file::stDocuments, dev_center::kSettingsFile);
        dev_center::setServerAddresses("https://dev.example.test", "https://qa.example.test",
                                       "https://gd.example.test");
        mServerUrl = GSProtocol::getServerURL();
    }
    void TearDown() override
    {
        // The centre is shut down while its callbacks are still installed, and the base fixture
        // goes last because the clean-up between still uses the file system and the protocol.
        dev_center::shutdown();
        dev_center::setServerAddresses("", "", "");
        purchase::changeAPI(0);
        file::remove(file::stDocuments, dev_center::kSettingsFile);
        platform::setGetLaunchParamString(nullptr);
        platform::setShowMessageBox(nullptr);
        platform::setChangePurchaseAPI(nullptr);
        platform::setSetPurchaseTestMode(nullptr);
        platform::setGenerateUuid(nullptr);
        GSProtocol::setServerURL(mServerUrl.c_str());
        GameAPITest::TearDown();
    }

    // Puts in a config that holds just game.developer_settings. It returns void because the ASSERT
    // macros need that, and a failed ASSERT here leaves this helper but not the test that called
    // it.
    static void setDeveloperSetting(bool on)
    {
        const std::string text = plistOf(std::string("<key>game</key><dict><key>developer_settings</key>") +
                                         (on ? "<true/>" : "<false/>") + "</dict>");
        plist::Element* root = plist::load(text.data(), uint32_t(text.size()));
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(config::setConfig(0, root, config::MD5Text()));
    }
    // Writes the file directly, past the centre, so a centre that is already running does not see
    // the new content until it is shut down and started again.
    static void writeSettings(const std::string& body)
    {
        const std::string text = plistOf(body);
        ASSERT_TRUE(
            file::writeData(file::stDocuments, dev_center::kSettingsFile, text.data(), uint32_t(text.size()), false));
    }
    // The settings file as it is now, or an empty handle.
    static plist::Elem savedSettings()
    {
        // The caller gives the tree back with plist::clear when done with it.
        return plist::Elem(tools::loadPlistFromFile(dev_center::kSettingsFile, file::stDocuments));
    }
    static std::string settingsPath()
    {
        file::Path path;
        file::getFullPath(file::stDocuments, dev_center::kSettingsFile, path);
        return path.c_str();
    }

    // The address in use before the centre touched anything. Tests that send real requests have to
    // return to it, and TearDown restores it for the next test.
    std::string mServerUrl;
};

TEST_F(DevCenterTest, TheSettingsFileIsRestoredAtStartWithoutARestart)
{
    // One settings file body and the state expected after the restore. The fields not named by the
    // body are expected at their defaults: numServerTypes for no server chosen, an empty account
    // and store interface 2.
    struct Case
    {
        const char* name;
        std::string body;
        int32_t serverType;
        std::string serverUrl;  // "" keeps the fixture's address
        std::string account;
        uint32_t recent;
        int32_t purchaseApi;
        bool testMode;
        const char* assertion;  // logged by the restore, or null
    };
    // Seventy characters, seven more than the 63 that the length check in the loop below allows,
    // so the id has to be shortened for the case to pass.
    std::string longId(70, 'x');
    // Entries id0 to id11, two more than the restored list may keep.
    std::string twelve;
    for (int i = 0; i < 12; ++i)
        twelve +=
            "<dict><key>id</key><string>id" + std::to_string(i) + "</string><key>desc</key><string>d</string></dict>";
    const Case kCases[] = {
        {"qa server", "<key>server_type</key><string>qa</string>", dev_center::stQA, "https://qa.example.test", "", 0,
         2, false, nullptr},
        {"custom server without scheme",
         "<key>server_type</key><string>custom</string><key>server_custom_url</key><string>host.test:81</string>",
         dev_center::stCustom, "https://host.test:81", "", 0, 2, false, nullptr},
        {"unknown type name", "<key>server_type</key><string>zz</string>", dev_center::numServerTypes, "", "", 0, 2,
         false, "!\"Invalid \" \"ServerType\" \" name!\""},
        {"current account", "<key>current_account</key><string>acc-7</string>", dev_center::numServerTypes, "", "acc-7",
         0, 2, false, nullptr},
        {"recent list of twelve keeps ten", "<key>last_accounts</key><array>" + twelve + "</array>",
         dev_center::numServerTypes, "", "", 10, 2, false, nullptr},
        {"long recent id is cut",
         "<key>last_accounts</key><array><dict><key>id</key><string>" + longId + "</string></dict></array>",
         dev_center::numServerTypes, "", "", 1, 2, false, nullptr},
        {"store interface",
         "<key>purchase</key><dict><key>api</key><string>Yookassa</string><key>test_mode</key><true/></dict>",
         dev_center::numServerTypes, "", "", 0, 1, true, nullptr},
        {"unknown store name", "<key>purchase</key><dict><key>api</key><string>Other</string></dict>",
         dev_center::numServerTypes, "", "", 0, 2, false, nullptr},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // The protocol address and the store interface outlive a centre shutdown, so they are put
        // back by hand. Otherwise the QA address of the first case would still be set when a later
        // case expects the fixture's own.
        GSProtocol::setServerURL(mServerUrl.c_str());
        purchase::changeAPI(0);
        writeSettings(c.body);
        const std::string before = plistOf(c.body);
        // Cleared for each case, so an assertion logged by an earlier one cannot satisfy this one.
        mLogLines.clear();
        dev_center::init();
        EXPECT_EQ(dev_center::getServerType(), c.serverType);
        // Both sides get a closing slash because the protocol adds one, while the table writes the
        // addresses without it.
        EXPECT_EQ(slashed(GSProtocol::getServerURL()), slashed(c.serverUrl.empty() ? mServerUrl : c.serverUrl));
        EXPECT_EQ(dev_center::getCurrentAccount(), c.account);
        // The account module is compared just where the file names an account; without one the
        // restore has no id to apply.
        if (!c.account.empty())
        {
            EXPECT_EQ(account::getId(), c.account);
        }
        // The recent list is the file's own; the current account is not added.
        EXPECT_EQ(dev_center::getLastAccounts().size(), c.recent);
        EXPECT_EQ(dev_center::getPurchaseAPI(), c.purchaseApi);
        EXPECT_EQ(dev_center::getPurchaseIsTest(), c.testMode);
        EXPECT_FALSE(dev_center::isRestartNeeded());
        if (c.assertion)
        {
            EXPECT_TRUE(mLogLines.contains(c.assertion));
        }
        for (const auto& entry : dev_center::getLastAccounts())
        {
            EXPECT_LE(entry.id.length(), 63u);
        }
        // Loading writes nothing back.
        uint32_t size = 0;
        // The raw bytes are compared, so even a rewrite with equal values but another layout or
        // key order would fail.
        uint8_t* data = file::readData(file::stDocuments, dev_center::kSettingsFile, &size);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), before);
        free(data);
        // Ends the run so that the init of the next case reads the file written for it.
        dev_center::shutdown();
    }
}

TEST_F(DevCenterTest, BytesThatAreNoSettingsDictionaryAreRefusedWithOneWarning)
{
    // The flag read tells whether the bytes count as a settings dictionary at all. Fields of the
    // wrong kind do not spoil the whole: the dictionary is accepted and those fields fall back to
    // their defaults.
    struct Case
    {
        const char* name;
        std::string bytes;
        bool read;
    };
    const Case kCases[] = {
        {"empty", "", false},
        {"not a property list", "server_type=dev", false},
        {"an array", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><array><string>dev</string></array></plist>",
         false},
        {"truncated binary", std::string("bplist00\x01\x02", 10), false},
        {"empty dictionary", plistOf(""), true},
        {"fields of the wrong kind",
         plistOf("<key>server_type</key><integer>1</integer><key>last_accounts</key><string>x</string>"
                 "<key>purchase</key><array/>"),
         true},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        mLogLines.clear();
        dev_center::StoredSettings stored;
        // Set to a value that is not the default, so the check after the call shows that
        // readSettings resets the structure even when it refuses the bytes.
        stored.audioMuted = true;
        EXPECT_EQ(dev_center::readSettings(c.bytes.data(), uint32_t(c.bytes.size()), stored), c.read);
        EXPECT_FALSE(stored.audioMuted);
        EXPECT_TRUE(stored.lastAccounts.empty());
        EXPECT_EQ(stored.serverType, dev_center::numServerTypes);
        if (!c.read)
        {
            EXPECT_FALSE(mLogLines.records().empty());
        }
    }
}

TEST_F(DevCenterTest, EverySetterSavesTheWholeFileForTheOwnerOnly)
{
    dev_center::init();
    ASSERT_TRUE(dev_center::changeAccount("acc-1"));
    // The address is given before the type, so that choosing the custom type finds an address to
    // apply.
    dev_center::setCustomServerURL("custom.test");
    dev_center::setServerType(dev_center::stCustom);
    ASSERT_TRUE(dev_center::setPurchaseAPI(1, true));
    plist::Elem saved = savedSettings();
    ASSERT_TRUE(saved);
    EXPECT_STREQ(plist::getString(plist::getElem(saved, "current_account"), ""), "acc-1");
    EXPECT_STREQ(plist::getString(plist::getElem(saved, "server_type"), ""), "custom");
    EXPECT_STREQ(plist::getString(plist::getElem(saved, "server_custom_url"), ""), "https://custom.test");
    EXPECT_EQ(plist::getNumElems(plist::getElem(saved, "last_accounts")), 1u);
    // These three fields were never set here. Finding them with their types shows that a save
    // writes the whole set of settings and not just the changed ones.
    EXPECT_EQ(plist::getType(plist::getElem(saved, "audio_muted")), uint32_t(plist::tBool));
    EXPECT_EQ(plist::getType(plist::getElem(saved, "game_service_login_skip")), uint32_t(plist::tBool));
    EXPECT_EQ(plist::getType(plist::getElem(saved, "net_speed_limit")), uint32_t(plist::tInt));
    EXPECT_STREQ(plist::getString(plist::getElemByPath(saved, "purchase.api"), ""), "Yookassa");
    EXPECT_TRUE(plist::getBool(plist::getElemByPath(saved, "purchase.test_mode"), false));
    plist::clear(saved);
    // Read and write for the owner and nothing for group or others, compared exactly, so an extra
    // bit fails as well as a missing one.
    const auto perms = std::filesystem::status(settingsPath()).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The save must not leave a temporary file next to the settings file.
    EXPECT_EQ(zyr_test::temporariesBeside(file::stDocuments, "dc"), std::vector<std::string>{});

    // A fresh start reads back what was written.
    dev_center::shutdown();
    dev_center::init();
    EXPECT_EQ(dev_center::getServerType(), dev_center::stCustom);
    EXPECT_STREQ(dev_center::getCustomServerURL(), "https://custom.test");
    EXPECT_STREQ(dev_center::getCurrentAccount(), "acc-1");
    EXPECT_EQ(dev_center::getPurchaseAPI(), 1);
}

TEST_F(DevCenterTest, ServerTypesApplyTheirAddressAndMarkARestart)
{
    dev_center::init();
    // A value out of range is reported and changes nothing: the type stays at numServerTypes and
    // no restart is asked for. The negative value below is refused in the same way.
    dev_center::setServerType(5);
    EXPECT_TRUE(mLogLines.contains("!\"Invalid \" \"ServerType\" \" enum value!!!\""));
    EXPECT_TRUE(mLogLines.contains("value '5'"));
    EXPECT_EQ(dev_center::getServerType(), dev_center::numServerTypes);
    EXPECT_FALSE(dev_center::isRestartNeeded());
    dev_center::setServerType(-1);
    EXPECT_EQ(dev_center::getServerType(), dev_center::numServerTypes);

    dev_center::setServerType(dev_center::stGD);
    EXPECT_EQ(slashed(GSProtocol::getServerURL()), slashed("https://gd.example.test"));
    EXPECT_TRUE(dev_center::isRestartNeeded());

    // The custom type with no address applies nothing; the address then goes at once.
    dev_center::setServerType(dev_center::stCustom);
    EXPECT_EQ(slashed(GSProtocol::getServerURL()), slashed("https://gd.example.test"));
    // The type is already custom, so the setter passes the address on at once. It is the fixture's
    // own address because the request that follows needs a server that answers.
    dev_center::setCustomServerURL(mServerUrl.c_str());
    // Compared without slashed: normalising drops the closing slash and the protocol adds it
    // again, which gives back the text read in SetUp.
    EXPECT_EQ(GSProtocol::getServerURL(), mServerUrl);
    // Requests reach the server at the chosen address.
    ASSERT_TRUE(loadOwnBase());
}

TEST_F(DevCenterTest, CustomAddressesAreStoredInTheirNormalForm)
{
    // Pairs of input and normal form, where an empty form means refused. A missing scheme becomes
    // https, repeated slashes in the path shrink to one and the closing slash goes, so //a///b/
    // ends as /a/b. Other schemes, a user name, a blank, an empty host and a port with letters are
    // refused.
    const std::pair<const char*, const char*> kCases[] = {
        {"host.test", "https://host.test"},
        {"host.test:8080/api", "https://host.test:8080/api"},
        {"http://127.0.0.1:9000//a///b/", "http://127.0.0.1:9000/a/b"},
        {"https://h.test/", "https://h.test"},
        {"ftp://host.test", ""},
        {"https://", ""},
        {"https://user@host.test", ""},
        {"host test", ""},
        {"httpx://host.test", ""},
        {"https://host.test:80a", ""},
        {"javascript:alert(1)", ""},
    };
    for (const auto& [text, normal] : kCases)
    {
        EXPECT_EQ(dev_center::normalizeServerURL(text), normal) << text;
    }

    dev_center::init();
    dev_center::setCustomServerURL("good.test");
    dev_center::setCustomServerURL("bad address");
    // A refused address leaves the earlier one in place. An empty text is different: it is
    // accepted and clears the address.
    EXPECT_STREQ(dev_center::getCustomServerURL(), "https://good.test");
    EXPECT_TRUE(mLogLines.contains("is no http or https address"));
    dev_center::setCustomServerURL("");
    EXPECT_STREQ(dev_center::getCustomServerURL(), "");
}

TEST_F(DevCenterTest, AccountsMoveToTheFrontOfTheRecentList)
{
    dev_center::init();
    EXPECT_FALSE(dev_center::changeAccount(""));
    EXPECT_FALSE(dev_center::changeAccount(nullptr));
    EXPECT_FALSE(dev_center::isRestartNeeded());
    EXPECT_STREQ(dev_center::getCurrentAccount(), "");

    // The file is replaced while the centre runs and is read by the second init. This works
    // because shutdown does not save; a save there would overwrite these three entries.
    writeSettings("<key>last_accounts</key><array>"
                  "<dict><key>id</key><string>a</string><key>desc</key><string>first</string></dict>"
                  "<dict><key>id</key><string>b</string><key>desc</key><string>second</string></dict>"
                  "<dict><key>id</key><string>c</string><key>desc</key><string>third</string></dict></array>");
    dev_center::shutdown();
    dev_center::init();
    // Choosing the third entry turns a, b, c into c, a, b. The entry is moved and not added again,
    // so the count stays at three and its description is kept.
    ASSERT_TRUE(dev_center::changeAccount("c"));
    ASSERT_EQ(dev_center::getLastAccounts().size(), 3u);
    EXPECT_STREQ(dev_center::getLastAccounts()[0].id.c_str(), "c");
    EXPECT_EQ(dev_center::getLastAccounts()[0].desc, "third");
    EXPECT_STREQ(dev_center::getLastAccounts()[1].id.c_str(), "a");
    EXPECT_STREQ(dev_center::getLastAccounts()[2].id.c_str(), "b");
    EXPECT_STREQ(account::getId(), "c");
    EXPECT_TRUE(dev_center::isRestartNeeded());

    // Ten new ids fill the list exactly: each goes to the front and pushes the oldest out, so a, b
    // and c are gone, n9 is first and n0 last.
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_TRUE(dev_center::changeAccount(("n" + std::to_string(i)).c_str()));
    }
    ASSERT_EQ(dev_center::getLastAccounts().size(), dev_center::kMaxLastAccounts);
    EXPECT_STREQ(dev_center::getLastAccounts().front().id.c_str(), "n9");
    EXPECT_STREQ(dev_center::getLastAccounts().back().id.c_str(), "n0");

    dev_center::createNewAccount();
    EXPECT_EQ(dev_center::getCurrentAccount(), gPlatform.uuid);
    // With no generator installed no new id can be made, and the current account has to stay as it
    // was and not become empty.
    platform::setGenerateUuid(nullptr);
    dev_center::createNewAccount();
    EXPECT_EQ(dev_center::getCurrentAccount(), gPlatform.uuid);
}

TEST_F(DevCenterTest, TheStoreSwitchesAreBothNeededBeforeTheSave)
{
    dev_center::init();
    // The store refuses first, so the interface stays at 2, the value reported when none has been
    // chosen.
    gPlatform.storeAccepts = false;
    EXPECT_FALSE(dev_center::setPurchaseAPI(1, true));
    EXPECT_EQ(dev_center::getPurchaseAPI(), 2);
    EXPECT_FALSE(dev_center::setPurchaseAPI(2, false));
    gPlatform.storeAccepts = true;
    // Now the interface switch succeeds and the test mode fails. The call returns false and saves
    // nothing, yet the interface is already 1: the first step is not undone.
    gPlatform.testModeAccepts = false;
    EXPECT_FALSE(dev_center::setPurchaseAPI(1, true));
    EXPECT_EQ(dev_center::getPurchaseAPI(), 1);  // the interface stays switched
    EXPECT_FALSE(dev_center::getPurchaseIsTest());
    EXPECT_FALSE(file::isExists(file::stDocuments, dev_center::kSettingsFile));
    gPlatform.testModeAccepts = true;
    EXPECT_TRUE(dev_center::setPurchaseAPI(0, true));
    EXPECT_TRUE(dev_center::getPurchaseIsTest());
    EXPECT_TRUE(file::isExists(file::stDocuments, dev_center::kSettingsFile));
}

TEST_F(DevCenterTest, ConnectionTroubleLeavesACustomServerOrTheSpeedLimit)
{
    dev_center::init();
    dev_center::setNetSpeedLimit(4096);
    EXPECT_EQ(dev_center::getNetSpeedLimit(), 4096);
    // Lives on the stack, and the checks come straight after the event, so the handler has to
    // finish with it before fireEvent returns.
    GSProtocol::ConnectionTrouble trouble;
    trouble.url = "https://dev.example.test/x";
    // No custom server is chosen yet, so trouble lifts the speed limit from 4096 to 0, which means
    // no limit.
    event::fireEvent(EVENT_GS_REQUEST_SLOW, &trouble);
    EXPECT_EQ(dev_center::getNetSpeedLimit(), 0);

    dev_center::setCustomServerURL("custom.test");
    dev_center::setServerType(dev_center::stCustom);
    // With a custom server chosen, the same event moves the centre to the development server and
    // applies that address at once.
    event::fireEvent(EVENT_GS_REQUEST_SLOW, &trouble);
    EXPECT_EQ(dev_center::getServerType(), dev_center::stDev);
    EXPECT_EQ(slashed(GSProtocol::getServerURL()), slashed("https://dev.example.test"));
}

TEST_F(DevCenterTest, WithoutTheDeveloperSettingTheCentreRefusesEveryChange)
{
    // The file is written before the setting is switched off and the centre started, because the
    // setting blocks changes made through the centre but not the restore from the file.
    writeSettings("<key>server_type</key><string>qa</string>");
    setDeveloperSetting(false);
    dev_center::init();
    // The restore still acts.
    EXPECT_EQ(dev_center::getServerType(), dev_center::stQA);
    dev_center::setServerType(dev_center::stGD);
    EXPECT_FALSE(dev_center::changeAccount("x"));
    dev_center::setCustomServerURL("evil.test");
    dev_center::setNetSpeedLimit(10);
    EXPECT_FALSE(dev_center::setPurchaseAPI(1, false));
    EXPECT_FALSE(dev_center::show());
    // The values are those from right after the restore, so the refused calls had no partial
    // effect. The setters without a return value show their refusal here and in the log.
    EXPECT_EQ(dev_center::getServerType(), dev_center::stQA);
    EXPECT_STREQ(dev_center::getCurrentAccount(), "");
    EXPECT_STREQ(dev_center::getCustomServerURL(), "");
    EXPECT_EQ(dev_center::getNetSpeedLimit(), 0);
    EXPECT_TRUE(mLogLines.contains("refused without the developer setting"));
}

TEST_F(DevCenterTest, LaunchParametersWarnWhenTheCentreChoseToo)
{
    writeSettings("<key>current_account</key><string>acc-1</string><key>server_type</key><string>dev</string>");
    // Both parameters compete with a choice in the file. The launch parameters win for the account
    // and for the host, and each conflict gets its own box, the account first.
    gPlatform.launch = {{"account_id", "url-acc"}, {"host", mServerUrl}};
    dev_center::init();
    EXPECT_STREQ(account::getId(), "url-acc");
    EXPECT_EQ(GSProtocol::getServerURL(), mServerUrl);
    ASSERT_EQ(gPlatform.boxes.size(), 2u);
    EXPECT_EQ(gPlatform.boxes[0].first, "Attention!");
    EXPECT_EQ(gPlatform.boxes[0].second, "You try to change account from DevCenter and URL param simultaneously!");
    EXPECT_EQ(gPlatform.boxes[1].second, "You try to change host from DevCenter and URL param simultaneously!");
    EXPECT_TRUE(mLogLines.contains("GSProtocol URL changed by url param to"));

    // A host without a scheme is not taken; nothing was chosen, so no box.
    dev_center::shutdown();
    file::remove(file::stDocuments, dev_center::kSettingsFile);
    gPlatform.boxes.clear();
    // An address typed into the centre may lack its scheme, but a launch parameter may not:
    // plain.test is ignored and the fixture's address stays.
    gPlatform.launch = {{"host", "plain.test"}};
    dev_center::init();
    EXPECT_EQ(GSProtocol::getServerURL(), mServerUrl);
    EXPECT_TRUE(gPlatform.boxes.empty());

    // Nor is one that names a scheme but is no web address.
    dev_center::shutdown();
    // The blank and the quote make the address invalid although it starts with http, so it is
    // refused with a log line.
    gPlatform.launch = {{"host", "http://bad host\"/"}};
    dev_center::init();
    EXPECT_EQ(GSProtocol::getServerURL(), mServerUrl);
    EXPECT_TRUE(mLogLines.contains("The launch parameter 'host' is no web address"));
}

TEST_F(DevCenterTest, TheCentreOpensOnlyWithoutAStarBaseRequest)
{
    dev_center::init();
    EXPECT_TRUE(dev_center::show());
    // The request is started but its answer is not waited for, so it is still under way when show
    // is called again and refused.
    ASSERT_TRUE(gameAPI::profile::requestOwnStarBase(gameAPI::profile::btOwn));
    EXPECT_FALSE(dev_center::show());
}

TEST_F(DevCenterTest, TheTextureReportPagesEachListLargestFirstAndEndWhereAMessageBoxIsFull)
{
    // The third field selects the format name in the report: 0 prints as 8888 and 3 as 565. Names
    // starting with _rt_ go to the runtime list, and the sizes are added smallest first so that
    // the report has to sort them.
    std::vector<dev_center::TextureLine> textures;
    for (uint32_t i = 0; i < 1500; ++i)
        textures.push_back({"tex" + std::to_string(i), uint64_t(i) * 1024, 0});
    textures.push_back({"_rt_small", 1024 * 1024, 3});
    textures.push_back({"_rt_big", 3 * 1024 * 1024, 0});
    const dev_center::TextureReport report = dev_center::buildTextureReport(textures);
    // 1500 assets of i KiB (1124250 KiB) and 4 MiB of runtime textures.
    EXPECT_EQ(report.title, "Total Texture Size: 1101 MB");
    // With at most 1024 lines to a page, 1500 assets need two pages or more, and the runtime list
    // adds one.
    ASSERT_GE(report.pages.size(), 3u);
    EXPECT_EQ(report.pages[0].rfind("Asset textures [0..", 0), 0u) << report.pages[0].substr(0, 200);
    EXPECT_NE(report.pages[0].find("]:\nTotal size: 1097 MB\n=============================\n"
                                   "tex1499: 1.46MB, 8888\ntex1498: 1.46MB, 8888"),
              std::string::npos)
        << report.pages[0].substr(0, 200);
    // The asset pages follow each other without a gap: together they list
    // every asset once, largest first, each page less than a message box.
    uint32_t next = 0;
    // The number the next asset line must carry, counting down. It is signed because it ends at
    // -1, after tex0.
    int32_t expected = 1499;
    // The last page is left out because it holds the runtime textures.
    for (size_t p = 0; p + 1 < report.pages.size(); ++p)
    {
        const std::string& page = report.pages[p];
        EXPECT_LT(page.size(), 8192u);
        unsigned from = 0, to = 0;
        ASSERT_EQ(sscanf(page.c_str(), "Asset textures [%u..%u]:", &from, &to), 2) << page.substr(0, 60);
        // The ranges are half open: a page headed [0..n] lists entries 0 to n-1 and the next one
        // starts at n.
        EXPECT_EQ(from, next);
        EXPECT_GT(to, from);
        EXPECT_LE(to - from, 1024u);
        next = to;
        for (size_t at = page.find("\ntex"); at != std::string::npos; at = page.find("\ntex", at + 1))
        {
            // The comparison takes in the line break and the colon, for example the nine
            // characters of a break and tex1499:, so that tex149 cannot pass for tex1499.
            EXPECT_EQ(
                page.compare(at, 4 + std::to_string(expected).size() + 1, "\ntex" + std::to_string(expected) + ":"), 0);
            --expected;
        }
    }
    EXPECT_EQ(next, 1500u);
    EXPECT_EQ(expected, -1);
    EXPECT_EQ(report.pages.back(), "Runtime textures [0..2]:\nTotal size: 4 MB\n=============================\n"
                                   "_rt_big: 3.00MB, 8888\n_rt_small: 1.00MB, 565");
    EXPECT_FALSE(mLogLines.contains("text.length() + entry.size() < 8192"));
    // Only a line too long for a page of its own is cut, with the report.
    const dev_center::TextureReport cut = dev_center::buildTextureReport({{std::string(9000, 'n'), 1, 0}});
    ASSERT_EQ(cut.pages.size(), 1u);
    EXPECT_LT(cut.pages[0].size(), 8192u);
    EXPECT_EQ(cut.pages[0].rfind("Asset textures [0..1]:\n", 0), 0u);
    EXPECT_TRUE(mLogLines.contains("text.length() + entry.size() < 8192"));
}

TEST_F(DevCenterTest, TheReportShowsOneBoxPerPage)
{
    dev_center::init();
    dev_center::showTextureMemoryInfo();
    // Built again from the textures loaded now. The title carries the total size, so this matches
    // the boxes as long as no texture is loaded or freed between the two calls.
    const dev_center::TextureReport report = dev_center::buildTextureReport(dev_center::collectTextures());
    ASSERT_EQ(gPlatform.boxes.size(), report.pages.size());
    for (const auto& box : gPlatform.boxes)
    {
        EXPECT_EQ(box.first, report.title);
    }
}
}  // namespace
