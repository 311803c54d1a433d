#include "foundation/Digest.h"
#include "foundation/NetworkInterfaces.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
TEST(NetworkInterfaces, TheSystemListHasTheLoopbackAndATestListReplacesIt)
{
    std::vector<foundation::InterfaceAddress> list;
    ASSERT_TRUE(foundation::listInterfaceAddresses(list));
    bool loopbackLink = false;
    for (const foundation::InterfaceAddress& a : list)
        if (a.name == "lo" && a.family == foundation::InterfaceAddress::fLink)
            loopbackLink = !a.ethernet;  // the loopback's link type is not Ethernet
    EXPECT_TRUE(loopbackLink);

    foundation::InterfaceAddress en0;
    en0.name = "en0";
    en0.family = foundation::InterfaceAddress::fLink;
    en0.ethernet = true;
    en0.hardwareAddress = {1, 2, 3, 4, 5, 6};
    foundation::setInterfaceAddressesForTesting(std::vector<foundation::InterfaceAddress>{en0});
    ASSERT_TRUE(foundation::listInterfaceAddresses(list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].hardwareAddress, en0.hardwareAddress);

    foundation::setInterfaceAddressesForTesting(std::nullopt, true);
    EXPECT_FALSE(foundation::listInterfaceAddresses(list));
    EXPECT_TRUE(list.empty());
    foundation::setInterfaceAddressesForTesting(std::nullopt);
    EXPECT_TRUE(foundation::listInterfaceAddresses(list));
}

TEST(Digest, Sha1OfTheStandardVectors)
{
    auto hex = [](const foundation::Sha1Digest& d) {
        std::string out;
        char two[3];
        for (uint8_t b : d)
        {
            snprintf(two, sizeof(two), "%02x", b);
            out += two;
        }
        return out;
    };
    EXPECT_EQ(hex(foundation::sha1("abc", 3)), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hex(foundation::sha1("", 0)), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}
}  // namespace
