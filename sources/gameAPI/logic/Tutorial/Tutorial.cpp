/*
 * Keeps the tutorial's themes in memory and sends each saved theme to the server as one whole
 * action. The load fills the theme list from the part of the profile that fits the base's mode and
 * sets the active flag. Scripts then address themes by index: the setters look the theme up with a
 * bounds check, change it and pass it to saveTheme. The active flag gates the resource grant and
 * decides whether the load registers for the attack status event. When an attack is finishing,
 * that event completes the attack themes through the same setter.
 */
#include "gameAPI/logic/Tutorial/Tutorial.h"
#include "tools/offline_mode/offline_mode.h"

#include "core/Assert.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/protocol/ActionArgReader.h"
#include "gameAPI/protocol/protocol.h"
#include "tools/game_analytics/GameAnalytics.h"

#include "profile_data.pb.h"
#include "tutorial.pb.h"

#include <cstring>

namespace gameAPI
{
namespace
{
// A text parameter must fit a value box with its terminating zero.
constexpr size_t kMaxTextLength = 63;

// The attack themes an attack's end completes, in this order.
const char* const kAttackThemes[] = {"TutorialAttack", "TutorialAttack2", "TutorialAttack3", "TutorialAttack4",
                                     "TutorialAttack5"};
}  // namespace

Tutorial::~Tutorial()
{
    // The event system holds this object's address once registered, so it has to be removed before
    // the object goes away.
    if (mListening)
        event::unregListener(EVENT_ATTACK_STATUS, this);
}

// False only for a missing profile or star base; a profile without tutorial data still loads.
// Themes are appended in the record's order, and that order gives the indexes the scripts use.
bool Tutorial::load(const game_logic::profile_data::ProfileData* profile)
{
    if (!ZYR_CHECK_TEXT(profile && mStarBase, "info && mStarBase"))
        return false;
    // An attack reads only the attack data's tutorial and other modes read only the profile's own;
    // neither falls back to the other.
    const bool attack = mStarBase->getMode() == StarBase::modeAttack;
    const game_logic::tutorial::Tutorial* source = nullptr;
    if (attack && profile->has_attack_mode_data() && profile->attack_mode_data().has_tutorial_data())
        source = &profile->attack_mode_data().tutorial_data();
    else if (!attack && profile->has_tutorial_data())
        source = &profile->tutorial_data();
    // Without a source the theme list and the active flag keep their initial values, so the
    // tutorial stays inactive.
    if (!source)
    {
        ZYR_LOG_INFO("didn't get tutorial in mode: '%s'!\n", StarBase::getModeName(mStarBase->getMode()));
    }
    else
    {
        for (const game_logic::tutorial::TutorialTypeDescriptor& descriptor : source->themes())
        {
            Theme& theme = mThemes.emplace_back();
            theme.name = descriptor.tutorial_name().c_str();
            // Step counts start at 1: a stored 0 or 1 both become 1, while 3 stays 3.
            theme.completeSteps = descriptor.complete_steps() <= 1 ? 1 : int32_t(descriptor.complete_steps());
            theme.complete = descriptor.is_complete();
            for (const auto& arg : descriptor.params())
            {
                // An argument that cannot be read, such as one without a value, is left out and
                // the rest of the theme still loads.
                protocol::NamedUniParam param;
                if (protocol::readActionArg(arg, param))
                    theme.params.push_back(param);
            }
        }
        mActive = !source->is_finished();
    }
    // mListening keeps a repeated load from registering twice and tells the destructor whether
    // there is anything to remove.
    if (mActive && !mListening)
    {
        event::regListener(EVENT_ATTACK_STATUS, this);
        mListening = true;
    }
    // No themes in an active tutorial means no progress has been saved yet. One stored theme is
    // enough to keep this event from being sent.
    if (source && mStarBase->getMode() == StarBase::modeOwn && mActive && mThemes.empty())
        game_analytics::logGameEvent(1, "", 0);
    return true;
}

// The lookup that reports a bad index. The pointer goes into mThemes, so adding a theme can
// invalidate it.
const Tutorial::Theme* Tutorial::themeAt(int32_t index) const
{
    if (index < 0 || index >= int32_t(mThemes.size()))
    {
        ZYR_REPORT("!\"Invalid tutorial theme index!\"");
        return nullptr;
    }
    return &mThemes[size_t(index)];
}

Tutorial::Theme* Tutorial::theme(int32_t index)
{
    // Casting away const is valid here because this method is not const, so the theme it finds
    // belongs to a modifiable object.
    return const_cast<Theme*>(themeAt(index));
}

// Unlike themeAt, answers null for a bad index without a report, so a caller may probe with it.
const Tutorial::Theme* Tutorial::getTheme(int32_t index) const
{
    return index >= 0 && index < int32_t(mThemes.size()) ? &mThemes[size_t(index)] : nullptr;
}

// Compares exact text, case included, and returns the first match. 0 is a valid index, so callers
// must test for >= 0.
int32_t Tutorial::getThemeIndex(const char* name) const
{
    if (!name || !*name)
        return -1;
    for (size_t i = 0; i < mThemes.size(); ++i)
        if (strcmp(mThemes[i].name.c_str(), name) == 0)
            return int32_t(i);
    return -1;
}

int32_t Tutorial::addNewTheme(const char* name)
{
    if (!ZYR_CHECK_TEXT(name && *name, "name && *name"))
        return -1;
    if (getThemeIndex(name) >= 0)
    {
        // The name travels as an argument: it comes from the scripts.
        ZYR_LOG_ERROR("Fail to add new tutorial theme with name '%s', its already exists!\n", name);
        ZYR_REPORT("!\"Theme already exists!\"");
        return -1;
    }
    Theme& added = mThemes.emplace_back();
    added.name = name;
    // The new theme goes last, so existing indexes do not move. With two themes stored, the new
    // one gets 2.
    const int32_t index = int32_t(mThemes.size()) - 1;
    saveTheme(index);
    return index;
}

int32_t Tutorial::getThemeCompleteSteps(int32_t index) const
{
    const Theme* found = themeAt(index);
    // 0 stands for a bad index: the load and a new theme both start at 1 or more, and the setter
    // only raises the count.
    return found ? found->completeSteps : 0;
}

bool Tutorial::isThemeComplete(int32_t index) const
{
    const Theme* found = themeAt(index);
    return found && found->complete;
}

// The count only goes up: from 3, setting 5 stores and saves, and a later 2 leaves 5 and sends
// nothing. True means the theme exists, not that it changed.
bool Tutorial::setThemeCompleteSteps(int32_t index, int32_t steps)
{
    // Only reports. A negative count is then dropped by the comparison below, as it is never above
    // a stored count of 1 or more.
    ZYR_CHECK_TEXT(steps >= 0, "numSteps >= 0");
    Theme* found = theme(index);
    if (!found)
        return false;
    if (steps > found->completeSteps)
    {
        found->completeSteps = steps;
        saveTheme(index);
    }
    return true;
}

bool Tutorial::setThemeComplete(int32_t index, bool complete)
{
    Theme* found = theme(index);
    if (!found)
        return false;
    // The flag can go both ways, but only a real change is sent.
    if (found->complete != complete)
    {
        found->complete = complete;
        saveTheme(index);
    }
    return true;
}

// The result points into the theme's parameter list, so it must not be kept across a set that may
// add a parameter.
const protocol::NamedUniParam* Tutorial::findParam(int32_t index, const char* name) const
{
    const Theme* found = themeAt(index);
    if (!found || !name)
        return nullptr;
    for (const protocol::NamedUniParam& param : found->params)
        if (strcmp(param.name.c_str(), name) == 0)
            return &param;
    return nullptr;
}

int32_t Tutorial::getThemeParamInt(int32_t index, const char* name, int32_t def) const
{
    const protocol::NamedUniParam* param = findParam(index, name);
    return param && param->value.isType<int32_t>() ? param->value.getValue<int32_t>() : def;
}

bool Tutorial::getThemeParamBool(int32_t index, const char* name, bool def) const
{
    const protocol::NamedUniParam* param = findParam(index, name);
    return param && param->value.isType<bool>() ? param->value.getValue<bool>() : def;
}

// Missing gives def, but a value of another type gives "" with a report, unlike the int and bool
// reads, which give def there too.
const char* Tutorial::getThemeParamString(int32_t index, const char* name, const char* def) const
{
    const protocol::NamedUniParam* param = findParam(index, name);
    if (!param)
        return def;
    if (!param->value.isString())
    {
        ZYR_REPORT("!\"Wrong value type, not string!\"");
        return "";
    }
    return param->value.getString();
}

// Finds the parameter by name or appends it, then saves the whole theme. It does not compare
// values, so setting the same value again also sends an action. All refusals come before the first
// change.
template <class T>
bool Tutorial::setParam(int32_t index, const char* name, const T& value)
{
    Theme* found = theme(index);
    if (!found)
        return false;
    if (!name || !*name)
    {
        ZYR_REPORT("!\"Invalid tutorial theme param name!\"");
        return false;
    }
    protocol::NamedUniParam* param = nullptr;
    for (protocol::NamedUniParam& existing : found->params)
        if (strcmp(existing.name.c_str(), name) == 0)
            param = &existing;
    if (!param)
    {
        param = &found->params.emplace_back();
        param->name = name;
    }
    // The new value also sets the type: a parameter that held a string can become a bool.
    param->value = value;
    saveTheme(index);
    return true;
}

bool Tutorial::setThemeParamInt(int32_t index, const char* name, int32_t value)
{
    return setParam(index, name, value);
}

bool Tutorial::setThemeParamBool(int32_t index, const char* name, bool value)
{
    return setParam(index, name, value);
}

bool Tutorial::setThemeParamString(int32_t index, const char* name, const char* value)
{
    // The null test has to come first, because the later two read the text. 63 characters pass and
    // 64 are refused.
    if (!value || !*value || strlen(value) > kMaxTextLength)
    {
        ZYR_REPORT("!\"Invalid string value!\"");
        return false;
    }
    // Wrapped so that the template stores a string value of the right size: 63 characters plus the
    // zero fill the 64.
    return setParam(index, name, UniParam<64>(value));
}

// Does not check the index or the star base; callers must have done so. The whole theme goes out
// each time, not just the changed part.
void Tutorial::saveTheme(int32_t index)
{
    const Theme& saved = mThemes[size_t(index)];
    std::vector<protocol::NamedUniParam> params;
    // Three fixed entries plus the theme's own: four parameters make seven.
    params.reserve(3 + saved.params.size());
    params.emplace_back("tutorial_name", saved.name.c_str());
    params.emplace_back("is_complete", saved.complete);
    params.emplace_back("complete_steps", saved.completeSteps);
    params.insert(params.end(), saved.params.begin(), saved.params.end());
    if (mStarBase->getMode() == StarBase::modeAttack)
        protocol::sendTutorialAttackAction(protocol::taaSetTutorialInfo, params.data(), uint32_t(params.size()));
    else
        protocol::sendStarBaseActionArgs(protocol::sbaSetTutorialInfo, params.data(), uint32_t(params.size()));
}

// Grants locally first, in the order crystals, titan, energy, and sends only after every requested
// grant succeeded. Amounts below 1 are skipped.
bool Tutorial::addNecessaryResources(int32_t crystals, int32_t titan, int32_t energy)
{
    if (!ZYR_CHECK_TEXT(mActive, "tutorialIsActive") || !mStarBase)
        return false;
    if (crystals > 0 && !mStarBase->addCrystals(crystals, "tutorial add necessary resources"))
        return false;
    if (titan >= 1 && !mStarBase->addResource(resources::titan, titan, false))
        return false;
    if (energy >= 1 && !mStarBase->addResource(resources::energy, energy, false))
        return false;
    // Nothing was asked for, so this is a success without an action.
    if (crystals < 1 && titan < 1 && energy < 1)
        return true;
    protocol::sendStarBaseAction(protocol::sbaTutorialAddNecessaryResources,
                                 {protocol::NamedUniParam("crystals", crystals),
                                  protocol::NamedUniParam("titan", titan), protocol::NamedUniParam("energy", energy)});
    return true;
}

// Does nothing outside the own base. Afterwards addNecessaryResources refuses. The event
// registration stays until the destructor.
void Tutorial::setTutorialComplete()
{
    if (!mStarBase || mStarBase->getMode() != StarBase::modeOwn)
        return;
    protocol::sendStarBaseAction(protocol::sbaSetTutorialComplete);
    mActive = false;
    // This client has no offline mode: the analytics always hear of it.
    game_analytics::logGameEvent(2, "", 0);
}

// Only the action depends on the mode; the skip mark is set in any case. Themes and the active
// flag are not touched here.
void Tutorial::resetBaseToDefault()
{
    if (mStarBase && mStarBase->getMode() == StarBase::modeOwn)
        protocol::sendStarBaseAction(protocol::sbaSetHqLevel);
    // An offline tutorial base reset skips the script tutorial on the next own base.
    offline_mode::markSkipTutorial();
}

void Tutorial::tutorialRemoveBuilding(int32_t buildingId)
{
    // Only sends the action; nothing is removed from the local base here.
    protocol::sendStarBaseAction(protocol::sbaRemoveBuilding, {protocol::NamedUniParam("objUID", buildingId)});
}

const char* Tutorial::getInfo_getReferenceMissionName(int32_t index)
{
    // Shared by all calls, so the returned text lasts only until the next valid call. Index 0
    // gives "tutorial01".
    static SimpleString<32> sName;
    if (!ZYR_CHECK_TEXT(index >= 0 && index < getInfo_getReferenceNumMissions(),
                        "index >= 0 && index < getInfo_getReferenceNumMissions()"))
        return "";
    sName.format("tutorial%02d", index + 1);
    return sName.c_str();
}

void Tutorial::onEvent(unsigned char id, void*)
{
    // The event's data is not read; the status comes from the star base. Statuses other than
    // sFinishing are ignored.
    if (id != EVENT_ATTACK_STATUS || !mStarBase || mStarBase->getMode() != StarBase::modeAttack ||
        mStarBase->getAttackInfo().getStatus() != AttackInfo::sFinishing)
        return;
    for (const char* name : kAttackThemes)
    {
        const int32_t index = getThemeIndex(name);
        // Testing the index first avoids a report for an attack theme the player never started.
        // Each theme completed here sends its own save.
        if (index >= 0 && !mThemes[size_t(index)].complete)
            setThemeComplete(index, true);
    }
}
}  // namespace gameAPI
