/*
 * Checks which technology messages count as complete, how refused enum numbers affect that, and
 * how an attack group is encoded, decoded and cleared. Incomplete inputs use the Partial parse and
 * serialize calls, which skip the required-field check, so IsInitialized or the getters can be
 * examined separately.
 */
#include <gtest/gtest.h>

#include "gameAPI/protocol/testing/WireFormat.h"
#include "technology.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace tech = game_logic::technology;

namespace
{
TEST(TechnologyMessages, RequiredFieldsDecideInitialisation)
{
    struct Case
    {
        const char* label;
        // Not owned: points at a message declared below and shared by several cases.
        google::protobuf::MessageLite* message;
        WireWriter input;
        bool initialised;
    };
    tech::Technology stored;
    tech::TechnologyLevel level;
    tech::TechnologyAttack attack;
    tech::DebugTechnologyAttackGroup group;
    const WireWriter fullAttack = WireWriter().varint(1, 10).varint(2, 1).varint(3, 4);
    // A number outside the enum, such as level_type 2, goes to the unknown fields and leaves its
    // required field missing. A group also needs each of its elements to be complete.
    const Case cases[] = {
        {"Technology type and count", &stored, WireWriter().varint(1, 3).varint(2, 2), true},
        {"Technology without type", &stored, WireWriter().varint(2, 2), false},
        {"TechnologyLevel all three", &level, WireWriter().varint(1, 1).varint(2, 5).varint(3, 2), true},
        {"TechnologyLevel with level_type 2", &level, WireWriter().varint(1, 2).varint(2, 5).varint(3, 2), false},
        {"TechnologyAttack all three", &attack, fullAttack, true},
        {"TechnologyAttack with type 0", &attack, WireWriter().varint(1, 0).varint(2, 1).varint(3, 4), false},
        {"group without id", &group, WireWriter().message(2, fullAttack), false},
        {"group with a complete element", &group, WireWriter().varint(1, 1).message(2, fullAttack), true},
        {"group with an incomplete element", &group, WireWriter().varint(1, 1).message(2, WireWriter().varint(1, 10)),
         false},
    };
    for (const Case& c : cases)
    {
        // Parsing clears the message first. Without that, "Technology without type" would inherit
        // type 3 from the case before it and wrongly count as complete.
        ASSERT_TRUE(c.message->ParsePartialFromString(c.input.str())) << c.label;
        EXPECT_EQ(c.message->IsInitialized(), c.initialised) << c.label;
    }
}

TEST(TechnologyMessages, InvalidValuesLeaveTheDefaultsShowing)
{
    tech::TechnologyLevel level;
    ASSERT_TRUE(level.ParsePartialFromString(WireWriter().varint(1, 2).varint(2, 5).varint(3, 2).str()));
    EXPECT_FALSE(level.has_level_type());
    EXPECT_EQ(level.level_type(), tech::TECHNOLOGY_LEVEL_TYPE_1);
    // Fields 2 and 3 come first; the refused level_type follows as 08 02.
    EXPECT_EQ(hex(level.SerializePartialAsString()), "10 05 18 02 08 02");

    tech::TechnologyAttack attack;
    ASSERT_TRUE(attack.ParsePartialFromString(WireWriter().varint(1, 0).varint(2, 1).str()));
    EXPECT_EQ(attack.type(), tech::ROCKET_STRIKE);
    // The getter alone cannot reveal the refused 0, since it shows the default.
    EXPECT_FALSE(attack.has_type());
}

TEST(TechnologyMessages, GroupRoundTripsAndClearEmptiesItsList)
{
    tech::DebugTechnologyAttackGroup group;
    group.set_group_id(3);
    // The group owns the new element; the pointer is only for filling it in.
    tech::TechnologyAttack* shield = group.add_technologies();
    shield->set_type(tech::ENERGY_SHIELD);
    shield->set_count(2);
    shield->set_level(5);
    const std::string out = group.SerializeAsString();
    // 08 03 is the group id. 12 06 opens element field 2 with six bytes: type 8, count 2, level 5.
    EXPECT_EQ(hex(out), "08 03 12 06 08 08 10 02 18 05");

    tech::DebugTechnologyAttackGroup back;
    ASSERT_TRUE(back.ParseFromString(out));
    ASSERT_EQ(back.technologies_size(), 1);
    EXPECT_EQ(back.technologies(0).type(), tech::ENERGY_SHIELD);
    back.Clear();
    EXPECT_EQ(back.technologies_size(), 0);
    EXPECT_FALSE(back.has_group_id());
}
}  // namespace
