#include "foundation/Reachability.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using foundation::MachineNetwork;
using foundation::NetworkInterface;
using foundation::Reachability;

TEST(RouteTableTest, DefaultRoutesThatAreUpAndDoNotRejectNameTheirInterfaces)
{
    const std::string ipv4 =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"   // a subnet, not a default
        "wlan0\t00000000\t0101A8C0\t0002\t0\t0\t600\t00000000\t0\t0\t0\n"  // not up
        "tun0\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n"     // rejecting
        "wwan0\t00000000\t0101A8C0\t0003\t0\t0\t700\t00000000\t0\t0\t0\n"
        "eth0\t00000000\t0102A8C0\t0003\t0\t0\t200\t00000000\t0\t0\t0\n"   // the same interface again
        "eth1\t0000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"    // a short destination
        "et/h2\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"  // not an interface name
        "eth3 00000000 0102A8C0 zz03 0 0 100 00000000\n"
        "truncated\t00000000\n";
    EXPECT_EQ(foundation::defaultRoutesIpv4(ipv4), (std::vector<std::string>{"eth0", "wwan0"}));

    const std::string zero(32, '0');
    const std::string ipv6 =
        "fe800000000000000000000000000000 40 " + zero + " 00 " + zero + " 00000100 00000001 00000000 00000001 wlan0\n" +
        zero + " 00 " + zero + " 00 fe800000000000000000000000000001 00000400 00000003 00000000 00450003 wlan0\n" +
        zero + " 00 " + zero + " 00 " + zero + " ffffffff 00000001 00000000 00200200 lo\n" +  // unreachable
        zero + " 00 " + zero + " 00 " + zero + " 00000400 00000003 00000000 00450003\n";      // no interface
    EXPECT_EQ(foundation::defaultRoutesIpv6(ipv6), (std::vector<std::string>{"wlan0"}));
    EXPECT_TRUE(foundation::defaultRoutesIpv4("").empty());
}

NetworkInterface loopback(bool up = true)
{
    return {"lo", up, up, true, true, false};
}
NetworkInterface link(const char* name, bool up = true, bool running = true, bool address = true, bool wireless = false)
{
    return {name, up, running, false, address, wireless};
}

TEST(ReachabilityStatusTest, TheLoopbackNeedsOnlyItsInterfaceAndOtherHostsADefaultRouteOnALiveLink)
{
    struct Case
    {
        const char* name;
        MachineNetwork machine;
        bool loopbackHost;
        int32_t status;
    };
    const Case cases[] = {
        {"loopback only, loopback host", {{loopback()}, {}}, true, Reachability::kReachableViaWiFi},
        {"loopback down", {{loopback(false), link("eth0")}, {"eth0"}}, true, Reachability::kNotReachable},
        {"loopback only, outside host", {{loopback()}, {}}, false, Reachability::kNotReachable},
        {"wired default route", {{loopback(), link("eth0")}, {"eth0"}}, false, Reachability::kReachableViaWiFi},
        {"mobile broadband", {{loopback(), link("wwan0")}, {"wwan0"}}, false, Reachability::kReachableViaWWAN},
        {"Wi-Fi before mobile",
         {{link("wwan0"), link("wlan0", true, true, true, true)}, {"wwan0", "wlan0"}},
         false,
         Reachability::kReachableViaWiFi},
        {"link down", {{link("eth0", false, false)}, {"eth0"}}, false, Reachability::kNotReachable},
        {"no carrier", {{link("eth0", true, false)}, {"eth0"}}, false, Reachability::kNotReachable},
        {"no address", {{link("eth0", true, true, false)}, {"eth0"}}, false, Reachability::kNotReachable},
        {"no default route", {{link("eth0")}, {}}, false, Reachability::kNotReachable},
        {"route by an unknown link", {{link("eth0")}, {"eth9"}}, false, Reachability::kNotReachable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Reachability::statusOf(c.machine, c.loopbackHost), c.status) << c.name;
}

TEST(ReachabilityStatusTest, HostsOfAddressesAndWhichAreLoopback)
{
    EXPECT_EQ(foundation::hostOfUrl("http://127.0.0.1:8080/api"), "127.0.0.1");
    EXPECT_EQ(foundation::hostOfUrl("https://user:pw@Game.Example.org/x?y"), "Game.Example.org");
    EXPECT_EQ(foundation::hostOfUrl("https://[::1]:8443/"), "::1");
    EXPECT_EQ(foundation::hostOfUrl("localhost:99"), "localhost");
    EXPECT_EQ(foundation::hostOfUrl("https://[::1"), "");
    EXPECT_EQ(foundation::hostOfUrl(""), "");
    for (const char* host : {"127.0.0.1", "127.255.3.4", "localhost", "LocalHost", "::1"})
        EXPECT_TRUE(foundation::isLoopbackHost(host)) << host;
    for (const char* host : {"", "128.0.0.1", "10.0.0.1", "::2", "localhost.example", "127.0.0", "example.org"})
        EXPECT_FALSE(foundation::isLoopbackHost(host)) << host;
}

TEST(ReachabilityStatusTest, TheMachineListsItsLoopbackUp)
{
    const MachineNetwork machine = foundation::readMachineNetwork();
    EXPECT_EQ(Reachability::statusOf(machine, true), Reachability::kReachableViaWiFi);
}

class ReachabilityMonitorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        monitor().reset();
        monitor().setHostQuery([this] { return mHost; });
        monitor().setMachineForTesting(MachineNetwork{{loopback(), link("eth0")}, {"eth0"}});
        monitor().addObserver([this](int32_t status) { mHeard.push_back(status); });
    }
    void TearDown() override { monitor().reset(); }
    static Reachability& monitor() { return Reachability::internet(); }

    std::string mHost = "game.example.org";
    std::vector<int32_t> mHeard;
};

