/*
 * Checks the generated Tutorial message and its themes against bytes written by hand: which values
 * read as defaults, which fields must be present, and how a whole state is encoded. WireWriter
 * builds the incoming or expected bytes, the protobuf class parses or serialises them, and hex
 * turns both sides into text so that a mismatch shows the differing byte. kFlags lets one loop
 * drive six sets of generated accessors, and theme() supplies a complete theme from which one
 * required field can be left out.
 */
#include <gtest/gtest.h>

#include <string>

#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "tutorial.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace tutorial = game_logic::tutorial;

namespace
{
// The six flags that default to true, with their field numbers.
struct Flag
{
    const char* name;
    uint32_t field;
    // Pointers to the generated accessors, called as (t.*f.get)(), so one loop body serves each
    // flag.
    bool (tutorial::Tutorial::*get)() const;
    bool (tutorial::Tutorial::*has)() const;
    void (tutorial::Tutorial::*set)(bool);
};
// The flags sit on the even field numbers 2 to 12, between the steps on the odd ones. The loops
// below cover a flag only if it has a row here.
const Flag kFlags[] = {
    {"is_finished", 2, &tutorial::Tutorial::is_finished, &tutorial::Tutorial::has_is_finished,
     &tutorial::Tutorial::set_is_finished},
    {"second_is_finished", 4, &tutorial::Tutorial::second_is_finished, &tutorial::Tutorial::has_second_is_finished,
     &tutorial::Tutorial::set_second_is_finished},
    {"third_is_finished", 6, &tutorial::Tutorial::third_is_finished, &tutorial::Tutorial::has_third_is_finished,
     &tutorial::Tutorial::set_third_is_finished},
    {"fourth_is_finished", 8, &tutorial::Tutorial::fourth_is_finished, &tutorial::Tutorial::has_fourth_is_finished,
     &tutorial::Tutorial::set_fourth_is_finished},
    {"fifth_is_finished", 10, &tutorial::Tutorial::fifth_is_finished, &tutorial::Tutorial::has_fifth_is_finished,
     &tutorial::Tutorial::set_fifth_is_finished},
    {"sixth_is_finished", 12, &tutorial::Tutorial::sixth_is_finished, &tutorial::Tutorial::has_sixth_is_finished,
     &tutorial::Tutorial::set_sixth_is_finished},
};

// Reading true while the has accessor says false is what separates a default from a stored value;
// the getter alone cannot tell them apart. `when` goes into the failure text because the helper
// runs on new, parsed and cleared messages.
void expectAllFlagsDefault(const tutorial::Tutorial& t, const char* when)
{
    for (const Flag& f : kFlags)
    {
        EXPECT_TRUE((t.*f.get)()) << f.name << " " << when;
        EXPECT_FALSE((t.*f.has)()) << f.name << " " << when;
    }
}

// A theme with its five required fields, leaving out `skip`.
WireWriter theme(uint32_t skip = 0)
{
    WireWriter w;
    if (skip != 1)
        w.bytes(1, "TutorialAttack2");
    // Fields 2 to 4 get distinct values, 1700000002 to 1700000004, so a mix-up between them would
    // show; field 5 is a flag and gets 1. With skip 0 no field number matches and all five are
    // written.
    for (uint32_t field = 2; field <= 5; ++field)
        if (field != skip)
            w.varint(field, field == 5 ? 1 : 1700000000 + field);
    return w;
}

TEST(Tutorial, AStepAloneIsTwoBytesAndEveryFlagReadsTrue)
{
    tutorial::Tutorial t;
    EXPECT_EQ(t.GetTypeName(), "game_logic.tutorial.Tutorial");
    EXPECT_EQ(tutorial::TutorialTypeDescriptor().GetTypeName(), "game_logic.tutorial.TutorialTypeDescriptor");
    expectAllFlagsDefault(t, "new");

    t.set_step(5);
    // 08 is the tag of field 1 (1 shifted left by three, wire type 0) and 05 is the value. The six
    // flags add nothing, because unset optional fields are not serialised.
    EXPECT_EQ(hex(t.SerializeAsString()), "08 05");
    tutorial::Tutorial back;
    ASSERT_TRUE(back.ParseFromString(std::string("\x08\x05", 2)));
    EXPECT_EQ(back.step(), 5u);
    expectAllFlagsDefault(back, "parsed");
}

TEST(Tutorial, ExplicitFlagsAreWrittenEvenWhenTrueAndClearRestoresTrue)
{
    for (const Flag& f : kFlags)
    {
        tutorial::Tutorial t;
        t.set_step(1);
        (t.*f.set)(true);
        // For field 2 the bytes are 08 01 10 01: true equals the default, but the setter marks the
        // field present, so it is written all the same. Setting false below changes only the last
        // byte, to 00.
        EXPECT_EQ(hex(t.SerializeAsString()), hex(WireWriter().varint(1, 1).varint(f.field, 1).str())) << f.name;
        (t.*f.set)(false);
        EXPECT_EQ(hex(t.SerializeAsString()), hex(WireWriter().varint(1, 1).varint(f.field, 0).str())) << f.name;
    }

    tutorial::Tutorial t;
    t.set_step(9);
    for (const Flag& f : kFlags)
        (t.*f.set)(false);
    t.add_themes()->set_tutorial_name("x");
    t.Clear();
    expectAllFlagsDefault(t, "cleared");
    EXPECT_FALSE(t.has_step());
    EXPECT_EQ(t.themes_size(), 0);
    // The partial variant is needed because Clear also removed the required step.
    EXPECT_EQ(t.SerializePartialAsString(), "");
}

TEST(Tutorial, TheStepAndEveryFieldOfEveryThemeAreRequired)
{
    struct Case
    {
        std::string label;
        WireWriter input;
        bool initialised;
    };
    // The last entry fails one level deeper: a parameter with a value but no name makes its theme
    // incomplete, and through it the whole tutorial.
    std::vector<Case> cases = {
        {"step alone", WireWriter().varint(1, 0), true},
        {"without step", WireWriter().varint(2, 0).varint(3, 4), false},
        {"complete themes", WireWriter().varint(1, 0).message(14, theme()).message(14, theme()), true},
        {"named parameters",
         WireWriter().varint(1, 0).message(14, WireWriter(theme()).message(6, WireWriter().bytes(1, "n"))), true},
        {"a parameter without name",
         WireWriter().varint(1, 0).message(14, WireWriter(theme()).message(6, WireWriter().varint(3, 4))), false},
    };
    // The incomplete theme stands second, behind a complete one, so looking at the first element
    // alone would not be enough.
    for (uint32_t skip = 1; skip <= 5; ++skip)
        cases.push_back({"second theme without field " + std::to_string(skip),
                         WireWriter().varint(1, 0).message(14, theme()).message(14, theme(skip)), false});
    for (const Case& c : cases)
    {
        tutorial::Tutorial t;
        // Partial parsing accepts well-formed bytes with required fields missing, which lets
        // IsInitialized be checked separately from the parse.
        ASSERT_TRUE(t.ParsePartialFromString(c.input.str())) << c.label;
        EXPECT_EQ(t.IsInitialized(), c.initialised) << c.label;
        EXPECT_EQ(hex(t.SerializePartialAsString()), hex(c.input.str())) << c.label;
        // ParseFromString fails on missing required fields and protobuf logs an error for it; the
        // capture lives for the rest of this one iteration.
        qor_test::ProtobufLogCapture log;
        EXPECT_EQ(tutorial::Tutorial().ParseFromString(c.input.str()), c.initialised) << c.label;
    }
}

// A whole tutorial state written by hand: every field, with a theme whose
// parameters hold each kind of value.
TEST(Tutorial, AWholeStateParsesAndWritesBackByteForByte)
{
    const WireWriter params = WireWriter()
                                  .message(6, WireWriter().bytes(1, "wave").varint(3, 3))
                                  .message(6, WireWriter().bytes(1, "speed").fixed32(4, 0x3fc00000))  // 1.5f
                                  .message(6, WireWriter().bytes(1, "seen").varint(6, 1))
                                  .message(6, WireWriter().bytes(1, "hint").bytes(5, "build"));
    // params already carries its own field 6 tags and lengths, so it is appended raw; message()
    // would wrap it once more.
    const WireWriter attack = WireWriter()
                                  .bytes(1, "TutorialAttack")
                                  .varint(2, 1700000000)
                                  .varint(3, 1700000600)
                                  .varint(4, 0)
                                  .varint(5, 0)
                                  .raw(params.str());
    // Fields go in ascending number order, as protobuf serialises them; another order would still
    // parse but break the byte comparison at the end.
    const WireWriter input = WireWriter()
                                 .varint(1, 12)
                                 .varint(2, 0)
                                 .varint(3, 3)
                                 .varint(4, 1)
                                 .varint(5, 5)
                                 .varint(6, 0)
                                 .varint(7, 7)
                                 .varint(8, 1)
                                 .varint(9, 9)
                                 .varint(10, 0)
                                 .varint(11, 11)
                                 .varint(12, 1)
                                 .varint(13, 13)
                                 .message(14, attack)
                                 .message(14, theme());
    tutorial::Tutorial t;
    ASSERT_TRUE(t.ParseFromString(input.str()));
    EXPECT_EQ(t.step(), 12u);
    EXPECT_FALSE(t.is_finished());
    EXPECT_TRUE(t.has_is_finished());
    EXPECT_EQ(t.second_step(), 3u);
    EXPECT_TRUE(t.second_is_finished());
    EXPECT_EQ(t.third_step(), 5u);
    EXPECT_FALSE(t.third_is_finished());
    EXPECT_EQ(t.fourth_step(), 7u);
    EXPECT_EQ(t.fifth_step(), 9u);
    EXPECT_FALSE(t.fifth_is_finished());
    EXPECT_EQ(t.sixth_step(), 11u);
    EXPECT_TRUE(t.sixth_is_finished());
    EXPECT_EQ(t.seventh_step(), 13u);
    ASSERT_EQ(t.themes_size(), 2);
    const tutorial::TutorialTypeDescriptor& first = t.themes(0);
    EXPECT_EQ(first.tutorial_name(), "TutorialAttack");
    EXPECT_EQ(first.create_time(), 1700000000u);
    EXPECT_EQ(first.update_time(), 1700000600u);
    EXPECT_EQ(first.complete_steps(), 0u);
    // A zero on the wire still counts as present.
    EXPECT_TRUE(first.has_is_complete());
    EXPECT_FALSE(first.is_complete());
    ASSERT_EQ(first.params_size(), 4);
    EXPECT_EQ(first.params(0).int_value(), 3);
    EXPECT_EQ(first.params(1).float_value(), 1.5f);
    EXPECT_TRUE(first.params(2).bool_value());
    EXPECT_EQ(first.params(3).string_value(), "build");
    EXPECT_EQ(t.themes(1).tutorial_name(), "TutorialAttack2");
    EXPECT_TRUE(t.themes(1).is_complete());
    EXPECT_EQ(hex(t.SerializeAsString()), hex(input.str()));
}
}  // namespace
