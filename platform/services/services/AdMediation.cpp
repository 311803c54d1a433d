#include "services/AdMediation.h"

#include "services/OutsideQueue.h"

namespace services::mediation
{
namespace
{
std::unique_ptr<Client>& sharedClient()
{
    static std::unique_ptr<Client> client;
    return client;
}
}  // namespace

Client& Client::shared(const Settings& settings)
{
    std::unique_ptr<Client>& client = sharedClient();
    if (!client)
    {
        client = std::make_unique<Client>();
        client->mSettings = settings;
    }
    return *client;
}

void Client::reset()
{
    sharedClient().reset();
    msUserConsent = -1;
    msScriptedShows.clear();
    msSelfRunning = false;
}

void Client::initialize(std::function<void(const Configuration&)> completion)
{
    ++mInitializeCalls;
    mCompletion = std::move(completion);
    if (msSelfRunning)
        services::postToMain([] {
            Configuration configuration;
            configuration.appTrackingTransparencyStatus = TrackingStatus::authorized;
            Client::shared().completeInitialization(configuration);
        });
}

void Client::completeInitialization(const Configuration& configuration)
{
    mInitialized = true;
    // The completion may start loads that script further calls; it runs from a copy.
    const std::function<void(const Configuration&)> completion = std::move(mCompletion);
    mCompletion = nullptr;
    if (completion)
        completion(configuration);
}

std::shared_ptr<FullscreenAd> Client::rewardedAd(const std::string& unitId)
{
    std::shared_ptr<FullscreenAd>& ad = mRewarded[unitId];
    if (!ad)
        ad = std::make_shared<FullscreenAd>(unitId, "REWARDED");
    return ad;
}

std::shared_ptr<FullscreenAd> Client::interstitialAd(const std::string& unitId)
{
    return std::make_shared<FullscreenAd>(unitId, "INTER");
}

void Client::scriptLoads(const std::string& unitId, std::vector<bool> outcomes)
{
    std::deque<bool>& queue = mScriptedLoads[unitId];
    queue.insert(queue.end(), outcomes.begin(), outcomes.end());
}

void Client::scriptShows(const std::vector<ShowOutcome>& outcomes)
{
    msScriptedShows.insert(msScriptedShows.end(), outcomes.begin(), outcomes.end());
}

// A scripted outcome is taken by rewarded shows only: an interstitial has no
// reward to decide.
ShowOutcome Client::nextShowOutcome(bool rewarded)
{
    if (rewarded && !msScriptedShows.empty())
    {
        const ShowOutcome outcome = msScriptedShows.front();
        msScriptedShows.pop_front();
        return outcome;
    }
    if (mDisplayFails)
        return ShowOutcome::failed;
    return rewarded && mRewardGranted ? ShowOutcome::watched : ShowOutcome::closed;
}

bool Client::nextLoadSucceeds(const std::string& unitId)
{
    auto found = mScriptedLoads.find(unitId);
    if (found == mScriptedLoads.end() || found->second.empty())
        return true;
    const bool ok = found->second.front();
    found->second.pop_front();
    return ok;
}

Ad FullscreenAd::ad() const
{
    const Client& client = Client::shared();
    return Ad{mUnitId, client.mNetworkName, mFormat, client.mRevenue};
}

void FullscreenAd::loadAd()
{
    ++mLoads;
    Client& client = Client::shared();
    const bool ready = client.isInitialized() && client.nextLoadSucceeds(mUnitId);
    if (!Client::isSelfRunning())
    {
        reportLoad(ready);
        return;
    }
    // The answer comes on a later turn; an object gone by then hears nothing.
    std::weak_ptr<FullscreenAd> self = weak_from_this();
    services::postToMain([self, ready] {
        if (std::shared_ptr<FullscreenAd> ad = self.lock())
            ad->reportLoad(ready);
    });
}

void FullscreenAd::reportLoad(bool ready)
{
    mReady = ready;
    if (!mDelegate)
        return;
    if (mReady)
        mDelegate->didLoadAd(ad());
    else
        mDelegate->didFailToLoadAdForAdUnitIdentifier(mUnitId, Error{-5001, "no fill"});
}

void FullscreenAd::showAd()
{
    const ShowOutcome outcome = Client::shared().nextShowOutcome(mFormat == "REWARDED");
    mReady = false;
    if (!Client::isSelfRunning())
    {
        reportShow(outcome);
        return;
    }
    std::weak_ptr<FullscreenAd> self = weak_from_this();
    services::postToMain([self, outcome] {
        if (std::shared_ptr<FullscreenAd> ad = self.lock())
            ad->reportShow(outcome);
    });
}

void FullscreenAd::reportShow(ShowOutcome outcome)
{
    const Ad shown = ad();
    if (!mDelegate)
        return;
    if (outcome == ShowOutcome::failed)
    {
        mDelegate->didFailToDisplayAd(shown, Error{-23, "display failed"});
        return;
    }
    mDelegate->didDisplayAd(shown);
    if (mFormat == "REWARDED" && outcome == ShowOutcome::watched)
        mDelegate->didRewardUserForAd(shown, Reward{"coins", 1});
    if (mRevenueDelegate)
        mRevenueDelegate->didPayRevenueForAd(shown);
    mDelegate->didHideAd(shown);
}
}  // namespace services::mediation
