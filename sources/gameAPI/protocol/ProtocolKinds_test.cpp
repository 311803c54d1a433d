/*
 * Checks the conversions between protocol numbers, the game's own kind constants and config names
 * for resources, units, technologies, heroes, buildings and research unlock targets. Valid values
 * are walked with no assert report expected, while values past the ends must give a fixed fallback
 * and, where the conversion checks its range, a report with an exact text. An AssertCapture counts
 * the reports made while it lives, so the place where a test creates one decides which calls its
 * counts cover. For units, technologies, heroes and resources without storage the protobuf name is
 * lowered and compared with the config name, so neither side can be renamed alone.
 */
#include "gameAPI/protocol/ProtocolKinds.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "builds.pb.h"
#include "heroes.pb.h"
#include "research_unlocks.pb.h"
#include "resources.pb.h"
#include "technology.pb.h"
#include "testing/LogCapture.h"
#include "units.pb.h"

namespace
{
// Takes the text by value and changes that copy, so the caller's string stays as it was.
std::string lower(std::string text)
{
    // The cast to unsigned char matters because std::tolower is undefined for negative values
    // other than EOF, and plain char may be signed.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One row for either direction of the stored resource conversion, which is why both numbers are
// plain int32_t rather than enumeration types.
struct OutOfRange
{
    int32_t input;
    int32_t expected;
    // Text of the failed check exactly as countExpression() compares it, including the leading !
    // and the inner quotes of a check written as !"text".
    const char* report;
};

// Each row is converted from the protocol, to the protocol and by name, so a swap of two values in
// one direction cannot hide behind the same swap in the other.
TEST(StoredResourceKinds, ConvertBothWaysAndByName)
{
    struct Case
    {
        int32_t proto;
        resources::ResourceType type;
        const char* name;
    };
    const Case cases[] = {
        {game_logic::resources::TITAN, resources::titan, "titan"},
        {game_logic::resources::ENERGY, resources::energy, "energy"},
        {game_logic::resources::ANTIMATTER, resources::antimatter, "antimatter"},
    };
    // Created before the loop, so the zero expected at the end covers the conversions of all three
    // rows.
    zyr_test::AssertCapture asserts;
    for (const Case& c : cases)
    {
        EXPECT_EQ(resources::fromProtoResourceType(c.proto), c.type) << c.name;
        EXPECT_EQ(resources::toProtoResourceType(c.type), c.proto) << c.name;
        EXPECT_EQ(resources::getResourceTypeByName(c.name), c.type) << c.name;
    }
    EXPECT_EQ(asserts.count(), 0u);
}

// The two directions fall back differently: an unknown protocol value becomes numResourceTypes, an
// unknown type becomes protocol 0. Zero is itself refused on the way back, so a bad type cannot
// turn into a real resource by a round trip.
TEST(StoredResourceKinds, OutOfRangeReportsAndFallsBack)
{
    const OutOfRange fromProto[] = {
        {0, resources::numResourceTypes, "!\"Unknown proto resource type!\""},
        {3, resources::numResourceTypes, "!\"Unknown proto resource type!\""},
        {5, resources::numResourceTypes, "!\"Unknown proto resource type!\""},
        {-1, resources::numResourceTypes, "!\"Unknown proto resource type!\""},
    };
    for (const OutOfRange& c : fromProto)
    {
        // A fresh capture for each row ties the expected single report to this input alone.
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(resources::fromProtoResourceType(c.input), c.expected) << c.input;
        EXPECT_EQ(asserts.countExpression(c.report), 1) << c.input;
    }
    const OutOfRange toProto[] = {
        {3, 0, "!\"Unknown resource type!\""},
        {-1, 0, "!\"Unknown resource type!\""},
    };
    for (const OutOfRange& c : toProto)
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(resources::toProtoResourceType(c.input), c.expected) << c.input;
        EXPECT_EQ(asserts.countExpression(c.report), 1) << c.input;
    }
}

// Lookup is case-sensitive, so "Titan" is unknown although "titan" is a resource. Empty and null
// names are caught by a separate check with its own text, and all four rows end in
// numResourceTypes.
TEST(StoredResourceKinds, UnknownNamesReportAndGiveNone)
{
    struct Case
    {
        const char* name;
        const char* report;
    };
    const Case cases[] = {
        {"Titan", "!\"Unknown resource name!\""},
        {"crystals", "!\"Unknown resource name!\""},
        {"", "name && *name"},
        {nullptr, "name && *name"},
    };
    for (const Case& c : cases)
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(resources::getResourceTypeByName(c.name), resources::numResourceTypes);
        // A null char pointer must not be streamed into the failure message, hence the substitute
        // text.
        EXPECT_EQ(asserts.countExpression(c.report), 1) << (c.name ? c.name : "null");
    }
}

