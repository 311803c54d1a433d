#pragma once

#include <cstdint>

namespace gameAPI
{
// The authorization special offer: the account providers; the request sends
// the provider + 1.
class Authorization
{
public:
    enum Provider : int32_t
    {
        FACEBOOK,
        GOOGLE_PLAY,
        GAME_CENTER,
        numProviders,
    };
};
}  // namespace gameAPI
