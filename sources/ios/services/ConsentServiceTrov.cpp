/*
 * Runs the launch consent chain: init publishes the service and keeps the completion, then the
 * agreement, the tracking request and the consent platform follow, each begun from the answer
 * before it. Callbacks look the service up through gCurrent instead of capturing it, so a late
 * answer finds null once it is destroyed. The chain can end by consent status, readiness, an error
 * or lack of internet; these routes meet in onInitializationComplete, which lets the completion
 * run once.
 */
#include "ConsentServiceTrov.h"

#include "ServiceSettings.h"
#include "core/Log.h"
#include "foundation/Device.h"
#include "ios/app/ZyrViewController.h"
#include "services/OutsideQueue.h"
#include "services/TrackingAuthorization.h"
#include "services/TrovKit.h"
#include "uikit/Application.h"

#include <mutex>

namespace qor
{
namespace
{
// Set by init, not by the constructor, so a service that was never started is not found here.
std::atomic<ConsentServiceTrov*> gCurrent{nullptr};
// Held while an outside thread's handler works on the service, and by the
// service's destructor while it leaves: a handler runs on a whole service or
// finds none. Recursive: a platform may report on the thread that set it up.
std::recursive_mutex gLifeLock;

// The handler runs with the lock held, which makes the destructor wait for it. The reference it
// gets must not be kept after it returns.
template <class F>
void withCurrent(F&& handler)
{
    std::lock_guard<std::recursive_mutex> lock(gLifeLock);
    if (ConsentServiceTrov* service = ConsentServiceTrov::current())
        handler(*service);
}

// How long the chain waits without internet before it completes.
constexpr double kNoInternetDelaySeconds = 0.2;
}  // namespace

void ConsentServiceTrovDelegate::didReceiveConsentStatus()
{
    services::consent::Platform& platform = services::consent::Platform::shared();
    ZYR_LOG_INFO("Trov Didomi consent status received: acceptedAds = %d, acceptedPersonalizedAds = %d\n",
                 int(platform.hasAcceptedAdvertising()), int(platform.hasAcceptedPersonalizedAdvertising()));
    // Acceptance and refusal both end the chain; the answers above are only logged. Readiness is
    // set before completion, so the completion already sees it.
    withCurrent([](ConsentServiceTrov& service) {
        service.setDidomiReady();
        service.onInitializationComplete();
    });
}

std::unique_ptr<ConsentServiceTrov> ConsentServiceTrov::create(const std::string& gdprHTMLPath, bool gdprOnlyEU)
{
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<ConsentServiceTrov>(new ConsentServiceTrov(gdprHTMLPath, gdprOnlyEU));
}

ConsentServiceTrov::ConsentServiceTrov(std::string path, bool onlyEU)
    : gdprOnlyEU(onlyEU), gdprHTMLPath(std::move(path))
{
}

ConsentServiceTrov::~ConsentServiceTrov()
{
    {
        // Waits for a handler that is working on this service.
        std::lock_guard<std::recursive_mutex> lock(gLifeLock);
        // compare_exchange_strong needs a variable it may overwrite. The exchange clears gCurrent
        // only while it still points here, leaving a service started later in place.
        ConsentServiceTrov* self = this;
        gCurrent.compare_exchange_strong(self, nullptr);
    }
    services::consent::Platform& platform = services::consent::Platform::shared();
    // The platform was given a raw pointer to consentStatusDelegate, which is freed with this
    // object, so it is withdrawn first. The listener is null if the chain never reached
    // processTCF.
    platform.setDelegate(nullptr);
    if (didomiListener)
        platform.removeEventListener(didomiListener);
    didomiListener.reset();
}

ConsentServiceTrov* ConsentServiceTrov::current()
{
    return gCurrent;
}

void ConsentServiceTrov::init(std::function<void()> completion)
{
    {
        std::lock_guard<std::recursive_mutex> lock(gLifeLock);
        // Published before the chain starts, because the steps' callbacks find the service through
        // it.
        gCurrent = this;
    }
    initializationCompleteCallback = std::move(completion);
    processGDPR();
}

void ConsentServiceTrov::processGDPR()
{
    const foundation::Bundle& bundle = foundation::mainBundle();
    const std::string page = "file://" + bundle.resourcePath + "/" + gdprHTMLPath;
    services::trov::Kit& kit = services::trov::Kit::shared();
    kit.agreementSetup(bundle.infoString(kTrovAppIdKey, ""), bundle.infoString(kTrovAppSecretKey, ""));
    kit.agreementSetOnlyEU(gdprOnlyEU);
    services::trov::AgreementDisplayParams params;
    params.clearBackground = true;
    params.initialAgreementURL = page;
    params.agreementUpdateURL = page;
    params.publisherUpdateURL = page;
    kit.agreementShow(params, zyr_ios::ZyrViewController::get(), [](bool accepted) {
        ConsentServiceTrov* service = current();
        if (!service)
            return;
        // Not accepting must not hold the start up: the chain goes on and
        // the flags answer what the platforms know.
        if (!accepted)
            ZYR_LOG_WARNING("The data-protection agreement was not accepted; the consent chain goes on\n");
        service->processATT();
    });
}

void ConsentServiceTrov::processATT()
{
    // A refusal goes on to processTCF as well; only the log differs. That step runs inside
    // withCurrent, on the answering thread and with gLifeLock held.
    services::trov::Kit::shared().requestTrackingAuthorization([](int32_t status) {
        if (status == services::tracking::kAuthorized)
            ZYR_LOG_INFO("ATT result: Granted\n");
        else
            ZYR_LOG_INFO("ATT result: Not granged (%d)\n", int(status));
        withCurrent([](ConsentServiceTrov& service) { service.processTCF(); });
    });
}

void ConsentServiceTrov::processTCF()
{
    if (foundation::Reachability::internet().currentStatus() == 0)
    {
        ZYR_LOG_INFO("No internet so skip TCF initialization\n");
        // The delay is started from the main queue, and the service is looked up again when it
        // ends, since it may have been destroyed meanwhile. This route leaves didomiIsReady as it
        // was.
        services::postToMain([] {
            if (uikit::Application* application = uikit::Application::shared())
                application->performAfterDelay(kNoInternetDelaySeconds, [] {
                    if (ConsentServiceTrov* service = current())
                        service->onInitializationComplete();
                });
        });
        return;
    }
    const bool trackingAuthorized = services::tracking::status() == services::tracking::kAuthorized;
    services::consent::Platform& platform = services::consent::Platform::shared();
    consentStatusDelegate = std::make_unique<ConsentServiceTrovDelegate>();
    platform.setDelegate(consentStatusDelegate.get());
    didomiListener = std::make_shared<services::consent::EventListener>();
    // Without tracking permission no notice is requested below, so readiness alone ends the chain.
    // With permission, readiness is not listened for and the chain waits for the consent status or
    // an error.
    if (!trackingAuthorized)
        didomiListener->onReady = [] {
            withCurrent([](ConsentServiceTrov& service) {
                service.didomiIsReady = true;
                service.onInitializationComplete();
            });
        };
    didomiListener->onError = [](const std::string&) {
        withCurrent([](ConsentServiceTrov& service) {
            // Counts only until the chain has ended; onInitializationComplete lowers the flag, so
            // later errors change nothing.
            if (service.didomiCompleteInitizationIfError)
                service.onInitializationComplete();
        });
    };
    platform.addEventListener(didomiListener);

    const foundation::Bundle& bundle = foundation::mainBundle();
    services::consent::InitParams params;
    params.apiKey = bundle.infoString(kConsentApiKeyKey, "");
    params.disableRemoteConfig = false;
    params.noticeId = bundle.infoString(kConsentNoticeIdKey, "");
    params.isUnderage = false;
    // Raised before initialize, so that an error reported during that call still ends the chain.
    didomiCompleteInitizationIfError = true;
    platform.initialize(params);
    if (trackingAuthorized)
        platform.showNotice(zyr_ios::ZyrViewController::get());
}

void ConsentServiceTrov::onInitializationComplete()
{
    didomiCompleteInitizationIfError = false;
    // Several endings may each queue this task. The first takes the callback and the later ones
    // find it empty and return.
    services::postToMain([] {
        ConsentServiceTrov* service = current();
        if (!service || !service->initializationCompleteCallback)
            return;
        // Moved out and cleared before the call, so the completion may destroy the service or
        // start init again without its new callback being wiped.
        std::function<void()> completion = std::move(service->initializationCompleteCallback);
        service->initializationCompleteCallback = nullptr;
        completion();
    });
}

void ConsentServiceTrov::showPreferences()
{
    services::consent::Platform::shared().showPreferences(zyr_ios::ZyrViewController::get());
}

bool ConsentServiceTrov::getFlagValue(int32_t flag)
{
    const services::consent::Platform& platform = services::consent::Platform::shared();
    switch (flag)
    {
    case zyr_ios::IsConsentRequired:
        return platform.isConsentRequired();
    case zyr_ios::HasAcceptedAdvertising:
        return platform.hasAcceptedAdvertising();
    case zyr_ios::HasAcceptedPersonalizedAdvertising:
        return platform.hasAcceptedPersonalizedAdvertising();
    case zyr_ios::IsGDPRShown:
        return services::trov::Kit::shared().acceptedAgreement() != 0;
    case zyr_ios::CanShowConsentPreferences:
        // Three conditions must hold together: with tracking refused the answer is false even when
        // the platform is ready and consent is required.
        return didomiIsReady && services::tracking::status() == services::tracking::kAuthorized &&
               platform.isConsentRequired();
    default:
        ZYR_LOG_ERROR("Error: Unknown consent flag: %d\n", int(flag));
        return false;
    }
}

std::set<std::string> ConsentServiceTrov::getEnabledVendorsIds()
{
    return services::consent::Platform::shared().enabledGlobalVendorIds();
}
}  // namespace qor
