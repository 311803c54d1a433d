/*
 * Checks how a received argument becomes a named parameter, how arguments from ActionWriter read
 * back, and what the protobuf messages beneath do with missing or unknown fields. Many inputs are
 * wire bytes built field by field with WireWriter, so a test can choose the order of fields and
 * leave out required ones. Asserts are captured where a refusal or a cut may report one.
 */
#include "gameAPI/protocol/ActionArgReader.h"

#include "gameAPI/protocol/ActionWriter.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

using game_logic::user_actions::StarBaseUserAction;
using game_logic::user_actions::StarBaseUserActionArg;
using gameAPI::protocol::NamedUniParam;
using gameAPI::protocol::readActionArg;
using qor_test::hex;
using qor_test::WireWriter;

namespace
{
// What a read parameter holds, for comparing in one table.
std::string describe(const NamedUniParam& param)
{
    // Asks for the exact type held, so a value kept as an unexpected type shows as other instead
    // of passing by its number. An empty text is still a text, not an empty box.
    const UniParam<64>& v = param.value;
    if (v.isType<int32_t>())
        return "int " + std::to_string(v.getValue<int32_t>());
    if (v.isType<float>())
        return "float " + std::to_string(v.getValue<float>());
    if (v.isType<bool>())
        return v.getValue<bool>() ? "bool true" : "bool false";
    if (v.isString())
        return std::string("text ") + v.getString();
    return v.empty() ? "empty" : "other";
}

TEST(ActionArgReader, TheFirstTypedFieldPresentGivesTheValue)
{
    struct Case
    {
        const char* label;
        WireWriter fields;  // after the name
        const char* read;   // nullptr: the argument gives nothing
    };
    // Field numbers are 1 name, 2 raw value, 3 int, 4 float, 5 text and 6 bool. The first row
    // writes 5, 6, 4, 3, the reverse of the reading order, and must still give the int, so
    // priority decides and not position. 0x3fc00000 is the float 1.5, and a varint of all ones
    // reads as -1.
    const Case cases[] = {
        {"all four", WireWriter().bytes(5, "s").varint(6, 1).fixed32(4, 0x3fc00000).varint(3, 7), "int 7"},
        {"negative int", WireWriter().varint(3, ~0ull), "int -1"},
        {"float before bool and text", WireWriter().bytes(5, "s").varint(6, 1).fixed32(4, 0x3fc00000),
         "float 1.500000"},
        {"bool before text", WireWriter().bytes(5, "s").varint(6, 0), "bool false"},
        {"text only", WireWriter().bytes(5, "hello"), "text hello"},
        {"empty text", WireWriter().bytes(5, ""), "text "},
        {"raw value is never read", WireWriter().bytes(2, std::string("\x05\x00\x00\x00", 4)), nullptr},
        {"no value at all", WireWriter(), nullptr},
        {"text too long for the box", WireWriter().bytes(5, std::string(64, 'x')), nullptr},
    };
    for (const Case& c : cases)
    {
        zyr_test::AssertCapture asserts;
        StarBaseUserActionArg arg;
        const std::string input = WireWriter().bytes(1, "step").raw(c.fields.str()).str();
        ASSERT_TRUE(arg.ParseFromString(input)) << c.label;

        // Starts with an old name and value, so a read that gives nothing must be seen to clear
        // both.
        NamedUniParam param("stale", int32_t(99));
        EXPECT_EQ(readActionArg(arg, param), c.read != nullptr) << c.label;
        if (c.read)
        {
            EXPECT_EQ(describe(param), c.read) << c.label;
            EXPECT_STREQ(param.name.c_str(), "step") << c.label;
            EXPECT_EQ(asserts.count(), 0u) << c.label;
        }
        else
        {
            EXPECT_TRUE(param.value.empty()) << c.label;
            EXPECT_STREQ(param.name.c_str(), "") << c.label;
        }
    }
}

TEST(ActionArgReader, ALongNameIsCutTo31CharactersWithAReport)
{
    zyr_test::AssertCapture asserts;
    StarBaseUserActionArg arg;
    // 35 characters go in: 31 are kept and the four of TAIL are dropped, while the read still
    // succeeds.
    arg.set_name(std::string(31, 'n') + "TAIL");
    arg.set_int_value(3);
    NamedUniParam param;
    EXPECT_TRUE(readActionArg(arg, param));
    EXPECT_EQ(std::string(param.name.c_str()), std::string(31, 'n'));
    EXPECT_EQ(asserts.count(), 1u);
}

TEST(ActionArgReader, WrittenArgumentsReadBackAsTheirTypedValue)
{
    gameAPI::protocol::ActionWriter writer;
    // The 16-bit 65535 returns as an int and the double 0.25 as a float, which holds it exactly.
    // The wide text comes back without a typed value, hence the null in the last place of the
    // expected list.
    const NamedUniParam params[] = {
        NamedUniParam("u16", uint16_t(65535)),
        NamedUniParam("d", 0.25),
        NamedUniParam("b", true),
        NamedUniParam("t", "abc"),
        NamedUniParam("w", L"ab"),
    };
    std::string bytes;
    ASSERT_TRUE(writer.write("act", params, 5, 1, bytes));
    StarBaseUserAction action;
    ASSERT_TRUE(action.ParseFromString(bytes));
    ASSERT_EQ(action.args_size(), 5);

    const char* expected[] = {"int 65535", "float 0.250000", "bool true", "text abc", nullptr};
    for (int i = 0; i < 5; ++i)
    {
        NamedUniParam read;
        EXPECT_EQ(readActionArg(action.args(i), read), expected[i] != nullptr) << i;
        if (expected[i])
        {
            EXPECT_EQ(describe(read), expected[i]);
            EXPECT_STREQ(read.name.c_str(), params[i].name.c_str());
        }
    }
}

TEST(ActionArgMessage, NameIsRequiredAndUnknownFieldsAreWrittenBack)
{
    qor_test::ProtobufLogCapture log;
    // Parsing returns false for the missing name, yet the fields already read stay in the message,
    // as the 4 shows.
    const WireWriter nameless = WireWriter().varint(3, 4);
    StarBaseUserActionArg arg;
    EXPECT_FALSE(arg.ParseFromString(nameless.str()));
    EXPECT_EQ(arg.int_value(), 4);

    // An action holding that argument is not initialised either.
    StarBaseUserAction action;
    const WireWriter withNameless = WireWriter().bytes(1, "a").varint(2, 1).message(3, nameless);
    EXPECT_FALSE(action.ParseFromString(withNameless.str()));
    EXPECT_TRUE(action.ParseFromString(WireWriter().bytes(1, "a").varint(2, 1).str()));
    EXPECT_FALSE(action.ParseFromString(WireWriter().bytes(1, "a").varint(4, 1).str()));  // no time

    // Fields 9 and 12 are unknown to the message. They go in first and come out last: the known
    // fields are written in number order, 1 then 6, and the unknown bytes follow unchanged.
    const WireWriter unknown = WireWriter().fixed64(9, 0x1122334455667788ull).bytes(12, "zz");
    const WireWriter input = WireWriter().raw(unknown.str()).varint(6, 1).bytes(1, "flag");
    ASSERT_TRUE(arg.ParseFromString(input.str()));
    EXPECT_TRUE(arg.bool_value());
    EXPECT_EQ(hex(arg.SerializeAsString()), hex(WireWriter().bytes(1, "flag").varint(6, 1).raw(unknown.str()).str()));
    EXPECT_EQ(arg.GetTypeName(), "game_logic.user_actions.StarBaseUserActionArg");
    EXPECT_EQ(action.GetTypeName(), "game_logic.user_actions.StarBaseUserAction");
}
}  // namespace