// Every protocol value converts to the type whose config name is the
// protocol name in lower case, and back by that name.
TEST(ResourceWSKinds, EveryProtocolValueMapsToItsLowerCaseName)
{
    // One capture spans the loop and must still be empty at the count check after it, so a single
    // report from any valid value fails the test.
    zyr_test::AssertCapture asserts;
    int32_t values = 0;
    // The range is wider than the enumeration at both ends, so a value added to the message file
    // next to the present ones is picked up without editing the bounds. Numbers the enumeration
    // does not define are skipped.
    for (int32_t v = -2; v <= 60; ++v)
    {
        if (!game_logic::resources::ResourceTypeWithoutStorage_IsValid(v))
            continue;
        ++values;
        const auto proto = static_cast<game_logic::resources::ResourceTypeWithoutStorage>(v);
        const ResourceWS::ResourceType rt = ResourceWS::fromProto(v);
        // Types are the protocol values moved down by one, since the protocol starts at 1: VIP_EXP
        // is 52 in the protocol and becomes type 51.
        EXPECT_EQ(rt, v - 1);
        const std::string name = lower(game_logic::resources::ResourceTypeWithoutStorage_Name(proto));
        EXPECT_EQ(ResourceWS::getResourceTypeName(rt), name) << v;
        EXPECT_EQ(ResourceWS::getResourceTypeByName(name.c_str()), rt) << name;
    }
    // Compares the number of protocol values with the number of game types, so a kind added on one
    // side only is noticed here.
    EXPECT_EQ(values, ResourceWS::numResourceWSTypes);
    EXPECT_EQ(asserts.count(), 0u);
    // The loop compares numbers and names but no game constants. These lines tie a few constants
    // to their names and protocol values, so a shifted game enumeration shows up too.
    EXPECT_EQ(ResourceWS::getResourceTypeByName("vip_exp"), ResourceWS::VIP_EXP);
    EXPECT_STREQ(ResourceWS::getResourceTypeName(ResourceWS::VIP_EXP), "vip_exp");
    EXPECT_EQ(ResourceWS::fromProto(game_logic::resources::RED_CREDITS), ResourceWS::RED_CREDITS);
    EXPECT_EQ(ResourceWS::fromProto(game_logic::resources::DUEL_TICKET), ResourceWS::DUEL_TICKET);
}

// The fallback is the same for all rows, and what differs is which checks report. Protocol 0 would
// be type -1, and the range check refuses it as well, so it rejects negative types and not just
// large ones.
TEST(ResourceWSKinds, OutOfRangeProtocolValuesGiveNone)
{
    struct Case
    {
        int32_t proto;
        // Expected number of failures of each check, 0 or 1, kept apart because one input can fail
        // both.
        int positiveReports;
        int rangeReports;
    };
    // A value of 0 or less fails both checks; one above 53 the range check only.
    const Case cases[] = {{0, 1, 1}, {-5, 1, 1}, {54, 0, 1}, {1000, 0, 1}};
    for (const Case& c : cases)
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(ResourceWS::fromProto(c.proto), ResourceWS::numResourceWSTypes) << c.proto;
        EXPECT_EQ(asserts.countExpression("(int)protoRT > 0"), c.positiveReports) << c.proto;
        EXPECT_EQ(asserts.countExpression("rt < ResourceType::numResourceWSTypes"), c.rangeReports) << c.proto;
    }
}

