#pragma once

#include "core/Event.h"
#include "network/GSProtocol/GSProtocol.h"

#include <cstdint>

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class StarBase;

// The one-time special offer for signing in with an outside provider: a
// timed offer that starts when the player first sees it and, once the
// player is signed in, is claimed from the server, which answers with the
// player's modules. Lives inside every star base; main thread only.
class Authorization : public event::Listener
{
public:
    // The account providers; the request sends the provider + 1. The object
    // is valid only for one of them.
    enum Provider : int32_t
    {
        FACEBOOK,
        GOOGLE_PLAY,
        GAME_CENTER,
        numProviders,
    };

    explicit Authorization(StarBase* starBase);
    ~Authorization() override;

    void load(const game_logic::profile_data::ProfileData& profile);
    // Where a provider source would name the offer's provider; nothing in
    // the game does yet, so every offer stays invalid (numProviders).
    void setProvider(int32_t provider)
    {
        mProvider = provider >= 0 && provider < numProviders ? provider : numProviders;
    }
    bool isValid() const { return mProvider != numProviders; }
    int32_t getType() const { return mProvider; }
    bool login(bool showScreens);
    bool logout();
    bool isLoggedIn() const;
    bool applyOffer();
    bool isOfferAvailable() const;
    bool isOfferExpired() const;
    bool isOfferUsed() const;
    uint32_t getOfferRemainTime() const;
    void seeOffer();

    bool isWaitingForSignIn() const { return mWaitingForSignIn; }
    int64_t getOfferEndTime() const { return mOfferEndTime; }

    void onEvent(unsigned char id, void* data) override;

private:
    int32_t mProvider = numProviders;  // nothing sets it yet: no provider
    bool mOfferUsed = false;
    uint32_t mOfferDuration = 0;
    int64_t mOfferEndTime = 0;  // server seconds; 0: not started
    StarBase* mStarBase;
    GSProtocol::Handle mRequestHandle = GSProtocol::GS_HANDLE_INVALID;
    bool mWaitingForSignIn = false;
};
}  // namespace gameAPI
