#pragma once

#include "common/SimpleString.h"
#include "core/Event.h"
#include "gameAPI/protocol/NamedUniParam.h"

#include <cstdint>
#include <vector>

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class StarBase;

// The player's progress through the tutorial, which the scripts drive: per
// named theme the steps done, whether it is complete, and named parameters
// the scripts keep with it. Every change of a theme is saved at once as the
// action "set_tutorial_info" (the tutorial attack's form in an attack).
// The active flag tells the rest of the game that the tutorial still runs.
// Lives inside the star base; only an active tutorial listens to the attack
// session's status (event 137).
class Tutorial : public event::Listener
{
public:
    struct Theme
    {
        SimpleString<32> name;
        int32_t completeSteps = 1;
        bool complete = false;
        std::vector<protocol::NamedUniParam> params;
    };

    explicit Tutorial(StarBase* starBase) : mStarBase(starBase) {}
    ~Tutorial() override;

    bool load(const game_logic::profile_data::ProfileData* profile);

    bool isActive() const { return mActive; }
    void setVideoAdsDisabled(bool disabled) { mVideoAdsDisabled = disabled; }
    bool isVideoAdsDisabled() const { return mVideoAdsDisabled; }

    int32_t getNumThemes() const { return int32_t(mThemes.size()); }
    int32_t getThemeIndex(const char* name) const;
    int32_t addNewTheme(const char* name);
    int32_t getThemeCompleteSteps(int32_t index) const;
    bool isThemeComplete(int32_t index) const;
    bool setThemeCompleteSteps(int32_t index, int32_t steps);
    bool setThemeComplete(int32_t index, bool complete);
    // The typed reads answer the default for a missing parameter and for one
    // stored with another type.
    int32_t getThemeParamInt(int32_t index, const char* name, int32_t def) const;
    bool getThemeParamBool(int32_t index, const char* name, bool def) const;
    const char* getThemeParamString(int32_t index, const char* name, const char* def) const;
    bool setThemeParamInt(int32_t index, const char* name, int32_t value);
    bool setThemeParamBool(int32_t index, const char* name, bool value);
    bool setThemeParamString(int32_t index, const char* name, const char* value);
    const Theme* getTheme(int32_t index) const;

    bool addNecessaryResources(int32_t crystals, int32_t titan, int32_t energy);
    void setTutorialComplete();
    void resetBaseToDefault();
    void tutorialRemoveBuilding(int32_t buildingId);

    static int32_t getInfo_getReferenceNumMissions() { return 1; }
    static const char* getInfo_getReferenceMissionName(int32_t index);

    void onEvent(unsigned char id, void* data) override;

private:
    Theme* theme(int32_t index);
    const Theme* themeAt(int32_t index) const;
    const protocol::NamedUniParam* findParam(int32_t index, const char* name) const;
    template <class T>
    bool setParam(int32_t index, const char* name, const T& value);
    void saveTheme(int32_t index);

    StarBase* mStarBase;
    bool mVideoAdsDisabled = false;
    std::vector<Theme> mThemes;
    bool mActive = false;
    bool mListening = false;  // to event 137
};
}  // namespace gameAPI