// "vip" is the beginning of the real name "vip_exp" and must not match it, so the lookup has to
// compare whole names. The capital in "Titanmine_card" checks that case counts.
TEST(ResourceWSKinds, BadNamesAndTypesReport)
{
    struct Case
    {
        const char* name;
        const char* report;
    };
    const Case cases[] = {
        {"Titanmine_card", "!\"Unknown resource name!\""},
        {"vip", "!\"Unknown resource name!\""},
        {"", "name && *name"},
        {nullptr, "name && *name"},
    };
    for (const Case& c : cases)
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(ResourceWS::getResourceTypeByName(c.name), ResourceWS::numResourceWSTypes);
        EXPECT_EQ(asserts.countExpression(c.report), 1) << (c.name ? c.name : "null");
    }
    // The braces around the constant turn it into int32_t, because a braced list in a range-for
    // needs elements of one type. The rows are the first value past the end and the one before the
    // start.
    for (int32_t type : {int32_t{ResourceWS::numResourceWSTypes}, -1})
    {
        zyr_test::AssertCapture asserts;
        // An unknown type gives an empty string and not null, so callers can print or compare the
        // result without a null check.
        EXPECT_STREQ(ResourceWS::getResourceTypeName(type), "") << type;
        EXPECT_EQ(asserts.countExpression("rt < numResourceWSTypes"), 1) << type;
    }
}

// The cards of heroes, units and technologies follow their types' order.
TEST(ResourceWSKinds, CardsFollowTheirKindsOrder)
{
    namespace pr = game_logic::resources;
    // Adding a fixed offset turns a kind into its card. Heroes 1 to 3 land on 23 to 25 and units 1
    // to 10 on 26 to 35, so inserting a value in one enumeration without moving the cards breaks
    // an equality here.
    EXPECT_EQ(game_logic::heroes::TANK + 22, pr::TANK_CARD);
    EXPECT_EQ(game_logic::heroes::HEALER + 22, pr::HEALER_CARD);
    EXPECT_EQ(game_logic::units::SPACE_MARINE + 25, pr::SPACE_MARINE_CARD);
    EXPECT_EQ(game_logic::units::HEAVY_ROBOT + 25, pr::HEAVY_ROBOTS_CARD);
    EXPECT_EQ(game_logic::technology::ROCKET_STRIKE + 41, pr::ROCKET_STRIKE_CARD);
    EXPECT_EQ(game_logic::technology::HACKING + 41, pr::HACKING_CARD);
    // These two values enclose the technology cards: 1 + 41 = 42 follows BLUE_CREDITS at 41, and
    // 10 + 41 = 51 comes just before VIP_EXP at 52.
    EXPECT_EQ(pr::BLUE_CREDITS, 41);
    EXPECT_EQ(pr::VIP_EXP, 52);
}

// Runs each of the ten units through number, type and name and back again. Protocol 10 becomes
// type 9, and typeToProto(9) must give 10.
TEST(UnitKinds, EveryProtocolValueConvertsBothWaysWithItsName)
{
    zyr_test::AssertCapture asserts;
    for (int32_t v = 1; v <= 10; ++v)
    {
        // ASSERT ends the test at a missing value, since the cast and the name lookup below make
        // sense only for a defined one.
        ASSERT_TRUE(game_logic::units::UnitType_IsValid(v));
        const gameAPI::units::UnitType type = gameAPI::units::typeFromProto(v);
        EXPECT_EQ(type, v - 1);
        EXPECT_EQ(gameAPI::units::typeToProto(type), v);
        const std::string name = lower(game_logic::units::UnitType_Name(static_cast<game_logic::units::UnitType>(v)));
        EXPECT_EQ(gameAPI::units::getUnitName(type), name);
        EXPECT_EQ(gameAPI::units::getUnitTypeByName(name.c_str()), type);
    }
    EXPECT_EQ(asserts.count(), 0u);
    // The loop would pass if two game constants had changed places, so the first and last unit are
    // also checked by constant. Config names follow the protocol, not the constants: utRider is
    // found as "raider".
    EXPECT_EQ(gameAPI::units::typeFromProto(game_logic::units::SPACE_MARINE), gameAPI::units::utMarine);
    EXPECT_EQ(gameAPI::units::typeFromProto(game_logic::units::HEAVY_ROBOT), gameAPI::units::utHeavyRobot);
    EXPECT_EQ(gameAPI::units::getUnitTypeByName("raider"), gameAPI::units::utRider);
}

