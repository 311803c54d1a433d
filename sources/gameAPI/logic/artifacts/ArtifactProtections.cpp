/*
 * Holds a protection level for each artifact type and a pool of points, spends points on levels
 * and refills the pool through exchange options that work once. load() takes levels and points
 * from the profile record and, for a base in modeOwn, builds the options from config and marks the
 * used ones. canUpgrade() and canUseExchangeOption() check without changing anything; upgrade()
 * and useExchangeOption() call them first, then pay, change state and send an action. Options are
 * addressed by their position in the sorted mOptions, so an index is good only until the next
 * load().
 */
#include "gameAPI/logic/artifacts/ArtifactProtections.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/artifacts/ArtifactList.h"
#include "gameAPI/protocol/ActionNames.h"
#include "gameAPI/protocol/protocol.h"

#include "artifact_protection.pb.h"
#include "profile_data.pb.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

namespace gameAPI
{
namespace
{
using protocol::NamedUniParam;

// The module tiers' config names, by tier.
const char* const kTierNames[] = {"simple", "rare", "legendary"};
// Also stands for "no tier": tierByName() returns 3 for an unknown name, and
// getExchangeOptionModuleTier() does so for a bad index.
constexpr int32_t kNumTiers = 3;
// Numbers of a selection text are at most this long; longer ones are cut.
constexpr size_t kMaxNumberLength = 31;

plist::Elem protectionConfig()
{
    return config::getConfigByName("artifact_protection");
}

// The type is checked before getTypeName() is asked for the key; a bad type gives an empty
// element.
plist::Elem upgradeInfos(int32_t type)
{
    if (type < 0 || type >= Artifact::numTypes)
        return {};
    return plist::getElem(plist::getElem(protectionConfig(), "upgrade_infos"), Artifact::getTypeName(type));
}

// Reads one field of the entry for a level. The level is the entry's index, so entry 0 describes
// level 0. A missing entry is reported and read as 0.
int32_t infoValue(int32_t type, int32_t level, const char* key)
{
    plist::Elem entry;
    // A negative level must not reach the cast, where it would turn into a huge index; the entry
    // stays empty and fails the check below.
    if (level >= 0)
        entry = plist::getElemByIndex(upgradeInfos(type), uint32_t(level));
    if (!ZYR_CHECK_TEXT(entry, "result.isValid() && \"Fail to get artifact protection info from config!\""))
        return 0;
    return plist::getInt(plist::getElem(entry, key), 0);
}

bool validType(int32_t type)
{
    return ZYR_CHECK_TEXT(type >= 0 && type < Artifact::numTypes, "!\"Invalid artifact type!\"");
}

// An option's id: its entry's name as a decimal number, 0 when it is none.
int32_t idOf(const char* name)
{
    if (!name || !*name)
        return 0;
    errno = 0;
    char* end = nullptr;
    const long value = strtol(name, &end, 10);
    // The whole name has to be a number: "12" gives 12, while "12a" stops at the letter and gives
    // 0. The range test matters where long is wider than 32 bits.
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return 0;
    return int32_t(value);
}

int32_t tierByName(const char* name)
{
    for (int32_t tier = 0; name && tier < kNumTiers; ++tier)
        if (strcmp(kTierNames[tier], name) == 0)
            return tier;
    return kNumTiers;
}

// One field of a selection: digits only, within int32.
bool parseNumber(const char* begin, size_t length, int32_t& out)
{
    // The cut bounds the work but seldom rescues the text: 31 digits still exceed int32 unless
    // enough of them are leading zeros, and then the range test below refuses the field.
    if (length > kMaxNumberLength)
    {
        ZYR_REPORT("len < SIZE");
        length = kMaxNumberLength;
    }
    if (length == 0)
        return false;
    int64_t value = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (begin[i] < '0' || begin[i] > '9')
            return false;
        value = value * 10 + (begin[i] - '0');
        // Tested after each digit, so `value` never passes 2147483647 * 10 + 9 and cannot overflow
        // 64 bits, however many digits follow.
        if (value > INT32_MAX)
            return false;
    }
    out = int32_t(value);
    return true;
}
}  // namespace

