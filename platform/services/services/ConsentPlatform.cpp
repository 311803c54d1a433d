#include "services/ConsentPlatform.h"

#include "services/OutsideQueue.h"

#include <algorithm>

namespace services::consent
{
Platform& Platform::shared()
{
    static Platform platform;
    return platform;
}

void Platform::setDelegate(StatusDelegate* delegate)
{
    std::lock_guard<std::mutex> lock(mLock);
    mDelegate = delegate;
}

void Platform::addEventListener(std::shared_ptr<EventListener> listener)
{
    std::lock_guard<std::mutex> lock(mLock);
    mListeners.push_back(std::move(listener));
}

void Platform::removeEventListener(const std::shared_ptr<EventListener>& listener)
{
    std::lock_guard<std::mutex> lock(mLock);
    mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), listener), mListeners.end());
}

void Platform::initialize(const InitParams& params)
{
    bool ready = false;
    {
        std::lock_guard<std::mutex> lock(mLock);
        mRecord.initializations.push_back(params);
        ready = mReadyOnInitialize;
    }
    if (ready)
        postToMain([this] { reportReady(); });
}

bool Platform::isConsentRequired() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mConsentRequired;
}

bool Platform::hasAcceptedAdvertising() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mAcceptedAdvertising;
}

bool Platform::hasAcceptedPersonalizedAdvertising() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mAcceptedPersonalized;
}

std::set<std::string> Platform::enabledGlobalVendorIds() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mVendorIds;
}

void Platform::showNotice(const void* presenter)
{
    std::lock_guard<std::mutex> lock(mLock);
    ++mRecord.noticesShown;
    mRecord.lastPresenter = presenter;
}

void Platform::showPreferences(const void* presenter)
{
    std::lock_guard<std::mutex> lock(mLock);
    ++mRecord.preferencesShown;
    mRecord.lastPresenter = presenter;
}

void Platform::setReadyOnInitialize(bool ready)
{
    std::lock_guard<std::mutex> lock(mLock);
    mReadyOnInitialize = ready;
}

void Platform::setConsentRequired(bool required)
{
    std::lock_guard<std::mutex> lock(mLock);
    mConsentRequired = required;
}

void Platform::setAccepted(bool advertising, bool personalizedAdvertising)
{
    std::lock_guard<std::mutex> lock(mLock);
    mAcceptedAdvertising = advertising;
    mAcceptedPersonalized = personalizedAdvertising;
}

void Platform::setEnabledVendorIds(std::set<std::string> ids)
{
    std::lock_guard<std::mutex> lock(mLock);
    mVendorIds = std::move(ids);
}

std::vector<std::shared_ptr<EventListener>> Platform::listenersCopy() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mListeners;
}

// Handlers run without the lock: they call back into the platform.
void Platform::reportReady()
{
    for (const std::shared_ptr<EventListener>& listener : listenersCopy())
        if (listener->onReady)
            listener->onReady();
}

void Platform::reportError(const std::string& error)
{
    for (const std::shared_ptr<EventListener>& listener : listenersCopy())
        if (listener->onError)
            listener->onError(error);
}

void Platform::reportStatus()
{
    StatusDelegate* delegate = nullptr;
    {
        std::lock_guard<std::mutex> lock(mLock);
        delegate = mDelegate;
    }
    if (delegate)
        delegate->didReceiveConsentStatus();
}

Platform::Record Platform::record() const
{
    std::lock_guard<std::mutex> lock(mLock);
    Record record = mRecord;
    record.listeners = mListeners.size();
    record.hasDelegate = mDelegate != nullptr;
    return record;
}

void Platform::reset()
{
    std::lock_guard<std::mutex> lock(mLock);
    mDelegate = nullptr;
    mListeners.clear();
    mReadyOnInitialize = true;
    mConsentRequired = false;
    mAcceptedAdvertising = false;
    mAcceptedPersonalized = false;
    mVendorIds.clear();
    mRecord = Record();
}
}  // namespace services::consent