// From the protocol, bad values all become numUnitTypes. To the protocol, the report does not stop
// the arithmetic: type 10 still gives 10 + 1 = 11, so a caller cannot tell from the result alone
// that the type was bad.
TEST(UnitKinds, OutOfRangeReports)
{
    const char* report = "unitType < numUnitTypes";
    for (int32_t v : {0, 11, -1})
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(gameAPI::units::typeFromProto(v), gameAPI::units::numUnitTypes) << v;
        EXPECT_EQ(asserts.countExpression(report), 1) << v;
    }
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(gameAPI::units::typeToProto(gameAPI::units::numUnitTypes), 11);
        EXPECT_STREQ(gameAPI::units::getUnitName(gameAPI::units::numUnitTypes), "");
        // Two reports, one from typeToProto() and one from getUnitName(), as both calls share this
        // capture.
        EXPECT_EQ(asserts.countExpression(report), 2);
    }
    // The cast gives null the type const char*, without which the list's element type could not be
    // deduced. Unlike the resource lookups, empty and null names report the same text here as
    // unknown ones.
    for (const char* name : {"tank", "Space_marine", "", static_cast<const char*>(nullptr)})
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(gameAPI::units::getUnitTypeByName(name), gameAPI::units::numUnitTypes);
        EXPECT_EQ(asserts.countExpression("!\"Unknown unit type name!\""), 1);
    }
}

// The same round trip as for units, but without a lookup by name.
TEST(TechKinds, EveryProtocolValueConvertsBothWaysWithItsName)
{
    zyr_test::AssertCapture asserts;
    for (int32_t v = 1; v <= 10; ++v)
    {
        ASSERT_TRUE(game_logic::technology::TechnologyType_IsValid(v));
        const gameAPI::techs::TechType type = gameAPI::techs::typeFromProto(v);
        EXPECT_EQ(type, v - 1);
        EXPECT_EQ(gameAPI::techs::typeToProto(type), v);
        EXPECT_EQ(gameAPI::techs::getTechName(type), lower(game_logic::technology::TechnologyType_Name(
                                                         static_cast<game_logic::technology::TechnologyType>(v))));
    }
    EXPECT_EQ(asserts.count(), 0u);
    // Some game constants are called differently from their protocol values: ROCKET_STRIKE is
    // ttAirStrike and EMP_STRIKE is ttEMPBlock. The config name takes the protocol's word,
    // "rocket_strike", so a name cannot be derived from the constant.
    EXPECT_EQ(gameAPI::techs::typeFromProto(game_logic::technology::ROCKET_STRIKE), gameAPI::techs::ttAirStrike);
    EXPECT_STREQ(gameAPI::techs::getTechName(gameAPI::techs::ttAirStrike), "rocket_strike");
    EXPECT_EQ(gameAPI::techs::typeFromProto(game_logic::technology::EMP_STRIKE), gameAPI::techs::ttEMPBlock);
}

// Mirrors the unit borders: 0, 11 and -1 become numTechTypes, while the way back reports and still
// adds one, 10 to 11.
TEST(TechKinds, OutOfRangeReports)
{
    const char* report = "techType < numTechTypes";
    for (int32_t v : {0, 11, -1})
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(gameAPI::techs::typeFromProto(v), gameAPI::techs::numTechTypes) << v;
        EXPECT_EQ(asserts.countExpression(report), 1) << v;
    }
    // Declared after the loop, so its two reports come from the two calls below and not from the
    // rows above.
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(gameAPI::techs::typeToProto(gameAPI::techs::numTechTypes), 11);
    EXPECT_STREQ(gameAPI::techs::getTechName(gameAPI::techs::numTechTypes), "");
    EXPECT_EQ(asserts.countExpression(report), 2);
}

