#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The social network's client kit: its application-launch entry, URL
// handling, app-activation events and the advertiser-tracking setting.
// Nothing leaves the process: the calls are recorded for tests to read.
namespace services
{
class SocialClient
{
public:
    static SocialClient& shared();

    void applicationDidFinishLaunching() { ++mLaunches; }
    // Handles the URLs of the client's own scheme (the sign-in's return).
    bool openURL(const std::string& url);
    void activateApp() { ++mActivations; }
    void setAdvertiserTrackingEnabled(bool enabled) { mTracking.push_back(enabled); }

    // Test controls and records.
    void setURLScheme(const std::string& scheme) { mScheme = scheme; }
    uint32_t launches() const { return mLaunches; }
    uint32_t activations() const { return mActivations; }
    const std::vector<std::string>& openedURLs() const { return mURLs; }
    // Every value set, in order.
    const std::vector<bool>& advertiserTracking() const { return mTracking; }
    void clear();

private:
    std::string mScheme = "fb";
    uint32_t mLaunches = 0;
    uint32_t mActivations = 0;
    std::vector<std::string> mURLs;
    std::vector<bool> mTracking;
};
}  // namespace services