TEST_F(ReachabilityMonitorTest, AWatchingMonitorFindsTheMachinesChangesAtItsNextPoll)
{
    EXPECT_EQ(monitor().currentStatus(), Reachability::kReachableViaWiFi);  // not watching: looks now
    monitor().startNotifier();
    ASSERT_TRUE(monitor().isNotifying());
    monitor().setMachineForTesting(MachineNetwork{{loopback(), link("eth0", false, false)}, {"eth0"}});
    EXPECT_EQ(monitor().currentStatus(), Reachability::kReachableViaWiFi);  // the last poll's answer
    monitor().poll();
    EXPECT_EQ(monitor().currentStatus(), Reachability::kNotReachable);
    monitor().poll();  // no change, no news
    monitor().setMachineForTesting(MachineNetwork{{loopback(), link("wwan0")}, {"wwan0"}});
    monitor().poll();
    EXPECT_EQ(mHeard, (std::vector<int32_t>{Reachability::kNotReachable, Reachability::kReachableViaWWAN}));
    // The host counts too: the loopback server is reachable with every link down.
    monitor().setMachineForTesting(MachineNetwork{{loopback()}, {}});
    mHost = "127.0.0.1";
    monitor().poll();
    EXPECT_EQ(monitor().currentStatus(), Reachability::kReachableViaWiFi);
    monitor().stopNotifier();
    EXPECT_FALSE(monitor().isNotifying());
    mHost = "game.example.org";
    EXPECT_EQ(monitor().currentStatus(), Reachability::kNotReachable);
}

TEST_F(ReachabilityMonitorTest, AForcedStatusAnswersAtOnceUntilLifted)
{
    monitor().startNotifier();
    monitor().forceStatus(Reachability::kNotReachable);
    EXPECT_EQ(monitor().currentStatus(), Reachability::kNotReachable);
    EXPECT_EQ(monitor().forcedStatus(), Reachability::kNotReachable);
    // The machine's changes do not show through.
    monitor().setMachineForTesting(MachineNetwork{{loopback(), link("wwan0")}, {"wwan0"}});
    monitor().poll();
    EXPECT_EQ(monitor().currentStatus(), Reachability::kNotReachable);
    monitor().forceStatus(Reachability::kNotReachable);  // the same again: no news
    monitor().forceStatus(std::nullopt);
    EXPECT_EQ(monitor().currentStatus(), Reachability::kReachableViaWWAN);
    EXPECT_EQ(mHeard, (std::vector<int32_t>{Reachability::kNotReachable, Reachability::kReachableViaWWAN}));
}

TEST_F(ReachabilityMonitorTest, WhenTheHostAloneDecidesTheMachineIsNeverAsked)
{
    monitor().setMachineForTesting(MachineNetwork{});  // no interface at all
    monitor().setHostAloneDecides(true);
    mHost = "127.0.0.1";
    EXPECT_EQ(monitor().currentStatus(), Reachability::kReachableViaWiFi);
    mHost = "game.example.org";
    EXPECT_EQ(monitor().currentStatus(), Reachability::kNotReachable);
    mHost = "127.0.0.1";
    monitor().startNotifier();
    monitor().forceStatus(Reachability::kReachableViaWWAN);
    monitor().forceStatus(std::nullopt);
    EXPECT_EQ(monitor().currentStatus(), Reachability::kReachableViaWiFi);
    EXPECT_EQ(mHeard, (std::vector<int32_t>{Reachability::kReachableViaWWAN, Reachability::kReachableViaWiFi}));
}
}  // namespace
