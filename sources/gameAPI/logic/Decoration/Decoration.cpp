/*
 * Creates, prices, moves and sells the decorations of a star base and sends the server an action
 * for purchases, moves and sales. A purchase passes the limit, the price and the map before
 * crystals are spent; make() then registers the object, sends the action and hands it to the
 * scene. Loading from a profile record takes a shorter path that sends nothing. Positions are kept
 * in map cells and become server cells only while an action is built. The registry follows the
 * object's lifetime: the constructor enters it, the destructor leaves it.
 */
#include "gameAPI/logic/Decoration/Decoration.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/map/MapCoords.h"

#include "decorations.pb.h"

#include <cmath>
#include <cstring>

namespace gameAPI
{
namespace
{
using protocol::NamedUniParam;

struct TypeRow
{
    const char* name;
    int32_t size;  // side of the square footprint, in cells
};
// Indexed by Decoration::Type, so the rows must stay in the order of the enum. A row too few would
// still compile and leave a null name at the end, which the strcmp in getTypeByName would then
// read.
const TypeRow kTypes[Decoration::numDecorationTypes] = {
    {"flag_rus", 2},           {"flag_aus", 2},           {"flag_blr", 2},           {"flag_bra", 2},
    {"flag_can", 2},           {"flag_deu", 2},           {"flag_dnk", 2},           {"flag_fra", 2},
    {"flag_gbr", 2},           {"flag_idn", 2},           {"flag_ind", 2},           {"flag_jpn", 2},
    {"flag_kaz", 2},           {"flag_kor", 2},           {"flag_mys", 2},           {"flag_sgp", 2},
    {"flag_swe", 2},           {"flag_ukr", 2},           {"flag_usa", 2},           {"flag_vnm", 2},
    {"dec_ancient_idol_1", 2}, {"dec_ancient_idol_2", 2}, {"dec_ancient_idol_3", 2}, {"dec_ancient_idol_4", 2},
    {"dec_ancient_idol_5", 2}, {"dec_atomium", 6},        {"dec_bones", 6},          {"dec_old_spaceship", 8},
};

bool validType(int32_t type)
{
    // The check yields its condition besides reporting, so callers can branch on it. A negative
    // type fails as well, though the text names only the upper bound.
    return ZYR_CHECK_TEXT(type >= 0 && type < Decoration::numDecorationTypes, "type < numDecorationTypes");
}

plist::Element* configNamed(const char* name)
{
    return config::getConfigByName(name);
}

// The cell in the server's numbering, as the actions carry it.
NamedUniParam serverX(const Vec2& cell)
{
    // The position may hold a fraction while the server counts whole cells: x 30.6 goes out as 28.
    return NamedUniParam("x", map::wholeCell(map::toServerCoord(cell).x));
}
NamedUniParam serverY(const Vec2& cell)
{
    return NamedUniParam("y", map::wholeCell(map::toServerCoord(cell).y));
}

bool sameCell(const Vec2& a, const Vec2& b)
{
    // Compares whole cells, so 10.8 and 10.2 are the same. NaN equals nothing, not even itself, so
    // a move to or from such a position always counts as a change.
    return std::trunc(a.x) == std::trunc(b.x) && std::trunc(a.y) == std::trunc(b.y);
}
}  // namespace

Decoration::Decoration(uint32_t uid, StarBase* starBase, int32_t type) : BaseObjectUID(starBase, uid), mType(type)
{
    // This only reports. buy, tutorCreate and createFromInfo turn a bad type away before they
    // construct.
    validType(type);
    if (mStarBase)
        mRegistered = mStarBase->addDecoration(this);
}

Decoration::~Decoration()
{
    // A decoration the star base refused was never in the registry, so it must not be taken out of
    // it.
    if (mRegistered && mStarBase)
        mStarBase->removeDecoration(this);
}

// The shared end of buy and tutorCreate, which differ in their checks and in the action. The id
// and the position must be set before the action is built and before the scene hears of the
// object. After a false answer from onDecorationCreated the pointer is dead and only null may be
// returned.
Decoration* Decoration::make(int32_t type, StarBase* starBase, const Vec2& cell, int32_t action)
{
    auto* decoration = new Decoration(0, starBase, type);
    if (!decoration->mRegistered)
    {
        // A constructor cannot answer failure, so the flag tells it. Nothing has been sent yet,
        // and the destructor leaves the registry alone.
        delete decoration;
        return nullptr;
    }
    decoration->mPosition = cell;
    protocol::sendStarBaseAction(uint32_t(action), {NamedUniParam("objUID", int32_t(decoration->mUID)),
                                                    NamedUniParam("decoration_type", toProtocolType(type)),
                                                    serverX(cell), serverY(cell)});
    // Deletes the decoration again when its scene object cannot stand on the
    // map; the callers asked the map first, so that only a scene object with
    // a larger footprint than its type's, or none at all, gets here.
    if (!GameAPIEventHandler::onDecorationCreated(decoration))
        return nullptr;
    return decoration;
}

Decoration* Decoration::buy(int32_t type, StarBase* starBase, const Vec2& cell)
{
    if (!ZYR_CHECK(starBase) || !validType(type))
        return nullptr;
    // With a limit of 2 and two already standing, the third is refused. A type without a limit
    // entry has a maximum of 0 and can never be bought.
    if (starBase->getDecorationsCountOfType(type) >= getMaxCount(type, starBase->getHeadquartersLevel()))
    {
        ZYR_REPORT("!\"Can't buy decoration! Limit reached!\"");
        return nullptr;
    }
    // Read once, so that the amount checked is the amount spent.
    const int32_t price = getCostCrystals(type);
    if (!starBase->hasCrystals(price))
    {
        ZYR_REPORT("!\"Can't buy decoration! Not enough crystals!\"");
        return nullptr;
    }
    // Nothing is spent or sent for a decoration the map would turn away.
    if (!GameAPIEventHandler::canDecorationStand(type, cell))
        return nullptr;
    // Spending comes before make(), so the scripts hear of the crystals before the new map object.
    starBase->addCrystals(-price, "Decor buy");
    return make(type, starBase, cell, protocol::sbaDecorationBuy);
}

Decoration* Decoration::tutorCreate(int32_t type, StarBase* starBase, const Vec2& cell)
{
    if (!ZYR_CHECK(starBase) || !validType(type))
        return nullptr;
    // The map is still asked, although the limit and the crystals are not.
    if (!GameAPIEventHandler::canDecorationStand(type, cell))
        return nullptr;
    return make(type, starBase, cell, protocol::sbaDecorationSet);
}

Decoration* Decoration::createFromInfo(const game_logic::decorations::Decoration* info, StarBase* starBase)
{
    if (!ZYR_CHECK_TEXT(starBase && info, "starBase && info"))
        return nullptr;
    const int32_t protoType = int32_t(info->decoration_type());
    // Records number the types from 1, the table from 0. With 28 types, 1 to 28 pass and become 0
    // to 27; a 0 would turn into -1.
    if (!ZYR_CHECK_TEXT(protoType >= 1 && protoType <= numDecorationTypes, "decorationType < numDecorationTypes"))
        return nullptr;
    // The record's own uid is kept, so later actions name the object the server already knows.
    auto* decoration = new Decoration(info->uid(), starBase, protoType - 1);
    if (!decoration->mRegistered)
    {
        delete decoration;
        return nullptr;
    }
    // The inverse of the conversion used for sending: a record at 30, 40 stands at map cell 32,
    // 42.
    decoration->mPosition = map::fromServerCoord(float(info->position().x()), float(info->position().y()));
    return decoration;
}

void Decoration::destroy(Decoration* decoration)
{
    delete decoration;
}

const char* Decoration::getTypeName(int32_t type)
{
    return validType(type) ? kTypes[type].name : "";
}

int32_t Decoration::getTypeByName(const char* name)
{
    // A null name skips the search and ends like an unknown one. The value returned is one past
    // the last type, which getSize and getTypeName reject.
    if (name)
        for (int32_t type = 0; type < numDecorationTypes; ++type)
            if (strcmp(kTypes[type].name, name) == 0)
                return type;
    ZYR_REPORT("!\"Unknown decoration type name!\"");
    return numDecorationTypes;
}

int32_t Decoration::getSize(int32_t type)
{
    if (!ZYR_CHECK_TEXT(type >= 0 && type < numDecorationTypes, "false"))
        return 0;
    return kTypes[type].size;
}

int32_t Decoration::toProtocolType(int32_t type)
{
    ZYR_CHECK_TEXT(type < numDecorationTypes, "decorationType < numDecorationTypes");
    return type + 1;
}

int32_t Decoration::fromProtocolType(int32_t protocolType)
{
    ZYR_CHECK_TEXT(protocolType <= numDecorationTypes, "decorationType < numDecorationTypes");
    return protocolType - 1;
}

int32_t Decoration::getMaxCount(int32_t type, int32_t headquartersLevel)
{
    const char* name = getTypeName(type);
    const plist::Elem limits = plist::getElem(configNamed("decoration_limit"), name);
    // Level 0 is reported too but still goes on to read entry 0; only a negative level stops
    // below.
    ZYR_CHECK_TEXT(bool(limits) && headquartersLevel >= 1, "limitElem.isValid() && (headquartersLevel >= 1)");
    // A negative level reads nothing of the array.
    if (!limits || headquartersLevel < 0)
        return 0;
    const int32_t n = int32_t(plist::getNumElems(limits));
    // The level itself is the index. In an array of five, level 4 reads index 4, and so do levels
    // 5 and 9.
    const int32_t index = n > 0 && headquartersLevel >= n ? n - 1 : headquartersLevel;
    return plist::getInt(plist::getElemByIndex(limits, uint32_t(index)), 0);
}

int32_t Decoration::getCostCrystals(int32_t type)
{
    const plist::Elem attr = plist::getElem(configNamed("decorations"), getTypeName(type));
    ZYR_CHECK_TEXT(bool(attr), "attr.isValid()");
    return plist::getInt(plist::getElem(attr, "cost_crystals"), 0);
}

bool Decoration::setPosition(const Vec2& cell)
{
    // Within the same cell not even the fraction is stored. Otherwise the position keeps it,
    // though the action carries whole cells.
    if (sameCell(cell, mPosition))
        return false;
    mPosition = cell;
    const NamedUniParam uid("objUID", int32_t(mUID));
    // The editor has its own action for the same move. Any other mode, or no star base at all,
    // uses the ordinary one.
    if (mStarBase && mStarBase->getMode() == StarBase::modeEditor)
        protocol::sendEditorAction(protocol::sbeaDecorationSetPosition, {uid, serverX(cell), serverY(cell)});
    else
        protocol::sendStarBaseAction(protocol::sbaDecorationSetPosition, {uid, serverX(cell), serverY(cell)});
    return true;
}

bool Decoration::devSetPosition(const Vec2& cell)
{
    if (sameCell(cell, mPosition))
        return false;
    // Asked after the cell comparison, so a move that changes nothing raises no report about
    // developer rights.
    if (!ZYR_CHECK_TEXT(getStarBase() && getStarBase()->isDeveloper(), "getStarBase() && getStarBase()->isDeveloper()"))
        return false;
    mPosition = cell;
    protocol::sendDeveloperAction(protocol::sbdaDecorationSetPosition,
                                  {NamedUniParam("objUID", uint32_t(mUID)), serverX(cell), serverY(cell)});
    return true;
}

bool Decoration::sell()
{
    protocol::sendStarBaseAction(protocol::sbaDecorationSell, {NamedUniParam("objUID", int32_t(mUID))});
    // Multiplied before dividing, since 50 / 100 alone would be 0 in integers. A price of 15 at 50
    // percent gives 750 / 100 = 7, at 33 percent 495 / 100 = 4.
    const int32_t refund = getCostCrystals(mType) * resources::getCancelResourceRestorePercent() / 100;
    if (mStarBase && refund > 0)
        mStarBase->addCrystals(refund, "Decor sell");
    announceSoldAndDelete();
    return true;
}

bool Decoration::tutorSell()
{
    protocol::sendStarBaseAction(protocol::sbaDecorationRemove, {NamedUniParam("objUID", int32_t(mUID))});
    announceSoldAndDelete();
    return true;
}

// Ends the object's life, so callers must not touch a member afterwards. The handler gets the uid,
// not the pointer, and runs while the object still exists and is registered.
void Decoration::announceSoldAndDelete()
{
    if (mStarBase)
        if (GameAPIEventHandler* handler = mStarBase->getEventHandler())
            handler->onDecorationSold(uint32_t(mUID));
    // Needs an object made with new, as the factories do; the destructor takes it out of the
    // registry.
    delete this;
}
}  // namespace gameAPI