// Heroes have just three values, and protocol 1 to 3 become types 0 to 2.
TEST(HeroKinds, ConvertBothWaysWithNames)
{
    zyr_test::AssertCapture asserts;
    for (int32_t v = 1; v <= 3; ++v)
    {
        ASSERT_TRUE(game_logic::heroes::HeroType_IsValid(v));
        const gameAPI::heroes::Type type = gameAPI::heroes::typeFromProto(v);
        EXPECT_EQ(type, v - 1);
        EXPECT_EQ(gameAPI::heroes::typeToProto(type), v);
        EXPECT_EQ(gameAPI::heroes::getTypeName(type),
                  lower(game_logic::heroes::HeroType_Name(static_cast<game_logic::heroes::HeroType>(v))));
    }
    EXPECT_EQ(asserts.count(), 0u);
}

// The two directions report different texts. Types 3 and -1 are refused by the check and still
// converted by adding one, to 4 and 0, and each is reported twice because the name lookup checks
// it again.
TEST(HeroKinds, OutOfRangeReports)
{
    for (int32_t v : {4, 0, -1})
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(gameAPI::heroes::typeFromProto(v), gameAPI::heroes::numTypes) << v;
        EXPECT_EQ(asserts.countExpression("!\"Unknown hero type from proto!\""), 1) << v;
    }
    for (int32_t type : {3, -1})
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(gameAPI::heroes::typeToProto(type), type + 1);
        EXPECT_STREQ(gameAPI::heroes::getTypeName(type), "");
        EXPECT_EQ(asserts.countExpression("type >=0 && type < numTypes"), 2) << type;
    }
}

// Every building type but the space platform pairs with the BuildType value
// of the same name: the game's enumeration and the message file are written
// apart, so a slip in either shows here.
TEST(BuildingKinds, EveryTypeConvertsBothWaysToTheValueOfItsName)
{
    namespace bt = gameAPI::buildings;
    // The row pairs a constant's number with its spelling. ROW makes both from one token, so the
    // text cannot drift away from the constant.
    struct Row
    {
        int32_t type;
        const char* name;
    };
// clang-format off
#define ROW(name) {bt::name, #name}
    // clang-format on
    const Row rows[] = {
        ROW(btHeadquarters),
        ROW(btDronPod),
        ROW(btTitanMine),
        ROW(btEnergyGenerator),
        ROW(btAtomicCavalry),
        ROW(btTitanStorage),
        ROW(btEnergyStorage),
        ROW(btShellSquadron),
        ROW(btCommandCenter),
        ROW(btStarPort),
        ROW(btAcademy),
        ROW(btMachineShop),
        ROW(btHeavyVehicleFactory),
        ROW(btScienceFacility),
        ROW(btExperimentalLab),
        ROW(btCorporateHQ),
        ROW(btGattlingTower),
        ROW(btRocketLauncher),
        ROW(btMultiRocket),
        ROW(btAntiAircraftTower),
        ROW(btTeslaTower),
        ROW(btPlasmaTower),
        ROW(btWall),
        ROW(btTechForceZeta),
        ROW(btTitanMine_am),
        ROW(btEnergyGenerator_am),
        ROW(btGattlingTower_am),
        ROW(btRocketLauncher_am),
        ROW(btMultiRocket_am),
        ROW(btAntiAircraftTower_am),
        ROW(btTeslaTower_am),
        ROW(btPlasmaTower_am),
        ROW(btAmplifyingTower),
        ROW(btHelicopterPlatform),
        ROW(btTechCenter),
        ROW(btHeroPad),
        ROW(btSpaceShuttle),
        ROW(btGenerator_TT_am),
        ROW(btGenerator_TE_am),
        ROW(btAntimatterStorage),
        ROW(btSpaceAcademy),
        ROW(btSpaceAntiAircraftTower),
        ROW(btSpaceCommandCenter),
        ROW(btSpaceDronPod),
        ROW(btSpaceGattlingTower),
        ROW(btSpaceHeadquarters),
        ROW(btSpaceHeavyVehicleFactory),
        ROW(btSpaceMachineShop),
        ROW(btSpaceMultiRocket),
        ROW(btSpacePlasmaTower),
        ROW(btSpaceRocketLauncher),
        ROW(btSpaceTechCenter),
        ROW(btSpaceTeslaTower),
        ROW(btSpaceWall),
        ROW(btSpaceHeroPad),
        ROW(btSpaceAmplifyingTower),
    };
#undef ROW
    // There are 57 types and the platform has no row, so 56 rows are needed. A new building type
    // fails here until it gets a row.
    ASSERT_EQ(std::size(rows), size_t{bt::numBuildingTypes - 1});
    zyr_test::AssertCapture asserts;
    for (const Row& r : rows)
    {
        // Starts from the game's type, so the name compared below belongs to the value that
        // typeToProto() really chose.
        const int32_t proto = bt::typeToProto(r.type);
        ASSERT_TRUE(game_logic::builds::BuildType_IsValid(proto)) << r.name;
        EXPECT_EQ(game_logic::builds::BuildType_Name(static_cast<game_logic::builds::BuildType>(proto)), r.name);
        EXPECT_EQ(bt::typeFromProto(proto), r.type) << r.name;
    }
    EXPECT_EQ(asserts.count(), 0u);
    // The platform occupies 37 in the game's numbering but has no protocol value, so the
    // conversion cannot use one offset throughout. Moving the platform would shift the border that
    // the conversions depend on.
    EXPECT_EQ(bt::btSpacePlatform, 37);
    EXPECT_EQ(bt::numBuildingTypes, 57);
}