// Reads type and count in turn, separated by bars: "5|2|7|1|5|3" gives {5, 5} and {7, 1}. Null or
// empty text is valid and gives no parts. A bad field or an overflowing sum gives false and an
// empty `out`, never a partial result.
bool ArtifactProtections::parseSelection(const char* text, std::vector<SelectionPart>& out)
{
    out.clear();
    if (!text || !*text)
        return true;
    std::vector<int32_t> numbers;
    for (const char* at = text;;)
    {
        // An empty field is an error, so "5||2" and a trailing bar as in "5|2|" are both refused
        // by parseNumber().
        const char* bar = strchr(at, '|');
        const size_t length = bar ? size_t(bar - at) : strlen(at);
        int32_t value = 0;
        if (!parseNumber(at, length, value))
        {
            out.clear();
            return false;
        }
        numbers.push_back(value);
        if (!bar)
            break;
        at = bar + 1;
    }
    // Pairs of one type add up; the order of first appearance is kept.
    std::map<int32_t, size_t> slot;
    // Steps over whole pairs; the bound i + 1 keeps a last number without a partner from being
    // read as a pair.
    for (size_t i = 0; i + 1 < numbers.size(); i += 2)
    {
        const auto found = slot.find(numbers[i]);
        if (found == slot.end())
        {
            // The slot is an index and not a pointer, because push_back may move the elements of
            // `out`.
            slot[numbers[i]] = out.size();
            out.push_back({numbers[i], numbers[i + 1]});
            continue;
        }
        SelectionPart& part = out[found->second];
        if (int64_t(part.count) + numbers[i + 1] > INT32_MAX)
        {
            out.clear();
            return false;
        }
        part.count += numbers[i + 1];
    }
    return true;
}

// Everything is reset before the record is looked at, so a record without protections returns
// false and leaves no levels, points or options from an earlier load.
bool ArtifactProtections::load(const game_logic::profile_data::StarBase& record)
{
    mOptions.clear();
    std::fill(std::begin(mLevels), std::end(mLevels), 0);
    mPoints = 0;
    if (!record.has_artifact_protections())
        return false;
    const game_logic::artifact_protection::ArtifactProtections& protections = record.artifact_protections();
    mPoints =
        protections.amplifying_points() > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(protections.amplifying_points());
    for (const auto& entry : protections.protections())
    {
        // The record numbers artifact types from 1 and mLevels from 0: a stored 1 fills slot 0. A
        // stored 0 becomes -1, which is reported and skipped so that it does not write outside the
        // array.
        const int32_t type = int32_t(entry.artifact_type()) - 1;
        if (!ZYR_CHECK_TEXT(type >= 0 && type < Artifact::numTypes, "!\"Invalid artifact type for protection!\""))
            continue;
        mLevels[type] = entry.level() > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(entry.level());
    }
    if (mStarBase && mStarBase->getMode() == StarBase::modeOwn)
    {
        // The options must exist before the used ones can be marked. Bases in other modes keep an
        // empty list, so every option index is invalid for them.
        buildOptions();
        for (uint32_t id : protections.used_exchange_options())
            for (ExchangeOption& option : mOptions)
                if (int64_t(option.id) == int64_t(id))
                {
                    // Both ids are compared in 64 bits, since in a mixed 32-bit comparison -1
                    // would equal 4294967295. Only the first option with the id is marked.
                    option.used = true;
                    break;
                }
    }
    return true;
}

