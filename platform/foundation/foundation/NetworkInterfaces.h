#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The system's network interfaces and their addresses, as the interface
// listing of the platform gives them (one entry per address).
namespace foundation
{
struct InterfaceAddress
{
    enum Family
    {
        fLink,   // a link-level (hardware) address
        fInet,   // IPv4
        fInet6,  // IPv6
        fOther,
    };

    std::string name;  // "en0", "lo", ...
    Family family = fOther;
    bool ethernet = false;                 // a link-level address of type Ethernet
    std::vector<uint8_t> hardwareAddress;  // link-level addresses only
};

// Every address of every interface (getifaddrs; Linux's packet addresses are
// the link-level ones). False when the system cannot list them.
bool listInterfaceAddresses(std::vector<InterfaceAddress>& out);

// For tests: a list answered in place of the system's, or, with `fail`, a
// listing that fails. Both cleared: the system's list again.
void setInterfaceAddressesForTesting(std::optional<std::vector<InterfaceAddress>> list, bool fail = false);
}  // namespace foundation