// Walks the edges of the building conversion, above all around 37. Protocol 37 is btSpaceShuttle
// and 38 is btGenerator_TT_am, as the platform between them is left out. Values below 1 quietly
// give -1, whereas values past the table are reported.
TEST(BuildingKinds, BordersOfTheTable)
{
    namespace bt = gameAPI::buildings;
    const char* pastTable = "buildingType < numBuildingTypes";
    const char* platform = "!\"SpacePlatform is not a type of building proto!\"";
    struct Case
    {
        // Wider than a type, because protocol inputs beyond the int32_t range are tested too.
        // INT32_MAX still comes back unchanged, but 2^31 no longer fits and becomes
        // numBuildingTypes.
        int64_t proto;
        int32_t type;
        // Null means that the row expects no report at all.
        const char* report;
    };
    const Case fromProto[] = {
        {1, bt::btHeadquarters, nullptr},
        {14, bt::btScienceFacility, nullptr},
        {15, bt::btExperimentalLab, nullptr},
        {37, bt::btSpaceShuttle, nullptr},
        {38, bt::btGenerator_TT_am, nullptr},
        {56, bt::btSpaceAmplifyingTower, nullptr},
        {0, -1, nullptr},
        {-5, -1, nullptr},
        {57, 57, pastTable},
        {1000, 1000, pastTable},
        {INT32_MAX, INT32_MAX, pastTable},
        {int64_t{1} << 31, bt::numBuildingTypes, pastTable},
        {0xffffffffLL, bt::numBuildingTypes, pastTable},
    };
    for (const Case& c : fromProto)
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(bt::typeFromProto(c.proto), c.type) << c.proto;
        // The total is checked besides the text, so a second, unexpected report would fail the
        // row.
        EXPECT_EQ(asserts.count(), c.report ? 1u : 0u) << c.proto;
        if (c.report)
        {
            EXPECT_EQ(asserts.countExpression(c.report), 1) << c.proto;
        }
    }
    // Here the first field holds the type to convert and the second the expected protocol value.
    // The platform is reported and gives 37, the shuttle's number. Below the platform one is
    // added, so -1 gives 0, and past it the number stays, so 57 gives 57.
    const Case toProto[] = {
        {bt::btHeadquarters, 1, nullptr},
        {bt::btSpaceShuttle, 37, nullptr},
        {bt::btGenerator_TT_am, 38, nullptr},
        {bt::btSpaceAmplifyingTower, 56, nullptr},
        {bt::btSpacePlatform, 37, platform},
        {57, 57, pastTable},
        {-1, 0, pastTable},
        {INT32_MIN, INT32_MIN + 1, pastTable},
        {INT32_MAX, INT32_MAX, pastTable},
    };
    for (const Case& c : toProto)
    {
        // Narrowing loses nothing, since the rows of this table all lie within int32_t.
        const int32_t type = static_cast<int32_t>(c.proto);
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(bt::typeToProto(type), c.type) << type;
        EXPECT_EQ(asserts.count(), c.report ? 1u : 0u) << type;
        if (c.report)
        {
            EXPECT_EQ(asserts.countExpression(c.report), 1) << type;
        }
    }
}

