/*
 * Checks the generated unit messages: which required fields make them complete, what bytes they
 * serialise to, and what copying and Clear leave behind. Input comes from WireWriter or from the
 * generated setters, and hex makes the serialised bytes comparable as text. Each test keeps its
 * own messages, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "gameAPI/protocol/testing/WireFormat.h"
#include "units.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace units = game_logic::units;

namespace
{
TEST(UnitMessages, RequiredFieldsDecideInitialisation)
{
    struct Case
    {
        const char* label;
        // Several cases point at the same message object. That works because parsing clears the
        // message first, so nothing carries over from the case before.
        google::protobuf::MessageLite* message;
        WireWriter input;
        bool initialised;
    };
    units::Units stored;
    units::UnitLevel level;
    units::UnitAttack attack;
    units::DebugUnitsAttackGroup group;
    const WireWriter fullAttack = WireWriter().varint(1, 2).varint(2, 5).varint(3, 1);
    // Enum values 4 and 11 are outside their enums. Proto2 puts such a value among the unknown
    // fields and leaves the field unset, so a required enum counts as missing although its bytes
    // were there.
    const Case cases[] = {
        {"Units type and count", &stored, WireWriter().varint(1, 1).varint(2, 3), true},
        {"Units without count", &stored, WireWriter().varint(1, 1), false},
        {"UnitLevel all three", &level, WireWriter().varint(1, 1).varint(2, 4).varint(3, 2), true},
        {"UnitLevel with level_type 4", &level, WireWriter().varint(1, 4).varint(2, 4).varint(3, 2), false},
        {"UnitAttack without star port", &attack, fullAttack, true},
        {"UnitAttack with type 11", &attack, WireWriter().varint(1, 11).varint(2, 5).varint(3, 1), false},
        {"group without id", &group, WireWriter(), false},
        {"group with id only", &group, WireWriter().varint(1, 5), true},
        {"group with a complete element", &group, WireWriter().varint(1, 5).message(2, fullAttack), true},
        {"group with an incomplete element", &group,
         WireWriter().varint(1, 5).message(2, fullAttack).message(2, WireWriter().varint(1, 2)), false},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(c.message->ParsePartialFromString(c.input.str())) << c.label;
        EXPECT_EQ(c.message->IsInitialized(), c.initialised) << c.label;
    }
}

TEST(UnitMessages, StarPortIsWrittenWhenPresentEvenAsZero)
{
    units::UnitAttack attack;
    attack.set_level(3);
    attack.set_count(12);
    attack.set_type(units::HELICOPTER);
    // The setters ran in the order level, count, type, but the output follows field numbers: 08 06
    // is the type, 10 0c the count 12, 18 03 the level.
    EXPECT_EQ(hex(attack.SerializeAsString()), "08 06 10 0c 18 03");
    attack.set_star_port_uid(0);
    // Setting zero still marks the optional field present, so 20 00 (field 4, value 0) is
    // appended.
    EXPECT_EQ(hex(attack.SerializeAsString()), "08 06 10 0c 18 03 20 00");

    units::DebugUnitsAttackGroup group;
    group.set_group_id(5);
    EXPECT_EQ(hex(group.SerializeAsString()), "08 05");
}

TEST(UnitMessages, RoundTripAndClearRestoreDefaults)
{
    units::UnitLevel level;
    level.set_level_type(units::UNIT_LEVEL_TYPE_3);
    level.set_type(units::HEAVY_ROBOT);
    level.set_level(9);
    units::UnitLevel back;
    ASSERT_TRUE(back.ParseFromString(level.SerializeAsString()));
    EXPECT_EQ(back.level_type(), units::UNIT_LEVEL_TYPE_3);
    EXPECT_EQ(back.type(), units::HEAVY_ROBOT);
    EXPECT_EQ(back.level(), 9u);

    back.Clear();
    // After Clear the enum getters fall back to their defaults, which differ from the values set
    // above.
    EXPECT_EQ(back.level_type(), units::UNIT_LEVEL_TYPE_1);
    EXPECT_EQ(back.type(), units::SPACE_MARINE);
    EXPECT_FALSE(back.has_level());

    units::Units copied(units::Units::default_instance());
    EXPECT_EQ(copied.type(), units::SPACE_MARINE);
    units::Units source;
    source.set_type(units::BUGGY);
    source.set_count(4);
    units::Units copy(source);
    EXPECT_EQ(copy.type(), units::BUGGY);
    EXPECT_EQ(copy.count(), 4u);
}
}  // namespace
