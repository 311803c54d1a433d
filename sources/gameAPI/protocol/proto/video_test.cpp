/*
 * Checks the generated video messages, from a single VideoInfo up to a PlayerVideo holding several
 * of them with a forced video and its reward inside. Hand-written bytes go through the parser, and
 * the tests look at the resulting fields, at completeness and at what protobuf logs on failure. A
 * missing required field at any tested depth makes the parse of the outermost message fail.
 */
#include <gtest/gtest.h>

#include "gameAPI/protocol/proto/EnumFieldCheck.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "video.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace video = game_logic::video;

namespace
{
// One complete reward item: kind 1 in field 2 and count 15 in field 3. The tests nest it wherever
// a valid item is needed.
const WireWriter kCrystals = WireWriter().varint(2, 1).varint(3, 15);

TEST(VideoMessages, VideoTypeHoldsZeroToSixAndOtherKindsLeaveTheRecordIncomplete)
{
    // The three numbers are the field number 1 and the range 0 to 6; the last argument is the
    // value expected as default.
    qor_test::expectEnumFieldRange({"VideoInfo.video_type", qor_test::makeMessage<video::VideoInfo>(),
                                    qor_test::hasOf(&video::VideoInfo::has_video_type),
                                    qor_test::getOf(&video::VideoInfo::video_type), 1, 0, 6, video::VIDEO_TYPE_0});
    EXPECT_EQ(video::EXTRA_LIFE_FOR_HEROES, 6);
    EXPECT_EQ(video::MULTIPLICATION_OF_MEDALS_AND_POINTS, 3);

    qor_test::ProtobufLogCapture log;
    video::VideoInfo info;
    for (const uint64_t kept : {uint64_t{0}, uint64_t{6}})
        EXPECT_TRUE(info.ParseFromString(WireWriter().varint(1, kept).str())) << kept;
    // 7 is just above the range. -1 is widened to 64 bits because protobuf writes negative enum
    // values as ten-byte varints.
    for (const uint64_t rejected : {uint64_t{7}, static_cast<uint64_t>(int64_t{-1})})
    {
        EXPECT_FALSE(info.ParseFromString(WireWriter().varint(1, rejected).varint(3, 5).str())) << rejected;
        // The same value parses when completeness is not demanded: it lands in the unknown fields
        // and leaves video_type unset.
        ASSERT_TRUE(info.ParsePartialFromString(WireWriter().varint(1, rejected).str()));
        EXPECT_FALSE(info.IsInitialized());
    }
    // One line for each of the two failed ParseFromString calls; partial parsing logs nothing
    // about missing fields.
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(VideoMessages, AVideoWithOnlyItsTypeReadsNoCooldownAndAnEmptyForcedVideo)
{
    video::VideoInfo info;
    ASSERT_TRUE(info.ParseFromString(WireWriter().varint(1, 2).str()));
    EXPECT_EQ(info.video_type(), video::MULTIPLICATION_OF_RESOURCES);
    EXPECT_EQ(info.last_watch_time(), 0u);
    EXPECT_FALSE(info.has_forced_ads_video());
    // Reading an unset submessage returns its default instance, so the chain of getters is valid
    // without a presence check.
    EXPECT_EQ(info.forced_ads_video().video_id(), "");
    EXPECT_EQ(info.forced_ads_video().reward().items_size(), 0);

    video::PlayerVideo none;
    // PlayerVideo has no required field of its own, so zero bytes are a complete message.
    ASSERT_TRUE(none.ParseFromArray("", 0));
    EXPECT_TRUE(none.IsInitialized());
    EXPECT_EQ(none.videos_size(), 0);
}

TEST(VideoMessages, APresentForcedVideoNeedsItsIdAndACompleteReward)
{
    struct Case
    {
        const char* label;
        WireWriter forced;
        bool parses;
    };
    const Case cases[] = {
        {"id and two items",
         WireWriter().bytes(1, "ad-1").message(2, WireWriter().message(1, kCrystals).message(1, kCrystals)), true},
        {"reward without items", WireWriter().bytes(1, "ad-1").message(2, WireWriter()), true},
        {"without id", WireWriter().message(2, WireWriter().message(1, kCrystals)), false},
        {"without reward", WireWriter().bytes(1, "ad-1"), false},
        {"item without kind",
         WireWriter().bytes(1, "ad-1").message(2, WireWriter().message(1, WireWriter().varint(3, 4))), false},
    };
    qor_test::ProtobufLogCapture log;
    for (const Case& c : cases)
    {
        // The capture spans the whole loop, so it is emptied for each case to make the line count
        // below belong to that case alone.
        log.clear();
        // The first video is complete in each case, so the outcome depends only on the forced
        // video inside the second.
        const std::string body = WireWriter()
                                     .message(1, WireWriter().varint(1, 3).varint(3, 100))
                                     .message(1, WireWriter().varint(1, 1).message(2, c.forced))
                                     .str();
        video::PlayerVideo videos;
        EXPECT_EQ(videos.ParseFromArray(body.data(), static_cast<int>(body.size())), c.parses) << c.label;
        ASSERT_EQ(log.lines().size(), c.parses ? 0u : 1u) << c.label;
        // Guards lines()[0], which exists only after a failed parse. The log names the outermost
        // message, PlayerVideo, even when the gap lies in a reward item.
        if (!c.parses)
        {
            EXPECT_NE(log.lines()[0].message.find("\"game_logic.video.PlayerVideo\""), std::string::npos);
        }
    }
}

TEST(VideoMessages, ARecordRoundTripsWithItsUnknownFields)
{
    const WireWriter forced = WireWriter().bytes(1, "ad-7").message(
        2, WireWriter().message(1, kCrystals).message(1, WireWriter().varint(2, 0)));
    const WireWriter known = WireWriter()
                                 .message(1, WireWriter().varint(1, 1).message(2, forced).varint(3, 1700000000))
                                 .message(1, WireWriter().varint(1, 4).varint(3, 12));
    // Neither field 2 nor field 9 is known to PlayerVideo. They are parsed ahead of the known
    // fields and come back after them.
    const WireWriter unknown = WireWriter().varint(2, 1).bytes(9, "z");
    video::PlayerVideo videos;
    ASSERT_TRUE(videos.ParseFromString(unknown.str() + known.str()));
    ASSERT_EQ(videos.videos_size(), 2);
    const video::ForcedAdsVideo& ad = videos.videos(0).forced_ads_video();
    EXPECT_EQ(ad.video_id(), "ad-7");
    ASSERT_EQ(ad.reward().items_size(), 2);
    EXPECT_EQ(ad.reward().items(0).count(), 15u);
    // The second item was written with kind 0 and no count, so zero is a valid kind here and the
    // count is optional.
    EXPECT_EQ(ad.reward().items(1).item_type(), game_logic::reward_item_types::ANTIMATTER);
    EXPECT_EQ(videos.videos(0).last_watch_time(), 1700000000u);
    EXPECT_EQ(videos.videos(1).video_type(), video::INSTANT_TRAINING);
    EXPECT_EQ(hex(videos.SerializeAsString()), hex(known.str() + unknown.str()));

    EXPECT_EQ(videos.GetTypeName(), "game_logic.video.PlayerVideo");
    EXPECT_EQ(ad.GetTypeName(), "game_logic.video.ForcedAdsVideo");
    EXPECT_EQ(ad.reward().GetTypeName(), "game_logic.video.VideoReward");
    EXPECT_EQ(videos.videos(0).GetTypeName(), "game_logic.video.VideoInfo");
}
}  // namespace
