#include "gameAPI/logic/Settings/StarBaseAccountRecords.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"

#include "profile_data.pb.h"

#include <memory>
#include <unordered_map>

namespace gameAPI
{
namespace
{
std::unordered_map<const StarBase*, std::unique_ptr<StarBaseAccountRecords>>& registry()
{
    static std::unordered_map<const StarBase*, std::unique_ptr<StarBaseAccountRecords>> sRegistry;
    return sRegistry;
}

StarBaseAccountRecords& of(StarBase& base)
{
    StarBaseAccountRecords* found = StarBaseAccountRecords::find(&base);
    ZYR_FATAL_CHECK(found);
    return *found;
}
}  // namespace

void StarBaseAccountRecords::create(StarBase& base, const game_logic::profile_data::ProfileData& profile)
{
    auto& slot = registry()[&base];
    slot = std::make_unique<StarBaseAccountRecords>(&base);
    slot->mSettings.load(&profile);
    if (base.getMode() == StarBase::modeOwn)
        slot->mAuthorization.load(profile);
}

void StarBaseAccountRecords::destroy(const StarBase& base)
{
    registry().erase(&base);
}

StarBaseAccountRecords* StarBaseAccountRecords::find(const StarBase* base)
{
    auto found = registry().find(base);
    return found == registry().end() ? nullptr : found->second.get();
}

Settings& getSettings(StarBase& base)
{
    return of(base).mSettings;
}

Authorization& getAuthorization(StarBase& base)
{
    return of(base).mAuthorization;
}
}  // namespace gameAPI
