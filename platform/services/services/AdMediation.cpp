#include "services/AdMediation.h"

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
}

void Client::initialize(std::function<void(const Configuration&)> completion)
{
    ++mInitializeCalls;
    mCompletion = std::move(completion);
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
    mReady = client.isInitialized() && client.nextLoadSucceeds(mUnitId);
    if (!mDelegate)
        return;
    if (mReady)
        mDelegate->didLoadAd(ad());
    else
        mDelegate->didFailToLoadAdForAdUnitIdentifier(mUnitId, Error{-5001, "no fill"});
}

void FullscreenAd::showAd()
{
    const Client& client = Client::shared();
    const Ad shown = ad();
    mReady = false;
    if (!mDelegate)
        return;
    if (client.mDisplayFails)
    {
        mDelegate->didFailToDisplayAd(shown, Error{-23, "display failed"});
        return;
    }
    mDelegate->didDisplayAd(shown);
    if (mFormat == "REWARDED" && client.mRewardGranted)
        mDelegate->didRewardUserForAd(shown, Reward{"coins", 1});
    if (mRevenueDelegate)
        mRevenueDelegate->didPayRevenueForAd(shown);
    mDelegate->didHideAd(shown);
}
}  // namespace services::mediation
