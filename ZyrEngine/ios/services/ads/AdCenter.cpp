/*
 * Routes the engine's ad calls to the service of the requested network and carries the services'
 * answers back to the engine's completions. The engine calls free functions placed in platform
 * slots, and these reach the live centre through a file-level pointer. Two stored completions join
 * a request to its later answer: the show completion is taken and cleared when the show ends,
 * while the load completion stays until another replaces it.
 */
#include "ios/services/ads/AdCenter.h"

#include "core/Assert.h"

namespace zyr_ios
{
namespace
{
// The slot functions carry no context argument, so they find the centre here. The constructor sets
// it and the destructor clears it.
AdCenter* gInstance = nullptr;

// A null unit id becomes an empty string before it reaches a std::string parameter, which must not
// be built from null.
void slotPrepare(int32_t network, const char* unitId, ::platform::AdLoadCallback callback, int32_t videoType)
{
    if (gInstance)
        gInstance->prepareAd(network, unitId ? unitId : "", callback, videoType);
}

bool slotIsAvailable(int32_t network, const char* unitId, int32_t videoType)
{
    return gInstance && gInstance->checkServiceAvailability(network, unitId ? unitId : "", videoType);
}

void slotShow(int32_t network, const char* unitId, ::platform::AdShowCallback callback, int32_t videoType)
{
    if (gInstance)
        gInstance->showAd(network, unitId ? unitId : "", callback, videoType);
}

void slotAction(int32_t network, const char* action)
{
    if (gInstance)
        gInstance->adAction(network, action ? action : "");
}

void slotStart()
{
    if (gInstance)
        gInstance->start();
}
}  // namespace

AdCenter::AdCenter(std::vector<std::unique_ptr<AdService>> services, uikit::ViewController* rootVC)
    : mRootVC(rootVC), mServices(std::move(services))
{
    ZYR_FATAL_CHECK_MSG(gInstance == nullptr, "gInstance == nil");
    gInstance = this;
}

AdCenter::~AdCenter()
{
    // Only the registered centre may empty the slots and the pointer.
    if (gInstance != this)
        return;
    // These four slots are filled only by start, so a centre that never started leaves them alone.
    if (mStarted)
    {
        ::platform::setPrepareAd(nullptr);
        ::platform::setIsAdAvailable(nullptr);
        ::platform::setShowAd(nullptr);
        ::platform::setAdAction(nullptr);
    }
    ::platform::setStartAdService(nullptr);
    gInstance = nullptr;
}

AdCenter* AdCenter::get()
{
    return gInstance;
}

void AdCenter::onEngineInit()
{
    ::platform::setStartAdService(slotStart);  // 95
}

void AdCenter::start()
{
    if (mStarted)
        return;
    mStarted = true;
    ::platform::setPrepareAd(slotPrepare);          // 30
    ::platform::setIsAdAvailable(slotIsAvailable);  // 31
    ::platform::setShowAd(slotShow);                // 32
    ::platform::setAdAction(slotAction);            // 35
    // The request slots are already filled here, and each service receives this centre as its
    // delegate.
    for (const std::unique_ptr<AdService>& service : mServices)
        service->setup(mRootVC, this);
}

// The first service with a matching number wins. The centre keeps ownership, and null means that
// no service handles the network.
AdService* AdCenter::getService(int32_t network) const
{
    for (const std::unique_ptr<AdService>& service : mServices)
        if (service->getType() == network)
            return service.get();
    return nullptr;
}

bool AdCenter::checkServiceAvailability(int32_t network, const std::string& unitId, int32_t videoType)
{
    AdService* service = getService(network);
    return service && service->isReadyToShow(unitId, videoType);
}

void AdCenter::prepareAd(int32_t network, const std::string& unitId, ::platform::AdLoadCallback callback,
                         int32_t videoType)
{
    if (mCompleteCallback)
        return;  // a show runs
    const bool available = checkServiceAvailability(network, unitId, videoType);
    if (callback)
    {
        // A ready ad is answered directly, without a new load and without replacing the stored
        // load completion.
        if (available)
        {
            callback(network, unitId.c_str(), 1);
            return;
        }
        mDelayPreparingCallback = callback;
    }
    else if (available)
        return;
    AdService* service = getService(network);
    // A missing service or a refused load answers 0 through the stored completion. With a null
    // callback that is the one from an earlier prepare.
    if ((!service || !service->prepare(unitId, videoType)) && mDelayPreparingCallback)
        mDelayPreparingCallback(network, unitId.c_str(), 0);
}

void AdCenter::showAd(int32_t network, const std::string& unitId, ::platform::AdShowCallback callback,
                      int32_t videoType)
{
    if (mCompleteCallback)
        return;  // a show runs
    // Stored before the service is asked, because a service may report the end of the show from
    // inside its show call.
    mCompleteCallback = callback;
    tryShowService(network, unitId, videoType);
}

void AdCenter::tryShowService(int32_t network, const std::string& unitId, int32_t videoType)
{
    AdService* service = getService(network);
    if (!service || !service->show(unitId, videoType))
        onServicesUnavailable(network);
}

void AdCenter::onServicesUnavailable(int32_t network)
{
    // Copied and cleared before the call, so the completion can already request the next prepare
    // or show.
    const ::platform::AdShowCallback callback = mCompleteCallback;
    mCompleteCallback = nullptr;
    if (callback)
        callback(network, 0);
}

bool AdCenter::adAction(int32_t network, const std::string& action)
{
    AdService* service = getService(network);
    return service && service->doAction(action);
}

void AdCenter::onServiceLoaded(AdService* service, bool result, const std::string& unitId)
{
    if (mDelayPreparingCallback && service)
        mDelayPreparingCallback(service->getType(), unitId.c_str(), result ? 1 : 0);
}

// Ends the running show. A second report finds no completion and does nothing.
void AdCenter::onServiceShowed(AdService* service, bool result)
{
    const ::platform::AdShowCallback callback = mCompleteCallback;
    mCompleteCallback = nullptr;
    if (callback && service)
        callback(service->getType(), result ? 1 : 0);
}
}  // namespace zyr_ios
