#include "foundation/NetworkInterfaces.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <mutex>

namespace foundation
{
namespace
{
std::mutex gLock;  // guards the test list: listings may come from any thread
std::optional<std::vector<InterfaceAddress>> gTestList;
bool gTestFail = false;

InterfaceAddress readEntry(const ifaddrs& entry)
{
    InterfaceAddress address;
    address.name = entry.ifa_name ? entry.ifa_name : "";
    if (!entry.ifa_addr)
        return address;
    switch (entry.ifa_addr->sa_family)
    {
    case AF_PACKET:
    {
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry.ifa_addr);
        address.family = InterfaceAddress::fLink;
        address.ethernet = link->sll_hatype == ARPHRD_ETHER;
        const size_t length = link->sll_halen <= sizeof(link->sll_addr) ? link->sll_halen : sizeof(link->sll_addr);
        address.hardwareAddress.assign(link->sll_addr, link->sll_addr + length);
        break;
    }
    case AF_INET:
        address.family = InterfaceAddress::fInet;
        break;
    case AF_INET6:
        address.family = InterfaceAddress::fInet6;
        break;
    default:
        break;
    }
    return address;
}
}  // namespace

bool listInterfaceAddresses(std::vector<InterfaceAddress>& out)
{
    out.clear();
    {
        std::lock_guard<std::mutex> guard(gLock);
        if (gTestFail)
            return false;
        if (gTestList)
        {
            out = *gTestList;
            return true;
        }
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
        out.push_back(readEntry(*entry));
    freeifaddrs(list);
    return true;
}

void setInterfaceAddressesForTesting(std::optional<std::vector<InterfaceAddress>> list, bool fail)
{
    std::lock_guard<std::mutex> guard(gLock);
    gTestList = std::move(list);
    gTestFail = fail;
}
}  // namespace foundation