// The kind selects how the target is converted. Buildings go through the table with its gap at 37,
// while units, heroes and technologies are simply lowered by one, and an unknown kind gives -1.
TEST(ResearchedUnlockKinds, TargetsConvertByTheirKind)
{
    namespace ru = gameAPI::researchedUnlocks;
    namespace bt = gameAPI::buildings;
    struct Case
    {
        uint32_t kind;
        uint32_t target;
        int32_t type;
        // Counts just the building range check, the one report that these rows look for.
        int reports;
    };
    // The high values show that targets are read as signed: 0x80000000 gives -1 with no range
    // report. Technology 0x7fffffff gives 0x7ffffffe, so apart from the lower end the target is
    // not limited to known types.
    const Case cases[] = {
        {ru::tBuilding, 38, bt::btGenerator_TT_am, 0},
        {ru::tBuilding, 37, bt::btSpaceShuttle, 0},
        {ru::tBuilding, 1, bt::btHeadquarters, 0},
        {ru::tBuilding, 56, bt::btSpaceAmplifyingTower, 0},
        {ru::tBuilding, 0, -1, 0},
        {ru::tBuilding, 57, 57, 1},
        {ru::tBuilding, 0x80000000u, -1, 0},
        {ru::tUnit, 1, gameAPI::units::utMarine, 0},
        {ru::tUnit, 10, gameAPI::units::utHeavyRobot, 0},
        {ru::tUnit, 0, -1, 0},
        {ru::tUnit, 11, 10, 0},
        {ru::tUnit, 0xffffffffu, -1, 0},
        {ru::tHero, 3, gameAPI::heroes::healer, 0},
        {ru::tHero, 0, -1, 0},
        {ru::tHero, 4, 3, 0},
        {ru::tTech, 10, gameAPI::techs::ttHacking, 0},
        {ru::tTech, 0, -1, 0},
        {ru::tTech, 0x80000000u, -1, 0},
        {ru::tTech, 0x7fffffffu, 0x7ffffffe, 0},
        {ru::tInvalid, 5, -1, 0},
        {ru::numResearchedUnlockTypes, 5, -1, 0},
        {0x80000001u, 5, -1, 0},
    };
    for (const Case& c : cases)
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(ru::targetFromProto(c.kind, c.target), c.type) << c.kind << " " << c.target;
        EXPECT_EQ(asserts.countExpression("buildingType < numBuildingTypes"), c.reports) << c.kind << " " << c.target;
    }
    namespace pr = game_logic::research_unlocks;
    // targetFromProto() takes the kind as a bare number, so the message's kinds and the game's
    // must be numbered alike for one to be passed as the other.
    EXPECT_EQ(int{pr::BUILDING}, ru::tBuilding);
    EXPECT_EQ(int{pr::UNIT}, ru::tUnit);
    EXPECT_EQ(int{pr::HERO}, ru::tHero);
    EXPECT_EQ(int{pr::TECH}, ru::tTech);
}
}  // namespace
