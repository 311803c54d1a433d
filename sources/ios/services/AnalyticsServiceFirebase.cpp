/*
 * Turns flat "key|value" text into JSON parameters for the Firebase kit. Logging and custom
 * parameters are refused while fireBaseInited is false, so setup comes first. A purchase is
 * written as the same flat text and goes through logEvent, which applies the null name and
 * readiness checks for it.
 */
#include "AnalyticsServiceFirebase.h"

#include "services/FirebaseKit.h"

#include <cstdio>
#include <cstdlib>

namespace qor
{
std::unique_ptr<AnalyticsServiceFirebase> AnalyticsServiceFirebase::create()
{
    return std::make_unique<AnalyticsServiceFirebase>();
}

void AnalyticsServiceFirebase::setup(uikit::Application*, const zyr_ios::LaunchOptions&)
{
    setupFirebase();
}

bool AnalyticsServiceFirebase::logEvent(const char* name, const char* params)
{
    if (!name)
        return false;
    if (!fireBaseInited)
        return false;
    nlohmann::json parameters = nlohmann::json::object();
    nlohmann::json items = nlohmann::json::array();
    for (const auto& [key, value] : zyr_ios::splitParams(params))
    {
        // A repeated item key adds another entry to the array, while a repeated ordinary key
        // overwrites its earlier value.
        if (key == "item_id_for_items_array")
            items.push_back({{"item_id", value}});
        else
            parameters[key] = value;
    }
    if (!items.empty())
        parameters["items"] = std::move(items);
    services::firebase::Kit::shared().logEvent(name, parameters);
    return true;
}

bool AnalyticsServiceFirebase::logPurchase(const char* name, const char* productId, double usdAmount,
                                           const char* transactionId, const char* additionalParams)
{
    char amount[64];
    // Fifteen significant digits keep 4.99 as "4.99" rather than showing its binary rounding.
    snprintf(amount, sizeof amount, "%.15g", usdAmount);
    // Product "gem", 4.99 and transaction "t1" give
    // "product_id|gem|usd_amount|4.99|transaction_id|t1".
    std::string params = std::string("product_id|") + (productId ? productId : "") + "|usd_amount|" + amount +
                         "|transaction_id|" + (transactionId ? transactionId : "");
    if (additionalParams && additionalParams[0] != '\0')
        params += std::string("|") + additionalParams;
    return logEvent(name, params.c_str());
}

bool AnalyticsServiceFirebase::setCustomParam(const char* name, const char* value)
{
    if (!fireBaseInited || !name || !value)
        return false;
    services::firebase::Kit& kit = services::firebase::Kit::shared();
    const std::string key(name);
    if (key == "zyr_session_timeout_ms")
    {
        // Milliseconds to seconds: "1800000" becomes 1800.
        kit.setSessionTimeoutInterval(double(std::strtoll(value, nullptr, 10)) * 0.001);
        return true;
    }
    if (key == "zyr_account_id")
        kit.setUserId(value);
    kit.setUserProperty(key, value);
    return true;
}
}  // namespace qor
