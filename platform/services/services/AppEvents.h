#pragma once

#include <map>
#include <string>
#include <vector>

// The social network's app-events client: events by name, purchases and
// the activation. Calls are recorded; nothing leaves the process. Main
// thread only.
namespace services::appevents
{
struct Purchase
{
    double amount;
    std::string currency;
    std::map<std::string, std::string> params;
};

void logEvent(const std::string& name);
void logPurchase(double amount, const std::string& currency, const std::map<std::string, std::string>& params);
void activateApp();

const std::vector<std::string>& events();
const std::vector<Purchase>& purchases();
int activations();
void reset();
}  // namespace services::appevents
