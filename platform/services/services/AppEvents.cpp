#include "services/AppEvents.h"

namespace services::appevents
{
namespace
{
std::vector<std::string> gEvents;
std::vector<Purchase> gPurchases;
int gActivations = 0;
}  // namespace

void logEvent(const std::string& name)
{
    gEvents.push_back(name);
}

void logPurchase(double amount, const std::string& currency, const std::map<std::string, std::string>& params)
{
    gPurchases.push_back({amount, currency, params});
}

void activateApp()
{
    ++gActivations;
}

const std::vector<std::string>& events()
{
    return gEvents;
}

const std::vector<Purchase>& purchases()
{
    return gPurchases;
}

int activations()
{
    return gActivations;
}

void reset()
{
    gEvents.clear();
    gPurchases.clear();
    gActivations = 0;
}
}  // namespace services::appevents
