#pragma once

#include <cstdint>
#include <string>

namespace uikit
{
class ViewController;
}

namespace zyr_ios
{
class AdService;

// Where an ad service reports its loads and shows.
class AdServiceDelegate
{
public:
    virtual ~AdServiceDelegate() = default;
    virtual void onServiceLoaded(AdService* service, bool result, const std::string& unitId) = 0;
    virtual void onServiceShowed(AdService* service, bool result) = 0;
};

// One ad network's service behind the ad centre. Video types: 0 rewarded, 1 interstitial.
class AdService
{
public:
    virtual ~AdService() = default;
    // The ad network's number.
    virtual int32_t getType() const = 0;
    virtual void setup(uikit::ViewController* rootVC, AdServiceDelegate* delegate) = 0;
    // The load was started or queued.
    virtual bool prepare(const std::string& unitId, int32_t videoType) = 0;
    virtual bool isReadyToShow(const std::string& unitId, int32_t videoType) = 0;
    // The show was started.
    virtual bool show(const std::string& unitId, int32_t videoType) = 0;
    // The action was understood.
    virtual bool doAction(const std::string& action) = 0;
};
}  // namespace zyr_ios
