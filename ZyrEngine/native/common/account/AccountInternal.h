#pragma once

// What the account's identity part and its sign-in flows share. Inside the
// account module only.

#include "network/GSProtocol/GSProtocol.h"

#include <cstdint>
#include <string>

namespace plist
{
class Element;
}

namespace account::detail
{
struct ServiceRecord
{
    int32_t state = 0;
    GSProtocol::Handle request = nullptr;  // status or connect request in flight
    plist::Element* signInInfo = nullptr;  // copy of the platform's sign-in result
    plist::Element* statusInfo = nullptr;  // copy of the last status answer
    std::string userName;

    // Drops both copies and the user name.
    void dropInfo();
};

// A valid service number's record.
ServiceRecord& record(int32_t service);
// The queue every account request goes to.
GSProtocol::Queue* queue();
// Sets the account id: every service Disconnected, event 116, saved when asked.
void setId(const char* id, bool save);

// The sign-in flows' side: the answer to a service's request (already
// forgotten by its record), and the module's stop.
void onServiceAnswer(int32_t service, const GSProtocol::Response& response);
void resetSignIn();
}  // namespace account::detail
