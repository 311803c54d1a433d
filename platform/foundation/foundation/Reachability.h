#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Whether the game server's host can be reached, and how, as the system's
// reachability monitor answers it: from the machine's own network state
// (the interfaces that are up and the default routes), watched for changes
// through a routing socket that the run loop polls.
namespace foundation
{
// One network interface as the machine lists it.
struct NetworkInterface
{
    std::string name;      // "lo", "eth0", "wlan0", ...
    bool up = false;       // administratively up
    bool running = false;  // has a carrier
    bool loopback = false;
    bool hasAddress = false;  // holds an IPv4 or IPv6 address
    bool wireless = false;
};

// What the machine says of its network.
struct MachineNetwork
{
    std::vector<NetworkInterface> interfaces;
    std::vector<std::string> defaultRouteInterfaces;  // those a default route leaves by, IPv4 or IPv6
};

// The interfaces that the default routes of a kernel route table leave by:
// the IPv4 table (/proc/net/route) and the IPv6 one (/proc/net/ipv6_route).
// Only routes that are up and not rejecting count; lines that do not read
// as a route are passed over.
std::vector<std::string> defaultRoutesIpv4(const std::string& table);
std::vector<std::string> defaultRoutesIpv6(const std::string& table);
// The machine's interfaces (getifaddrs) and default routes, now.
MachineNetwork readMachineNetwork();

// The host part of an address such as "https://127.0.0.1:8443/api"
// (brackets of an IPv6 literal removed); "" when there is none.
std::string hostOfUrl(const std::string& url);
// "localhost", 127.0.0.0/8 and ::1.
bool isLoopbackHost(const std::string& host);

class Reachability
{
public:
    enum : int32_t
    {
        kNotReachable = 0,
        kReachableViaWiFi = 1,
        kReachableViaWWAN = 2,
    };
    using Observer = std::function<void(int32_t status)>;

    // The monitor of the internet connection.
    static Reachability& internet();

    // A loopback host is reachable while the loopback interface is up;
    // another needs an interface that is up, running and addressed, with a
    // default route leaving by it: cellular for a mobile broadband link,
    // else Wi-Fi (the platform's name for a local network).
    static int32_t statusOf(const MachineNetwork& machine, bool loopbackHost);

    // The host whose reachability counts, asked at each look (the game
    // server's); without one, any host but the loopback.
    void setHostQuery(std::function<std::string()> query);

    // Watching: a routing socket hears of changes to links, addresses and
    // routes; poll() reads it. Without the socket every poll looks again.
    void startNotifier();
    void stopNotifier();
    bool isNotifying() const;
    // For the run loop: after a change of the machine's network (or of the
    // forced status or the host) the status is looked at again, and a new
    // one is reported to the observers. Main thread.
    void poll();

    // 0 not reachable, 1 through Wi-Fi, 2 through the cellular network (or
    // the forced status, whatever its value). While not watching, every
    // call looks at the machine; while watching, the last poll's answer.
    int32_t currentStatus();

    // A forced status answers in place of the machine until it is lifted
    // (none); a change is reported to the observers at once.
    void forceStatus(std::optional<int32_t> status);
    std::optional<int32_t> forcedStatus() const;
    // Tests set the status: it is forced.
    void setStatus(int32_t status) { forceStatus(status); }
    // A scripted run never asks the machine, so that two machines agree: a
    // loopback host is reachable through Wi-Fi, any other is not.
    void setHostAloneDecides(bool hostAlone);

    // Observers hear each new status, on the thread that found it (the main
    // thread's poll, or whoever forced it). The answer removes it.
    uint64_t addObserver(Observer observer);
    void removeObserver(uint64_t id);

    // For tests: a machine answered in place of the real one; none: the real one.
    void setMachineForTesting(std::optional<MachineNetwork> machine);
    // Back to a fresh monitor: nothing forced, no watch, no observers.
    void reset();

    // How many monitors the platform has handed out; tests read it.
    static uint32_t createdCount();
    static void noteCreated();

private:
    int32_t look(const std::string& host);  // mLock held
    std::string host() const;
    void report(int32_t status);

    mutable std::mutex mLock;  // a vendor's thread may ask while the main thread polls
    std::function<std::string()> mHostQuery;
    std::optional<int32_t> mForced;
    bool mHostAlone = false;
    std::optional<MachineNetwork> mTestMachine;
    int mSocket = -1;  // the routing socket while watching
    bool mNotifying = false;
    int32_t mStatus = kNotReachable;  // the last status looked at
    bool mLooked = false;
    std::map<uint64_t, Observer> mObservers;
    uint64_t mNextObserver = 1;
};
}  // namespace foundation
