#pragma once

#include "core/Event.h"

#include <cstdint>

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class StarBase;

// The player's interface language as the server stores it (one above the
// localisation's index): applied when a base loads, changed by the scripts,
// and reported to the server ("set_localisation"). A language taken before
// the base started is reported once the game takes input (event 142).
// Lives inside the star base; main thread only.
class Settings : public event::Listener
{
public:
    explicit Settings(StarBase* starBase);
    ~Settings() override;

    bool load(const game_logic::profile_data::ProfileData* profile);
    bool isLoaded() const { return mLoaded; }
    int32_t getLanguage() const;
    // False, with the assertion, for a language outside 0..17.
    bool setLanguage(int32_t language);
    bool setLanguageAndReport(int32_t language);
    void reportLanguage();
    bool isReportPending() const { return mReportPending; }

    void onEvent(unsigned char id, void* data) override;

private:
    StarBase* mStarBase;
    bool mLoaded = false;
    bool mReportPending = false;  // subscribed to event 142
};
}  // namespace gameAPI