void ArtifactProtections::buildOptions()
{
    const plist::Elem options = plist::getElem(protectionConfig(), "exchange_options");
    if (!options)
        return;
    for (plist::Element** it = plist::begin(options); it != plist::end(options); ++it)
    {
        const plist::Elem entry(*it);
        ExchangeOption option;
        option.id = idOf(plist::getName(entry));
        // The cost fields are tried in a fixed order: a resource type wins over a module tier, and
        // that over the artifact flag. `kind` is set only when the name resolves, so an unknown
        // name leads to the rejection below.
        if (const plist::Elem resource = plist::getElem(entry, "resource_type"))
        {
            const char* name = plist::getString(resource, "");
            // Crystals are told apart by name first because they are checked and paid through
            // calls of their own, not as a resource type.
            if (strcmp(name, "crystal") == 0)
            {
                option.kind = aptCrystal;
            }
            else
            {
                const int32_t type = resources::getResourceTypeByName(name);
                if (type >= 0 && type < resources::numResourceTypes)
                {
                    option.kind = aptResource;
                    option.resource = type;
                }
            }
        }
        else if (const plist::Elem tier = plist::getElem(entry, "module_tier"))
        {
            option.tier = tierByName(plist::getString(tier, ""));
            if (option.tier < kNumTiers)
                option.kind = aptModule;
        }
        else if (plist::getBool(plist::getElem(entry, "artifact"), false))
        {
            option.kind = aptArtifact;
        }
        option.count = plist::getInt(plist::getElem(entry, "count"), 0);
        option.points = plist::getInt(plist::getElem(entry, "points"), 0);
        // Counts and points below 0 would pay the player: such an option is
        // as invalid as one without them.
        if (option.id == -1 || option.kind == numExchangeOptionCostType || option.count <= 0 || option.points <= 0)
        {
            ZYR_REPORT("!\"Invalid exchange option params!\"");
            continue;
        }
        mOptions.push_back(option);
    }
    // Sorting makes an option's index follow its id and not its place in the config; the stable
    // sort keeps options with equal ids in config order.
    std::stable_sort(mOptions.begin(), mOptions.end(),
                     [](const ExchangeOption& a, const ExchangeOption& b) { return a.id < b.id; });
}

int32_t ArtifactProtections::getProtectLevel(int32_t type) const
{
    return validType(type) ? mLevels[type] : 0;
}

// Level 0 means no protection and gives 0 without reading the config, whatever entry 0 holds
// there.
int32_t ArtifactProtections::getProtectionValue(int32_t type) const
{
    if (!validType(type) || mLevels[type] == 0)
        return 0;
    return getInfo_protectionValue(type, mLevels[type]);
}

// The price stands in the entry of the level to be reached: at level 2 it is read from entry 3.
int32_t ArtifactProtections::getUpgradeCost(int32_t type) const
{
    return validType(type) ? getInfo_pointsRequired(type, mLevels[type] + 1) : 0;
}

bool ArtifactProtections::canUpgrade(int32_t type) const
{
    // The maximum is tested before the next level's values are read, so a fully upgraded type does
    // not trigger a report about a missing entry.
    if (!validType(type) || mLevels[type] >= getInfo_maxLevel(type))
        return false;
    const int32_t next = mLevels[type] + 1;
    // The points, the base and its headquarters level must all fit. upgrade() relies on the
    // mStarBase test here and uses the pointer without another.
    return mPoints >= getInfo_pointsRequired(type, next) && mStarBase &&
           mStarBase->getMainHeadquartersLevel() >= getInfo_minHQLevel(type, next);
}

bool ArtifactProtections::upgrade(int32_t type)
{
    if (!canUpgrade(type))
    {
        ZYR_REPORT("!\"Attemp to impossible protection upgrade!\"");
        return false;
    }
    // Paid before the level rises, since the price is looked up from the current level; after the
    // increment the same line would charge for the level beyond.
    mPoints -= getInfo_pointsRequired(type, mLevels[type] + 1);
    ++mLevels[type];
    // The type goes out counted from 1, the reverse of the step in load().
    protocol::sendStarBaseAction(protocol::sbaUpgradeArtifactProtection,
                                 {NamedUniParam("artifact_type", uint32_t(type + 1))});
    mStarBase->updatePower("anti_artifacts");
    return true;
}

// The pointer leads into mOptions and is lost when load() rebuilds it, so callers read what they
// need at once.
const ArtifactProtections::ExchangeOption* ArtifactProtections::option(int32_t index) const
{
    if (index < 0 || size_t(index) >= mOptions.size())
    {
        ZYR_REPORT("!\"Invalid exchange option index!\"");
        return nullptr;
    }
    return &mOptions[size_t(index)];
}

int32_t ArtifactProtections::getExchangeOptionPointsAmount(int32_t index) const
{
    const ExchangeOption* found = option(index);
    return found ? found->points : 0;
}

