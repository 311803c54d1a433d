/*
 * Hands event names and purchases to the app events functions and keeps no state; event parameters
 * and the purchase's name, transaction id and extra parameters are dropped.
 */
#include "AnalyticsServiceFacebook.h"

#include "services/AppEvents.h"

namespace qor
{
std::unique_ptr<AnalyticsServiceFacebook> AnalyticsServiceFacebook::create()
{
    return std::make_unique<AnalyticsServiceFacebook>();
}

bool AnalyticsServiceFacebook::logEvent(const char* name, const char*)
{
    if (!name)
        return false;
    services::appevents::logEvent(name);
    return true;
}

bool AnalyticsServiceFacebook::logPurchase(const char*, const char* productId, double usdAmount, const char*,
                                           const char*)
{
    // A null product id goes out as empty text.
    services::appevents::logPurchase(usdAmount, "USD", {{"fb_content_id", productId ? productId : ""}});
    return true;
}
}  // namespace qor
