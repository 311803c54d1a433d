#pragma once

// The keys of the bundle's info property list under which the build keeps
// the vendors' ids and keys. The secrets among them (the kit's application
// secret, the attribution developer key, the consent-management API key)
// are read from there only and never logged.
namespace qor
{
constexpr const char* kTrovAppIdKey = "QorTrovAppId";
constexpr const char* kTrovAppSecretKey = "QorTrovAppSecret";
constexpr const char* kAttributionDevKeyKey = "QorAttributionDevKey";
constexpr const char* kAppStoreIdKey = "QorAppStoreId";
constexpr const char* kConsentApiKeyKey = "QorConsentApiKey";
constexpr const char* kConsentNoticeIdKey = "QorConsentNoticeId";
constexpr const char* kConsentAnalyticsVendorIdKey = "QorConsentAnalyticsVendorId";
}  // namespace qor