int32_t ArtifactProtections::getExchangeOptionCostType(int32_t index) const
{
    const ExchangeOption* found = option(index);
    return found ? found->kind : numExchangeOptionCostType;
}

int32_t ArtifactProtections::getExchangeOptionCostAmount(int32_t index) const
{
    const ExchangeOption* found = option(index);
    return found ? found->count : 0;
}

int32_t ArtifactProtections::getExchangeOptionResourceType(int32_t index) const
{
    const ExchangeOption* found = option(index);
    return found ? found->resource : resources::numResourceTypes;
}

int32_t ArtifactProtections::getExchangeOptionModuleTier(int32_t index) const
{
    const ExchangeOption* found = option(index);
    return found ? found->tier : kNumTiers;
}

// Tells only whether the option is still unused; whether the price can be paid is the business of
// canUseExchangeOption().
bool ArtifactProtections::isExchangeOptionAvailable(int32_t index) const
{
    const ExchangeOption* found = option(index);
    return found && !found->used;
}

// Needs a base, which canUseExchangeOption() has tested. It also counts on parseSelection() having
// merged equal types: with 4 parts owned, two separate entries of 3 for one type would each pass,
// but merged they ask for 6 and fail.
bool ArtifactProtections::canPayParts(const ExchangeOption& option, const std::vector<SelectionPart>& parts) const
{
    const ArtifactList& list = mStarBase->getArtifacts();
    int64_t sum = 0;
    if (option.kind == aptArtifact)
    {
        if (parts.empty())
        {
            // Without a selection the question is whether the parts of all artifacts together
            // would do; the walk stops as soon as they reach the price.
            for (const ArtifactList::ArtifactPtr& artifact : list.getArtifacts())
                if ((sum += artifact->getPartsCount()) >= option.count)
                    return true;
            return false;
        }
        for (const SelectionPart& part : parts)
        {
            const Artifact* artifact = list.getArtifactByType(part.type);
            // One type that is missing or short refuses the whole selection, even if the others
            // would cover the price.
            if (!artifact || artifact->getPartsCount() < part.count)
                return false;
            sum += part.count;
        }
        return sum >= option.count;
    }
    // Module parts of the option's tier.
    const Inventory& inventory = mStarBase->getInventory();
    if (parts.empty())
    {
        // Walks the modules of this tier by position until there is none left, adding up their
        // parts just as for artifacts.
        for (uint32_t n = 0; const Module* module = inventory.getModuleByTier(option.tier, n); ++n)
            if ((sum += module->getPartsCount()) >= option.count)
                return true;
        return false;
    }
    for (const SelectionPart& part : parts)
    {
        const Module* module = inventory.getModuleByTypeAndTier(part.type, option.tier);
        if (!module || module->getPartsCount() < part.count)
            return false;
        sum += part.count;
    }
    return sum >= option.count;
}

bool ArtifactProtections::canUseExchangeOption(int32_t index, const char* selection) const
{
    const ExchangeOption* found = option(index);
    if (!found || found->used || !mStarBase)
        return false;
    std::vector<SelectionPart> parts;
    switch (found->kind)
    {
    case aptResource:
        return mStarBase->canSpendResource(found->resource, found->count);
    case aptCrystal:
        return mStarBase->hasCrystals(found->count);
    case aptModule:
    case aptArtifact:
        // Malformed text is refused here, before any part is looked up.
        return parseSelection(selection, parts) && canPayParts(*found, parts);
    default:
        return true;
    }
}

