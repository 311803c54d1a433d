/*
 * Configures the shared Firebase kit from the bundle and, where consent is required, derives the
 * kit's storage consent from the enabled vendors. fireBaseInited is set only on the paths that
 * leave a configured kit, and the adapters rely on it.
 */
#include "FirebaseServiceBase.h"

#include "ServiceSettings.h"
#include "core/Log.h"
#include "foundation/Device.h"
#include "ios/services/analytics/AnalyticsCenter.h"
#include "services/FirebaseKit.h"

namespace qor
{
void FirebaseServiceBase::setupFirebase()
{
    services::firebase::Kit& kit = services::firebase::Kit::shared();
    // The kit is shared, so an app may already be configured; its user property and consent are
    // then left as they are.
    if (kit.hasDefaultApp())
    {
        fireBaseInited = true;
        return;
    }
    const foundation::Bundle& bundle = foundation::mainBundle();
    if (!kit.configure(bundle.resourcePath))
    {
        ZYR_LOG_WARNING("The bundle has no '%s': Firebase analytics is disabled\n",
                        services::firebase::kConfigurationResource);
        return;
    }
    kit.setUserProperty("uuid", foundation::makeUUIDString());
    zyr_ios::AnalyticsCenter* centre = zyr_ios::AnalyticsCenter::get();
    if (centre && centre->getConsentFlagValue(zyr_ios::IsConsentRequired))
    {
        const std::set<std::string> vendors = centre->getConsentEnabledVendorsIds();
        const std::string analyticsVendor = bundle.infoString(kConsentAnalyticsVendorIdKey, "");
        // With "google" as the only enabled vendor and another id for analytics, analytics is
        // denied and the three ad settings are granted.
        const char* analytics = vendors.count(analyticsVendor) ? "granted" : "denied";
        const char* ads = vendors.count("google") ? "granted" : "denied";
        kit.setConsent({{"analytics_storage", analytics},
                        {"ad_storage", ads},
                        {"ad_user_data", ads},
                        {"ad_personalization", ads}});
    }
    fireBaseInited = true;
}
}  // namespace qor
