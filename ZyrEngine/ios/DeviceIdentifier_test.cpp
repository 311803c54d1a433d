#include "ios/DeviceIdentifier.h"

#include "foundation/NetworkInterfaces.h"
#include "ios/UserDefaults.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace
{
using foundation::InterfaceAddress;

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string textOf(const std::optional<std::vector<uint8_t>>& data)
{
    return data ? std::string(data->begin(), data->end()) : std::string("<null>");
}

class DeviceIdTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zyr_device_id_XXXXXX";
        mFolder = mkdtemp(pattern);
        mFile = mFolder + "/user_defaults.txt";
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    // A launch: the defaults as a new run reads them.
    std::string launch(zyr_test::LogCapture& log)
    {
        log.clear();
        zyr_ios::UserDefaults defaults(mFile);
        defaults.load();
        return zyr_ios::getDeviceId(defaults);
    }

    std::string mFolder;
    std::string mFile;
};

TEST_F(DeviceIdTest, TheFirstStartStoresARecordThatTheNextStartsRead)
{
    zyr_test::LogCapture log;
    const std::string id = launch(log);
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << id;
    EXPECT_EQ(log.count("No device ID found, generate new...!!!\n"), 1);

    // The stored value: 64 bytes, the text and zeros.
    zyr_ios::UserDefaults defaults(mFile);
    defaults.load();
    const std::optional<std::vector<uint8_t>> record =
        zyr_ios::base64DataFromString(defaults.get("zyr_device_udid_new"));
    ASSERT_TRUE(record);
    ASSERT_EQ(record->size(), 64u);
    EXPECT_EQ(std::string(record->begin(), record->begin() + 36), id);
    EXPECT_EQ(std::vector<uint8_t>(record->begin() + 36, record->end()), std::vector<uint8_t>(28, 0));

    for (int run = 0; run < 2; ++run)
    {
        EXPECT_EQ(launch(log), id);
        EXPECT_FALSE(log.contains("No device ID found"));
    }
}

TEST_F(DeviceIdTest, AStoredRecordIsReadUpToItsZeroAndADamagedOneGivesNothing)
{
    zyr_test::LogCapture log;
    {
        zyr_ios::UserDefaults defaults(mFile);
        std::vector<uint8_t> record = bytesOf("short-id");
        record.resize(64, 0);
        record[20] = 'x';  // past the zero: not part of the text
        defaults.set("zyr_device_udid_new", zyr_ios::base64StringFromData(record, 0));
        ASSERT_TRUE(defaults.save());
    }
    EXPECT_EQ(launch(log), "short-id");
    {
        zyr_ios::UserDefaults defaults(mFile);
        defaults.set("zyr_device_udid_new", zyr_ios::base64StringFromData({'a', 0xC3, 0xA9, 0}, 4));
        ASSERT_TRUE(defaults.save());
    }
    EXPECT_EQ(launch(log), "");
    EXPECT_TRUE(log.contains("is not ASCII text"));
    EXPECT_FALSE(log.contains("No device ID found"));
}

class MacUdidTest : public testing::Test
{
protected:
    void TearDown() override { foundation::setInterfaceAddressesForTesting(std::nullopt); }

    static InterfaceAddress link(const std::string& name, bool ethernet, std::vector<uint8_t> address)
    {
        InterfaceAddress a;
        a.name = name;
        a.family = InterfaceAddress::fLink;
        a.ethernet = ethernet;
        a.hardwareAddress = std::move(address);
        return a;
    }
};

TEST_F(MacUdidTest, BothFormsOfTheEn0Address)
{
    const std::vector<uint8_t> mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    InterfaceAddress inet;
    inet.name = "en0";
    inet.family = InterfaceAddress::fInet;
    struct Case
    {
        const char* name;
        std::vector<InterfaceAddress> list;
        const char* plain;   // MD5 of "ios" and the address
        const char* hashed;  // SHA-1 of the address alone
    };
    const Case cases[] = {
        {"en0 Ethernet",
         {link("lo", false, {}), inet, link("en0", true, mac)},
         "09f6fde9c4727810bcadda36260a356e",
         "7EEA0B498F9CC0F7FC6B3EFF0AAB3FA973A5E491"},
        {"the last en0 counts",
         {link("en0", true, {1, 2, 3, 4, 5, 6}), link("en0", true, mac)},
         "09f6fde9c4727810bcadda36260a356e",
         "7EEA0B498F9CC0F7FC6B3EFF0AAB3FA973A5E491"},
        {"no en0: the prefix alone",
         {link("eth0", true, mac), inet, link("en0", false, mac)},
         "9e304d4e8df1b74cfa009913198428ab",
         "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"a long address is cut at 31 characters",
         {link("en0", true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19})},
         "6abe280eb71df96373d7abd746f4d434",
         nullptr},
    };
    for (const Case& c : cases)
    {
        foundation::setInterfaceAddressesForTesting(c.list);
        EXPECT_EQ(zyr_ios::MacUdid::getMacUDID(false), c.plain) << c.name;
        EXPECT_EQ(zyr_ios::MacUdid::getMacUDID(), c.plain) << c.name;
        if (c.hashed)
        {
            EXPECT_EQ(zyr_ios::MacUdid::getMacUDID(true), c.hashed) << c.name;
        }
    }
    foundation::setInterfaceAddressesForTesting(std::nullopt, true);
    EXPECT_EQ(zyr_ios::MacUdid::getMacUDID(false), "");
    EXPECT_EQ(zyr_ios::MacUdid::getMacUDID(true), "");
    EXPECT_EQ(zyr_ios::MacUdid::sha1("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(Base64Support, EncodingFollowsTheStandardWithPadding)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors)
    {
        EXPECT_EQ(zyr_ios::base64StringFromData(bytesOf(plain), 1), encoded) << plain;
        if (*plain)
        {
            EXPECT_EQ(textOf(zyr_ios::base64DataFromString(encoded)), plain) << encoded;
        }
    }
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[size_t(i)] = uint8_t(i);
    const std::string text = zyr_ios::base64StringFromData(all, 0);
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(zyr_ios::base64DataFromString(text), all);
}

TEST(Base64Support, DecodingSkipsWhatIsNotInTheAlphabet)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Zm9v\nYmFy", "foobar"},
        {" Zm 9v\r\nYm\tFy ", "foobar"},
        {"Zm9vYmE", "fooba"},                         // a rest of 3 symbols: 2 bytes
        {"Zm9vYg", "foob"},                           // a rest of 2: 1 byte
        {"Zm9vY", "foo"},                             // a single symbol left over is dropped
        {"Zm=9v", "foo"},                             // padding inside is skipped too
        {std::string("\xDA\xED\xB9\xF6", 4), "foo"},  // "Zm9v" with the high bit set
    };
    for (const auto& [text, plain] : cases)
        EXPECT_EQ(textOf(zyr_ios::base64DataFromString(text)), plain) << text;
    for (const char* nothing : {"", "====", " \n", "Z", "!!@@"})
        EXPECT_EQ(zyr_ios::base64DataFromString(nothing), std::nullopt) << nothing;
}
}  // namespace
