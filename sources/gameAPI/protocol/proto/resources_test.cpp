/*
 * Checks how the generated resource records behave on the wire: what unset fields read, what
 * happens to enum numbers outside the declared set, and which bytes come out. Inputs are built by
 * hand with WireWriter, parsed, read through accessors and serialised again, so a changed field
 * number shows up as a hex mismatch. The tests share no state.
 */
#include <gtest/gtest.h>

#include "gameAPI/protocol/testing/WireFormat.h"
#include "resources.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace res = game_logic::resources;

namespace
{
TEST(ResourceMessages, DefaultsAreTheFirstEnumValues)
{
    EXPECT_EQ(res::Resource().type(), res::TITAN);
    EXPECT_EQ(res::ResourceMaxCount().type(), res::TITAN);
    EXPECT_EQ(res::ResourceWithoutStorage().type(), res::HEADQUARTERS_CARD);

    res::ResourceWithoutStorage stock;
    stock.set_type(res::DUEL_TICKET);
    stock.set_count(4);
    stock.Clear();
    EXPECT_EQ(stock.type(), res::HEADQUARTERS_CARD);
    EXPECT_EQ(stock.count(), 0u);
}

TEST(ResourceMessages, ResourceWithAnInvalidTypeIsNotInitialisedAndKeepsIt)
{
    // Type 3 is not declared, so the parser moves field 1 to the unknown fields. The required type
    // then counts as missing, which is why the partial calls are needed.
    const WireWriter input = WireWriter().varint(1, 3).varint(2, 5);
    res::Resource resource;
    ASSERT_TRUE(resource.ParsePartialFromString(input.str()));
    EXPECT_FALSE(resource.has_type());
    EXPECT_EQ(resource.count(), 5u);
    EXPECT_FALSE(resource.IsInitialized());
    // Known fields come first, so count (10 05) precedes the preserved type (08 03).
    EXPECT_EQ(hex(resource.SerializePartialAsString()), "10 05 08 03");
    EXPECT_FALSE(res::Resource().ParseFromString(input.str()));
}

TEST(ResourceMessages, ResourceWithoutStorageKeepsAnUnknownTypeThroughARoundTrip)
{
    res::ResourceWithoutStorage stock;
    // Type is optional here, so the full parse succeeds although 54 (hex 36) is rejected as an
    // enum value.
    ASSERT_TRUE(stock.ParseFromString(WireWriter().varint(1, 54).varint(2, 7).str()));
    EXPECT_FALSE(stock.has_type());
    EXPECT_EQ(stock.type(), res::HEADQUARTERS_CARD);
    EXPECT_EQ(stock.count(), 7u);

    res::ResourceWithoutStorage again;
    ASSERT_TRUE(again.ParseFromString(stock.SerializeAsString()));
    EXPECT_EQ(hex(again.SerializeAsString()), "10 07 08 36");
}

TEST(ResourceMessages, EmptyRecordsWriteNothingAndMaxCountNeedsBothFields)
{
    EXPECT_EQ(res::ResourceWithoutStorage().SerializeAsString(), "");
    EXPECT_EQ(res::ResourceWithoutStorageContainer().SerializeAsString(), "");

    res::ResourceMaxCount capacity;
    capacity.set_type(res::ENERGY);
    EXPECT_FALSE(capacity.IsInitialized());
    EXPECT_EQ(capacity.ByteSizeLong(), 2u);
    capacity.set_max_count(2000);
    EXPECT_TRUE(capacity.IsInitialized());
    // 2000 is 15 * 128 + 80, so the varint is 80 with the continuation bit (d0), then 0f.
    EXPECT_EQ(hex(capacity.SerializeAsString()), "08 02 10 d0 0f");
}

TEST(ResourceMessages, ContainerRoundTripsAndReusesClearedElements)
{
    res::ResourceWithoutStorageContainer list;
    auto* red = list.add_resources();
    red->set_type(res::RED_CREDITS);
    red->set_count(100);
    list.add_resources()->set_type(res::VIP_EXP);
    const std::string out = list.SerializeAsString();
    EXPECT_EQ(hex(out), hex(WireWriter()
                                .message(1, WireWriter().varint(1, 40).varint(2, 100))
                                .message(1, WireWriter().varint(1, 52))
                                .str()));

    res::ResourceWithoutStorageContainer back;
    ASSERT_TRUE(back.ParseFromString(out));
    ASSERT_EQ(back.resources_size(), 2);
    EXPECT_EQ(back.resources(0).type(), res::RED_CREDITS);
    EXPECT_EQ(back.resources(0).count(), 100u);
    EXPECT_EQ(back.resources(1).type(), res::VIP_EXP);

    // Clear keeps the element objects for reuse, so this pointer stays valid and the next add
    // returns the same object with its fields reset.
    const res::ResourceWithoutStorage* first = &back.resources(0);
    back.Clear();
    EXPECT_EQ(back.resources_size(), 0);
    EXPECT_EQ(back.add_resources(), first);
    EXPECT_FALSE(first->has_count());
}
}  // namespace
