#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The consent-management platform: its set-up, event listeners with ready
// and error handlers, the status delegate, the consent answers and its
// notice and preferences screens. Thread-safe: the callers set it up from
// whatever thread they are on, and the handlers run on the thread that
// reports the news (the main queue for the default ready answer).
namespace services::consent
{
struct InitParams
{
    std::string apiKey;
    std::string localConfigurationPath;
    std::string remoteConfigurationURL;
    std::string providerId;
    bool disableRemoteConfig = false;
    std::string languageCode;
    std::string noticeId;
    std::string countryCode;
    std::string regionCode;
    bool isUnderage = false;
};

struct EventListener
{
    std::function<void()> onReady;
    std::function<void(const std::string& error)> onError;
};

class StatusDelegate
{
public:
    virtual ~StatusDelegate() = default;
    virtual void didReceiveConsentStatus() = 0;
};

class Platform
{
public:
    static Platform& shared();

    void setDelegate(StatusDelegate* delegate);
    void addEventListener(std::shared_ptr<EventListener> listener);
    void removeEventListener(const std::shared_ptr<EventListener>& listener);
    // Unless a test holds the answer back, the platform reports ready on
    // the main queue.
    void initialize(const InitParams& params);
    bool isConsentRequired() const;
    bool hasAcceptedAdvertising() const;
    bool hasAcceptedPersonalizedAdvertising() const;
    std::set<std::string> enabledGlobalVendorIds() const;
    void showNotice(const void* presenter);
    void showPreferences(const void* presenter);

    // What tests script. Each report runs the handlers on the calling thread.
    void setReadyOnInitialize(bool ready);
    void setConsentRequired(bool required);
    void setAccepted(bool advertising, bool personalizedAdvertising);
    void setEnabledVendorIds(std::set<std::string> ids);
    void reportReady();
    void reportError(const std::string& error);
    // The user answered the notice: the delegate hears of the status.
    void reportStatus();

    struct Record
    {
        std::vector<InitParams> initializations;
        int noticesShown = 0;
        int preferencesShown = 0;
        const void* lastPresenter = nullptr;
        size_t listeners = 0;
        bool hasDelegate = false;
    };
    Record record() const;
    // Forgets listeners, delegate, records and scripts.
    void reset();

private:
    std::vector<std::shared_ptr<EventListener>> listenersCopy() const;

    mutable std::mutex mLock;
    StatusDelegate* mDelegate = nullptr;
    std::vector<std::shared_ptr<EventListener>> mListeners;
    bool mReadyOnInitialize = true;
    bool mConsentRequired = false;
    bool mAcceptedAdvertising = false;
    bool mAcceptedPersonalized = false;
    std::set<std::string> mVendorIds;
    Record mRecord;
};
}  // namespace services::consent
