/*
 * Checks the artifact protection messages in both directions: bytes are parsed and written back,
 * and records built through setters are compared with exact bytes. The enum fields go through the
 * shared range check, which takes a table of accessors and limits. An enum value outside its set
 * is treated differently by each path: parsing keeps it as unknown data and leaves the field
 * unset, while a setter asserts. The last test covers the setters in child processes, since a
 * failed assertion ends the process.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "artifact_protection.pb.h"
#include "gameAPI/protocol/proto/EnumFieldCheck.h"
#include "gameAPI/protocol/testing/WireFormat.h"

using qor_test::getOf;
using qor_test::hasOf;
using qor_test::hex;
using qor_test::makeMessage;
using qor_test::WireWriter;
namespace protection = game_logic::artifact_protection;
namespace modules = game_logic::modules;

namespace
{
TEST(ArtifactProtections, EveryRecordIsInitialisedAndNamedByItsType)
{
    const struct
    {
        // The records share only the MessageLite base, so the table holds them through it.
        std::shared_ptr<google::protobuf::MessageLite> message;
        const char* name;
    } cases[] = {
        {std::make_shared<protection::ArtifactProtection>(), "ArtifactProtection"},
        {std::make_shared<protection::ArtifactProtections>(), "ArtifactProtections"},
        {std::make_shared<protection::ModuleInfo>(), "ModuleInfo"},
        {std::make_shared<protection::ArtifactInfo>(), "ArtifactInfo"},
        {std::make_shared<protection::ExchangeAmplifyingPointsData>(), "ExchangeAmplifyingPointsData"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.message->GetTypeName(), std::string("game_logic.artifact_protection.") + c.name);
        // Empty input is a complete message here, since none of the records has a required field.
        EXPECT_TRUE(c.message->ParseFromString("")) << c.name;
        EXPECT_TRUE(c.message->IsInitialized()) << c.name;
        EXPECT_EQ(c.message->SerializeAsString(), "") << c.name;
    }
}

TEST(ArtifactProtections, EnumFieldsReadOneUntilSetAndKeepValuesOutsideTheirSet)
{
    using P = protection::ArtifactProtection;
    using M = protection::ModuleInfo;
    using A = protection::ArtifactInfo;
    // After the accessors, each row gives the field number, the lowest and highest valid value and
    // what the field reads while unset. A new enum value in the schema means a new highest value
    // here.
    const qor_test::EnumFieldCase cases[] = {
        {"ArtifactProtection.artifact_type", makeMessage<P>(), hasOf(&P::has_artifact_type), getOf(&P::artifact_type),
         1, 1, 22, modules::RESURRECTION},
        {"ModuleInfo.module_type", makeMessage<M>(), hasOf(&M::has_module_type), getOf(&M::module_type), 1, 1, 35,
         modules::TOWER_GATLING},
        {"ModuleInfo.tier", makeMessage<M>(), hasOf(&M::has_tier), getOf(&M::tier), 2, 1, 3, modules::SIMPLE},
        {"ArtifactInfo.artifact_type", makeMessage<A>(), hasOf(&A::has_artifact_type), getOf(&A::artifact_type), 1, 1,
         22, modules::RESURRECTION},
    };
    for (const qor_test::EnumFieldCase& c : cases)
        qor_test::expectEnumFieldRange(c);

    protection::ArtifactProtection level;
    level.set_level(2);
    // Only the level is written: 10 is field 2 as a varint. The unset artifact type reads as 1 but
    // does not appear in the bytes.
    EXPECT_EQ(hex(level.SerializeAsString()), "10 02");
    ASSERT_TRUE(level.ParseFromString(level.SerializeAsString()));
    EXPECT_EQ(level.artifact_type(), modules::RESURRECTION);
    EXPECT_FALSE(level.has_artifact_type());

    // An artifact type outside the set stays behind the count.
    protection::ArtifactInfo info;
    // 23 is one above the highest artifact type, so it is kept as unknown data instead of being
    // stored in the field.
    ASSERT_TRUE(info.ParseFromString(WireWriter().varint(1, 23).varint(2, 4).str()));
    EXPECT_FALSE(info.has_artifact_type());
    EXPECT_EQ(info.artifact_type(), modules::RESURRECTION);
    EXPECT_EQ(info.count(), 4u);
    // The count, 10 04, now comes first, and the unknown type follows as 08 17, where 17 is hex
    // for 23.
    EXPECT_EQ(hex(info.SerializeAsString()), "10 04 08 17");

    // Clear brings 1 back.
    protection::ModuleInfo module;
    module.set_module_type(static_cast<modules::ModuleType>(35));
    module.set_tier(modules::LEGENDARY);
    // Clear has to restore the default 1 for both enums. Zeroing the memory would leave 0, which
    // is not in either set.
    module.Clear();
    EXPECT_EQ(module.module_type(), modules::TOWER_GATLING);
    EXPECT_EQ(module.tier(), modules::SIMPLE);
    EXPECT_FALSE(module.has_module_type() || module.has_tier());
}

TEST(ArtifactProtections, UsedOptionsAreWrittenOnePerTagAndReadPackedToo)
{
    protection::ArtifactProtections all;
    all.add_used_exchange_options(3);
    all.add_used_exchange_options(7);
    // Each option carries its own tag, 18, which is field 3 as a varint.
    EXPECT_EQ(hex(all.SerializeAsString()), "18 03 18 07");

    // A parser accepts both forms of a repeated number, even mixed within one message. In the
    // packed case 1a is field 3 with a length, 02 the length and 03 07 the values. Mixed forms are
    // appended in the order they arrive, giving 1, 3, 7.
    const struct
    {
        const char* label;
        std::string input;
        std::vector<uint32_t> options;
    } cases[] = {
        {"unpacked", WireWriter().varint(3, 3).varint(3, 7).str(), {3, 7}},
        {"packed", std::string("\x1a\x02\x03\x07", 4), {3, 7}},
        {"packed after unpacked", WireWriter().varint(3, 1).bytes(3, std::string("\x03\x07", 2)).str(), {1, 3, 7}},
        {"a large option", WireWriter().varint(3, 0xffffffffu).str(), {0xffffffffu}},
    };
    for (const auto& c : cases)
    {
        protection::ArtifactProtections back;
        ASSERT_TRUE(back.ParseFromString(c.input)) << c.label;
        // Copied into a vector so that order, values and length are compared at once.
        EXPECT_EQ(std::vector<uint32_t>(back.used_exchange_options().begin(), back.used_exchange_options().end()),
                  c.options)
            << c.label;
    }

    // A whole record, every field, written back byte for byte.
    const WireWriter input = WireWriter()
                                 .message(1, WireWriter().varint(1, 22).varint(2, 5))
                                 .message(1, WireWriter().varint(2, 1))
                                 .varint(2, 1400)
                                 .varint(3, 2)
                                 .varint(3, 9);
    // The second protection has a level but no type, so a partly filled entry is covered too. The
    // input lists its fields in ascending order, as the serialiser writes them, which makes a byte
    // comparison possible.
    protection::ArtifactProtections back;
    ASSERT_TRUE(back.ParseFromString(input.str()));
    ASSERT_EQ(back.protections_size(), 2);
    EXPECT_EQ(back.protections(0).artifact_type(), 22);
    EXPECT_EQ(back.protections(0).level(), 5u);
    EXPECT_EQ(back.amplifying_points(), 1400u);
    EXPECT_EQ(back.used_exchange_options_size(), 2);
    EXPECT_EQ(hex(back.SerializeAsString()), hex(input.str()));
}

// The client builds the exchange record through its setters and sends its
// serialised bytes; each option kind gives its own shape.
TEST(ExchangeAmplifyingPointsData, EachOptionKindSerialisesToItsShape)
{
    protection::ExchangeAmplifyingPointsData crystals;
    crystals.set_option_id(4);
    // With crystals only the option id is sent; the empty module and artifact lists add no bytes.
    EXPECT_EQ(hex(crystals.SerializeAsString()), "08 04");

    protection::ModuleInfo one;
    // The cast gives the enum value by number, which must lie within the set or the setter
    // asserts.
    one.set_module_type(static_cast<modules::ModuleType>(5));
    one.set_tier(modules::RARE);
    one.set_count(10);
    EXPECT_EQ(hex(one.SerializeAsString()), "08 05 10 02 18 0a");

    protection::ExchangeAmplifyingPointsData parts;
    // 130 no longer fits in seven bits, so the id takes two varint bytes, 82 01.
    parts.set_option_id(130);
    *parts.add_modules() = one;
    // add_modules returns a pointer to an entry that `parts` owns, so it is filled in place and
    // must not be deleted.
    protection::ModuleInfo* second = parts.add_modules();
    second->set_module_type(static_cast<modules::ModuleType>(35));
    second->set_tier(modules::SIMPLE);
    second->set_count(1);
    // Kept for the end of the test, where the same bytes are parsed again.
    const std::string sent = parts.SerializeAsString();
    EXPECT_EQ(hex(sent), hex(WireWriter()
                                 .varint(1, 130)
                                 .message(2, WireWriter().varint(1, 5).varint(2, 2).varint(3, 10))
                                 .message(2, WireWriter().varint(1, 35).varint(2, 1).varint(3, 1))
                                 .str()));

    protection::ExchangeAmplifyingPointsData artifacts;
    artifacts.set_option_id(9);
    protection::ArtifactInfo* artifact = artifacts.add_artifacts();
    artifact->set_artifact_type(static_cast<modules::ArtifactType>(22));
    artifact->set_count(3);
    // 1a 04 opens one artifact entry of four bytes in field 3: type 22 as 08 16 and count 3 as 10
    // 03.
    EXPECT_EQ(hex(artifacts.SerializeAsString()), "08 09 1a 04 08 16 10 03");

    // What is sent reads back as it was built.
    protection::ExchangeAmplifyingPointsData received;
    ASSERT_TRUE(received.ParseFromString(sent));
    EXPECT_EQ(received.option_id(), 130u);
    ASSERT_EQ(received.modules_size(), 2);
    EXPECT_EQ(received.modules(1).module_type(), 35);
    EXPECT_EQ(received.modules(0).count(), 10u);
    EXPECT_EQ(received.artifacts_size(), 0);
}

using ArtifactProtectionDeathTest = ::testing::Test;

TEST_F(ArtifactProtectionDeathTest, TheEnumSettersAssertTheirSets)
{
    // A pattern, not plain text: the parentheses are escaped, and the setter's name must come
    // before the failed expression in the assertion's output.
    const char* artifactCheck = "set_artifact_type.*::game_logic::modules::ArtifactType_IsValid\\(value\\)";
    const struct
    {
        const char* label;
        // Held as a function so that the setter runs only inside EXPECT_DEATH, in the child
        // process. Called while the table is built, it would end the test itself.
        std::function<void()> set;
        const char* assertion;
    } cases[] = {
        {"ArtifactProtection 23",
         [] { protection::ArtifactProtection().set_artifact_type(static_cast<modules::ArtifactType>(23)); },
         artifactCheck},
        {"ArtifactInfo 0", [] { protection::ArtifactInfo().set_artifact_type(static_cast<modules::ArtifactType>(0)); },
         artifactCheck},
        {"ModuleInfo module 36", [] { protection::ModuleInfo().set_module_type(static_cast<modules::ModuleType>(36)); },
         "set_module_type.*::game_logic::modules::ModuleType_IsValid\\(value\\)"},
        {"ModuleInfo tier 4", [] { protection::ModuleInfo().set_tier(static_cast<modules::TierType>(4)); },
         "set_tier.*::game_logic::modules::TierType_IsValid\\(value\\)"},
    };
    // Each value lies just outside its set: 23 above 22, 0 below 1, 36 above 35 and 4 above 3. The
    // checks are assert calls, so this needs a build that keeps assertions enabled.
    for (const auto& c : cases)
        EXPECT_DEATH(c.set(), c.assertion) << c.label;
}
}  // namespace
