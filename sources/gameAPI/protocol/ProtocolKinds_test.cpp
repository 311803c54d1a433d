#include "gameAPI/protocol/ProtocolKinds.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "heroes.pb.h"
#include "resources.pb.h"
#include "technology.pb.h"
#include "testing/LogCapture.h"
#include "units.pb.h"

namespace
{
std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct OutOfRange
{
    int32_t input;
    int32_t expected;
    const char* report;
};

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
    zyr_test::AssertCapture asserts;
    for (const Case& c : cases)
    {
        EXPECT_EQ(resources::fromProtoResourceType(c.proto), c.type) << c.name;
        EXPECT_EQ(resources::toProtoResourceType(c.type), c.proto) << c.name;
        EXPECT_EQ(resources::getResourceTypeByName(c.name), c.type) << c.name;
    }
    EXPECT_EQ(asserts.count(), 0u);
}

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
        EXPECT_EQ(asserts.countExpression(c.report), 1) << (c.name ? c.name : "null");
    }
}

// Every protocol value converts to the type whose config name is the
// protocol name in lower case, and back by that name.
TEST(ResourceWSKinds, EveryProtocolValueMapsToItsLowerCaseName)
{
    zyr_test::AssertCapture asserts;
    int32_t values = 0;
    for (int32_t v = -2; v <= 60; ++v)
    {
        if (!game_logic::resources::ResourceTypeWithoutStorage_IsValid(v))
            continue;
        ++values;
        const auto proto = static_cast<game_logic::resources::ResourceTypeWithoutStorage>(v);
        const ResourceWS::ResourceType rt = ResourceWS::fromProto(v);
        EXPECT_EQ(rt, v - 1);
        const std::string name = lower(game_logic::resources::ResourceTypeWithoutStorage_Name(proto));
        EXPECT_EQ(ResourceWS::getResourceTypeName(rt), name) << v;
        EXPECT_EQ(ResourceWS::getResourceTypeByName(name.c_str()), rt) << name;
    }
    EXPECT_EQ(values, ResourceWS::numResourceWSTypes);
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_EQ(ResourceWS::getResourceTypeByName("vip_exp"), ResourceWS::VIP_EXP);
    EXPECT_STREQ(ResourceWS::getResourceTypeName(ResourceWS::VIP_EXP), "vip_exp");
    EXPECT_EQ(ResourceWS::fromProto(game_logic::resources::RED_CREDITS), ResourceWS::RED_CREDITS);
    EXPECT_EQ(ResourceWS::fromProto(game_logic::resources::DUEL_TICKET), ResourceWS::DUEL_TICKET);
}

TEST(ResourceWSKinds, OutOfRangeProtocolValuesGiveNone)
{
    struct Case
    {
        int32_t proto;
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
    for (int32_t type : {int32_t{ResourceWS::numResourceWSTypes}, -1})
    {
        zyr_test::AssertCapture asserts;
        EXPECT_STREQ(ResourceWS::getResourceTypeName(type), "") << type;
        EXPECT_EQ(asserts.countExpression("rt < numResourceWSTypes"), 1) << type;
    }
}

// The cards of heroes, units and technologies follow their types' order.
TEST(ResourceWSKinds, CardsFollowTheirKindsOrder)
{
    namespace pr = game_logic::resources;
    EXPECT_EQ(game_logic::heroes::TANK + 22, pr::TANK_CARD);
    EXPECT_EQ(game_logic::heroes::HEALER + 22, pr::HEALER_CARD);
    EXPECT_EQ(game_logic::units::SPACE_MARINE + 25, pr::SPACE_MARINE_CARD);
    EXPECT_EQ(game_logic::units::HEAVY_ROBOT + 25, pr::HEAVY_ROBOTS_CARD);
    EXPECT_EQ(game_logic::technology::ROCKET_STRIKE + 41, pr::ROCKET_STRIKE_CARD);
    EXPECT_EQ(game_logic::technology::HACKING + 41, pr::HACKING_CARD);
    EXPECT_EQ(pr::BLUE_CREDITS, 41);
    EXPECT_EQ(pr::VIP_EXP, 52);
}

TEST(UnitKinds, EveryProtocolValueConvertsBothWaysWithItsName)
{
    zyr_test::AssertCapture asserts;
    for (int32_t v = 1; v <= 10; ++v)
    {
        ASSERT_TRUE(game_logic::units::UnitType_IsValid(v));
        const gameAPI::units::UnitType type = gameAPI::units::typeFromProto(v);
        EXPECT_EQ(type, v - 1);
        EXPECT_EQ(gameAPI::units::typeToProto(type), v);
        const std::string name =
            lower(game_logic::units::UnitType_Name(static_cast<game_logic::units::UnitType>(v)));
        EXPECT_EQ(gameAPI::units::getUnitName(type), name);
        EXPECT_EQ(gameAPI::units::getUnitTypeByName(name.c_str()), type);
    }
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_EQ(gameAPI::units::typeFromProto(game_logic::units::SPACE_MARINE), gameAPI::units::utMarine);
    EXPECT_EQ(gameAPI::units::typeFromProto(game_logic::units::HEAVY_ROBOT), gameAPI::units::utHeavyRobot);
    EXPECT_EQ(gameAPI::units::getUnitTypeByName("raider"), gameAPI::units::utRider);
}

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
        EXPECT_EQ(asserts.countExpression(report), 2);
    }
    for (const char* name : {"tank", "Space_marine", "", static_cast<const char*>(nullptr)})
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(gameAPI::units::getUnitTypeByName(name), gameAPI::units::numUnitTypes);
        EXPECT_EQ(asserts.countExpression("!\"Unknown unit type name!\""), 1);
    }
}

TEST(TechKinds, EveryProtocolValueConvertsBothWaysWithItsName)
{
    zyr_test::AssertCapture asserts;
    for (int32_t v = 1; v <= 10; ++v)
    {
        ASSERT_TRUE(game_logic::technology::TechnologyType_IsValid(v));
        const gameAPI::techs::TechType type = gameAPI::techs::typeFromProto(v);
        EXPECT_EQ(type, v - 1);
        EXPECT_EQ(gameAPI::techs::typeToProto(type), v);
        EXPECT_EQ(gameAPI::techs::getTechName(type),
                  lower(game_logic::technology::TechnologyType_Name(
                      static_cast<game_logic::technology::TechnologyType>(v))));
    }
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_EQ(gameAPI::techs::typeFromProto(game_logic::technology::ROCKET_STRIKE), gameAPI::techs::ttAirStrike);
    EXPECT_STREQ(gameAPI::techs::getTechName(gameAPI::techs::ttAirStrike), "rocket_strike");
    EXPECT_EQ(gameAPI::techs::typeFromProto(game_logic::technology::EMP_STRIKE), gameAPI::techs::ttEMPBlock);
}

TEST(TechKinds, OutOfRangeReports)
{
    const char* report = "techType < numTechTypes";
    for (int32_t v : {0, 11, -1})
    {
        zyr_test::AssertCapture asserts;
        EXPECT_EQ(gameAPI::techs::typeFromProto(v), gameAPI::techs::numTechTypes) << v;
        EXPECT_EQ(asserts.countExpression(report), 1) << v;
    }
    zyr_test::AssertCapture asserts;
    EXPECT_EQ(gameAPI::techs::typeToProto(gameAPI::techs::numTechTypes), 11);
    EXPECT_STREQ(gameAPI::techs::getTechName(gameAPI::techs::numTechTypes), "");
    EXPECT_EQ(asserts.countExpression(report), 2);
}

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
}  // namespace
