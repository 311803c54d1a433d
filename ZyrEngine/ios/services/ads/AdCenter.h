#pragma once

#include "core/PlatformCallbacks.h"
#include "ios/services/ads/AdService.h"

#include <memory>
#include <string>
#include <vector>

namespace zyr_ios
{
// Serves the engine's ad requests (slots 30 to 32 and 35, filled by start;
// slot 95, filled by onEngineInit, starts it) with the ad service of the
// requested network. At most one show runs at a time; while it runs,
// prepares and shows are dropped without an answer. The load completion,
// once given, receives every later load result. One instance; main thread only.
class AdCenter : public AdServiceDelegate
{
public:
    AdCenter(std::vector<std::unique_ptr<AdService>> services, uikit::ViewController* rootVC);
    ~AdCenter() override;
    AdCenter(const AdCenter&) = delete;
    AdCenter& operator=(const AdCenter&) = delete;

    static AdCenter* get();

    void onEngineInit();
    void start();
    AdService* getService(int32_t network) const;
    void tryShowService(int32_t network, const std::string& unitId, int32_t videoType);
    bool checkServiceAvailability(int32_t network, const std::string& unitId, int32_t videoType);
    void onServicesUnavailable(int32_t network);
    void prepareAd(int32_t network, const std::string& unitId, ::platform::AdLoadCallback callback, int32_t videoType);
    void showAd(int32_t network, const std::string& unitId, ::platform::AdShowCallback callback, int32_t videoType);
    bool adAction(int32_t network, const std::string& action);
    void onServiceLoaded(AdService* service, bool result, const std::string& unitId) override;
    void onServiceShowed(AdService* service, bool result) override;

    bool isStarted() const { return mStarted; }
    bool isShowing() const { return mCompleteCallback != nullptr; }
    const std::vector<std::unique_ptr<AdService>>& services() const { return mServices; }

private:
    ::platform::AdShowCallback mCompleteCallback = nullptr;  // set while a show runs
    ::platform::AdLoadCallback mDelayPreparingCallback = nullptr;
    bool mStarted = false;
    uikit::ViewController* mRootVC = nullptr;
    std::vector<std::unique_ptr<AdService>> mServices;
};
}  // namespace zyr_ios
