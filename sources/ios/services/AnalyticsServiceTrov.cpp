/*
 * Passes events, the account id, invite requests and opened links to the shared kit, and carries
 * attribution results back to the analytics centre. setup starts the kit and then registers this
 * object as its attribution delegate; the destructor withdraws it. Each attribution callback
 * delivers the attribution id first and the data second, as JSON text that is checked before it is
 * written.
 */
#include "AnalyticsServiceTrov.h"

#include "ServiceSettings.h"
#include "core/Log.h"
#include "foundation/Device.h"
#include "ios/app/ZyrViewController.h"
#include "ios/services/analytics/AnalyticsCenter.h"
#include "services/OutsideQueue.h"

namespace qor
{
namespace
{
// Conversion-data kinds of the analytics centre.
constexpr uint32_t kNonOrganicInstall = 0;
constexpr uint32_t kAppOpen = 1;
constexpr uint32_t kOrganicInstall = 2;
constexpr uint32_t kAttributionId = 3;

// Decodes each sequence rather than only looking at byte patterns, because dump() throws on
// malformed UTF-8 by default. Empty text passes.
bool isUtf8(const std::string& text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t code = 0;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        // The lead byte's high bits tell how many bytes follow, and its low bits start the code
        // point. For 0xC3 0xA9, extra is 1 and code starts at 3; the second byte makes it (3 << 6)
        // | 0x29 = 0xE9.
        if ((c & 0xE0) == 0xC0)
            extra = 1, code = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            extra = 2, code = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            extra = 3, code = c & 0x07;
        else
            return false;
        // i + extra is the index of the sequence's last byte, so a lone 0xC3 at the end of the
        // text is refused before text[i + k] is read.
        if (i + extra >= n)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (d & 0x3F);
        }
        // Indexed by extra: the smallest code point that needs that many following bytes. 0xC0
        // 0x80 decodes to 0, below 0x80, and is refused as overlong. Surrogates and values above
        // 0x10FFFF are refused too.
        static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Walks the whole tree, object keys included, and stops at the first part that cannot be written.
// Numbers, booleans and null fall through to true.
bool writable(const nlohmann::json& value)
{
    if (value.is_string())
        return isUtf8(value.get_ref<const std::string&>());
    if (value.is_binary() || value.is_discarded())
        return false;
    if (value.is_object())
    {
        for (auto it = value.begin(); it != value.end(); ++it)
            if (!isUtf8(it.key()) || !writable(it.value()))
                return false;
        return true;
    }
    if (value.is_array())
    {
        for (const nlohmann::json& element : value)
            if (!writable(element))
                return false;
    }
    return true;
}

void deliver(uint32_t kind, const std::string& text)
{
    // Without a centre the data is dropped; it is not kept for later.
    if (zyr_ios::AnalyticsCenter* centre = zyr_ios::AnalyticsCenter::get())
        centre->onConversionData(kind, text);
}
}  // namespace

std::unique_ptr<AnalyticsServiceTrov> AnalyticsServiceTrov::create()
{
    return std::make_unique<AnalyticsServiceTrov>();
}

AnalyticsServiceTrov::~AnalyticsServiceTrov()
{
    services::trov::Kit& kit = services::trov::Kit::shared();
    // Clears the delegate only if it is still this object, so a service registered later keeps its
    // place.
    if (kit.attributionDelegate() == this)
        kit.setAttributionDelegate(nullptr);
}

void AnalyticsServiceTrov::setup(uikit::Application*, const zyr_ios::LaunchOptions& options)
{
    services::trov::Kit& kit = services::trov::Kit::shared();
    kit.applicationDidFinishLaunching({{"dataFolder", options.dataFolder}});
    const foundation::Bundle& bundle = foundation::mainBundle();
    services::trov::ServiceParams params;
    params.appId = bundle.infoString(kTrovAppIdKey, "");
    params.appSecret = bundle.infoString(kTrovAppSecretKey, "");
    params.paymentValidation = false;
    params.autoPaymentTracking = true;
    params.debugLogging = true;
    services::trov::AttributionParams attribution;
    attribution.devKey = bundle.infoString(kAttributionDevKeyKey, "");
    attribution.appStoreId = bundle.infoString(kAppStoreIdKey, "");
    attribution.debugLogging = true;
    kit.start(params, {attribution});
    kit.setAttributionDelegate(this);
}

bool AnalyticsServiceTrov::logEvent(const char* name, const char*)
{
    if (!name)
        return false;
    services::trov::Kit::shared().trackCustomEvent(name);
    return true;
}

bool AnalyticsServiceTrov::setCustomParam(const char* name, const char* value)
{
    if (!name || !value)
        return false;
    // Other names are accepted without being sent.
    if (std::string(name) == "zyr_account_id")
        services::trov::Kit::shared().setUserId(value);
    return true;
}

bool AnalyticsServiceTrov::generateInviteLink(const std::map<std::string, std::string>& params,
                                              zyr_ios::InviteLinkHandler handler)
{
    // The true returned below means that the request was made, not that a link came; the outcome
    // reaches the caller through handler alone.
    services::trov::Kit::shared().generateInviteLink(
        params, [handler = std::move(handler)](const std::string& link, const std::string& error) {
            // On the module's own thread.
            ZYR_LOG_INFO("Received AppsFlyer invite link - %s,  error - %s\n", link.empty() ? "(null)" : link.c_str(),
                         error.empty() ? "(null)" : error.c_str());
            // link is a reference owned by the caller of this callback, so the task takes its own
            // copy. Success is judged by a non-empty link; the error text is only logged.
            services::postToMain([handler, link] {
                if (handler)
                    handler(!link.empty(), link);
            });
        });
    return true;
}

bool AnalyticsServiceTrov::onContinueUserActivity(uikit::Application*, const zyr_ios::UserActivity& activity,
                                                  std::function<void()>)
{
    return services::trov::Kit::shared().applicationContinueUserActivity(activity.activityType, activity.webpageURL);
}

bool AnalyticsServiceTrov::onOpenURL(uikit::Application*, const std::string& url, const zyr_ios::URLOptions&)
{
    return services::trov::Kit::shared().applicationOpenURL(url);
}

std::string AnalyticsServiceTrov::conversionText(const nlohmann::json& data)
{
    // Checked first so that bad text gives an empty string instead of an exception from dump().
    if (!writable(data))
        return std::string();
    return data.dump(2);
}

void AnalyticsServiceTrov::onConversionDataSuccess(const nlohmann::json& data)
{
    deliver(kAttributionId, services::trov::Kit::shared().attributionIdentifier());
    // The order of the tests matters: operator[] on a const object needs an existing key, and
    // get_ref throws on a value of another type. Missing or odd data therefore counts as
    // non-organic.
    const bool organic = data.is_object() && data.contains("af_status") && data["af_status"].is_string() &&
                         data["af_status"].get_ref<const std::string&>() == "Organic";
    deliver(organic ? kOrganicInstall : kNonOrganicInstall, conversionText(data));
}

void AnalyticsServiceTrov::onAppOpenAttribution(const nlohmann::json& data)
{
    deliver(kAttributionId, services::trov::Kit::shared().attributionIdentifier());
    deliver(kAppOpen, conversionText(data));
}
}  // namespace qor