// Everything is checked before anything is paid. The payment also fills the message, which tells
// the server which parts were used; resources and crystals need only the option id.
bool ArtifactProtections::useExchangeOption(int32_t index, const char* selection)
{
    if (!canUseExchangeOption(index, selection))
    {
        ZYR_REPORT("!\"Invalid attempt to use exchange option!\"");
        return false;
    }
    // The cast and the access rely on the successful check above, which also proves that the index
    // is valid and mStarBase is set.
    ExchangeOption& chosen = mOptions[size_t(index)];
    game_logic::artifact_protection::ExchangeAmplifyingPointsData message;
    message.set_option_id(uint32_t(chosen.id));
    std::vector<SelectionPart> parts;
    // The result can be ignored: for modules and artifacts the check has already parsed the same
    // text, and the other kinds do not use the parts.
    parseSelection(selection, parts);
    switch (chosen.kind)
    {
    case aptResource:
        mStarBase->addResource(chosen.resource, -chosen.count, false);
        break;
    case aptCrystal:
        mStarBase->addCrystals(-chosen.count, "exchange option");
        break;
    case aptModule:
    {
        // An empty selection can pass the check, which then looks at all parts together, but
        // paying needs to know which to take. It is refused before points, parts or the used mark
        // change.
        if (parts.empty())
        {
            ZYR_REPORT("!\"Invalid modules information!\"");
            return false;
        }
        Inventory& inventory = mStarBase->getInventory();
        for (const SelectionPart& part : parts)
        {
            Module* module = inventory.getModuleByTypeAndTier(part.type, chosen.tier);
            if (!module)
                continue;
            // Limiting to what the module holds keeps its part count from going below zero, and
            // the message carries the number really taken.
            const int32_t taken = std::min(part.count, module->getPartsCount());
            module->spendParts(taken);
            auto* info = message.add_modules();
            info->set_module_type(game_logic::modules::ModuleType(Module::typeToProto(module->getType())));
            info->set_tier(game_logic::modules::TierType(Module::tierToProto(module->getTier())));
            info->set_count(uint32_t(taken));
        }
        break;
    }
    case aptArtifact:
    {
        if (parts.empty())
        {
            ZYR_REPORT("!\"Invalid artifact information!\"");
            return false;
        }
        ArtifactList& list = mStarBase->getArtifacts();
        for (const SelectionPart& part : parts)
        {
            Artifact* artifact = list.getArtifactByType(part.type);
            if (!artifact)
                continue;
            // Works as for modules: the artifact never drops below zero parts, and the server is
            // told the same number that was removed here.
            const int32_t taken = std::min(part.count, artifact->getPartsCount());
            artifact->setPartsCount(artifact->getPartsCount() - taken);
            auto* info = message.add_artifacts();
            info->set_artifact_type(game_logic::modules::ArtifactType(part.type + 1));
            info->set_count(uint32_t(taken));
        }
        break;
    }
    default:
        break;
    }
    // Adds in 64 bits and stops at the int32 maximum: 2147483600 plus 100 gives 2147483647, not a
    // negative pool.
    mPoints = int32_t(std::min<int64_t>(int64_t(mPoints) + chosen.points, INT32_MAX));
    // Marked at once, so a second use fails in canUseExchangeOption() without waiting for a new
    // record.
    chosen.used = true;
    // The message goes whole, zero bytes included.
    const std::string bytes = message.SerializeAsString();
    // The parameter takes a pointer into `bytes`, so the string is a named local that lives until
    // the action has been handed over.
    const NamedUniParam param("exchange_amplifying_points_data",
                              protocol::RawBytes{bytes.data(), uint32_t(bytes.size())});
    protocol::sendStarBaseActionArgs(protocol::sbaExchangeAmplifyingPoints, &param, 1);
    return true;
}

int32_t ArtifactProtections::getInfo_maxLevel(int32_t type)
{
    const plist::Elem infos = upgradeInfos(type);
    if (!ZYR_CHECK_TEXT(infos && plist::getNumElems(infos) > 0,
                        "!\"Fail to get artifact protection info from config!\""))
        return 0;
    // The entries start at level 0, so the highest level is one less than their number: four
    // entries allow levels 0 to 3. With no entries the maximum is 0, and canUpgrade() refuses.
    return int32_t(plist::getNumElems(infos)) - 1;
}

int32_t ArtifactProtections::getInfo_protectionValue(int32_t type, int32_t level)
{
    return infoValue(type, level, "bonus");
}

int32_t ArtifactProtections::getInfo_minHQLevel(int32_t type, int32_t level)
{
    return infoValue(type, level, "hq_required");
}

int32_t ArtifactProtections::getInfo_pointsRequired(int32_t type, int32_t level)
{
    return infoValue(type, level, "points_required");
}
}  // namespace gameAPI
