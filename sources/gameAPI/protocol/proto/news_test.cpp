/*
 * Checks the game_logic.news messages, both the news answer and the consent agreements, with wire
 * bytes put together by hand. Small builders supply complete records, and the tests drop, add or
 * spoil one part to see whether the outer message still parses. A required field missing at any
 * depth fails the whole answer, and an enum number outside its enum has the same effect on a
 * required enum field. Complete records are also serialised again and compared byte for byte,
 * which works because the builders list their fields in ascending order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gameAPI/protocol/proto/EnumFieldCheck.h"
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "news.pb.h"

using qor_test::hex;
using qor_test::WireWriter;
namespace news = game_logic::news;

namespace
{
using qor_test::getOf;
using qor_test::hasOf;
using qor_test::makeMessage;

// Title and Message both keep their required text in field 1, so this one body serves for either.
// It encodes as 0a 05 followed by the five letters. It is const, so tests that need a language as
// well append it to a copy.
const WireWriter kText = WireWriter().bytes(1, "Hello");

// One field of a hand-written message and whether it is required.
struct Piece
{
    // One already encoded field with its tag, so pieces can be joined by simple concatenation.
    WireWriter bytes;
    // True when dropping this piece must make the whole answer fail, false when the answer must
    // still parse without it.
    bool required;
};

// Concatenates the encoded pieces and leaves out the one at index skip. The default SIZE_MAX
// matches no index, so nothing is dropped. With the six News pieces, skip = 1 yields fields 1, 3,
// 4, 5 and 6.
std::string join(const std::vector<Piece>& pieces, size_t skip = SIZE_MAX)
{
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (i != skip)
            out += pieces[i].bytes.str();
    return out;
}

// Holds exactly the five required fields of a news item. It is returned by value, so a caller can
// append optional fields to it without touching other cases.
WireWriter completeNews(const char* id)
{
    return WireWriter().bytes(1, id).varint(2, 100).varint(3, 200).message(4, kText).message(5, kText);
}

// Holds the six required fields of an agreement. The type is a plain number and is not checked,
// which lets callers pass 0 or 4 to get a record that is complete except for its kind.
WireWriter completeGdpr(uint64_t type)
{
    return WireWriter()
        .varint(1, 7)
        .varint(2, 1700000000)
        .varint(3, type)
        .bytes(4, "1.2")
        .bytes(5, "Terms")
        .bytes(6, "Full text");
}

TEST(NewsMessages, TypeNamesAndWhatAnEmptyRecordLacks)
{
    // The messages have different types, so they are held through MessageLite. The flag is the
    // expected result of parsing zero bytes.
    struct Case
    {
        std::unique_ptr<google::protobuf::MessageLite> message;
        const char* name;
        bool initialisedWhenEmpty;
    };
    // Only NewsServiceResponse accepts empty input: its lists may be empty and its message of the
    // day may be absent. The others have at least one required field of their own.
    Case cases[] = {
        {std::make_unique<news::Title>(), "Title", false},
        {std::make_unique<news::Message>(), "Message", false},
        {std::make_unique<news::Image>(), "Image", false},
        {std::make_unique<news::News>(), "News", false},
        {std::make_unique<news::PrivateMessage>(), "PrivateMessage", false},
        {std::make_unique<news::MessageOfTheDay>(), "MessageOfTheDay", false},
        {std::make_unique<news::NewsServiceResponse>(), "NewsServiceResponse", true},
        {std::make_unique<news::GdprName>(), "GdprName", false},
        {std::make_unique<news::GdprAgreementText>(), "GdprAgreementText", false},
        {std::make_unique<news::Gdpr>(), "Gdpr", false},
        {std::make_unique<news::GdprList>(), "GdprList", false},
    };
    // The failing parses below write to the protobuf log. The capture is only there to take those
    // lines, and nothing in this test reads them.
    qor_test::ProtobufLogCapture log;
    for (Case& c : cases)
    {
        EXPECT_EQ(c.message->GetTypeName(), std::string("game_logic.news.") + c.name);
        EXPECT_EQ(c.message->ParseFromString(""), c.initialisedWhenEmpty) << c.name;
    }
}

TEST(NewsMessages, EnumFieldsStoreTheirRangesAndKeepOtherValuesAsUnknown)
{
    // After the accessors come the field number, the lowest and highest accepted value, and the
    // value an unset field reads. For Gdpr.type that is field 3 with 1 to 3, and the last test of
    // the file confirms that an unset kind reads GDPR_TERMS_OF_SERVICE.
    const qor_test::EnumFieldCase cases[] = {
        {"Image.type", makeMessage<news::Image>(), hasOf(&news::Image::has_type), getOf(&news::Image::type), 1, 1, 2,
         news::IMAGE_HIGH_RESOLUTION},
        {"Gdpr.type", makeMessage<news::Gdpr>(), hasOf(&news::Gdpr::has_type), getOf(&news::Gdpr::type), 3, 1, 3,
         news::GDPR_TERMS_OF_SERVICE},
    };
    for (const qor_test::EnumFieldCase& c : cases)
        qor_test::expectEnumFieldRange(c);
    // Both constants are the upper ends of the ranges above, so inserting or reordering enum
    // values shows up here as a changed number.
    EXPECT_EQ(news::IMAGE_STANDARD_RESOLUTION, 2);
    EXPECT_EQ(news::GDPR_OPTING_OUT, 3);
}

// Each news item, private message and message of the day fails the answer
// without any one of its required fields.
TEST(NewsMessages, EveryRequiredFieldOfTheAnswerIsNeeded)
{
    struct Case
    {
        const char* name;
        uint32_t field;  // of the answer
        std::vector<Piece> pieces;
    };
    // The pieces of a record stand in ascending field order, because the whole record must
    // serialise back to the same bytes. The last piece in each row is optional and checks the
    // opposite case, that leaving it out does no harm. The private message sends field 2 as 0,
    // which satisfies a required field since presence counts and not the value.
    const Case cases[] = {
        {"News",
         1,
         {{WireWriter().bytes(1, "n1"), true},
          {WireWriter().varint(2, 100), true},
          {WireWriter().varint(3, 200), true},
          {WireWriter().message(4, kText), true},
          {WireWriter().message(5, kText), true},
          {WireWriter().message(6, WireWriter().varint(1, 2).bytes(2, "https://cdn.example/n1.png")), false}}},
        {"PrivateMessage",
         2,
         {{WireWriter().bytes(1, "m1"), true},
          {WireWriter().varint(2, 0), true},
          {WireWriter().message(3, kText), true},
          {WireWriter().message(4, kText), true},
          {WireWriter().bytes(7, "https://forum.example/t"), false}}},
        {"MessageOfTheDay",
         3,
         {{WireWriter().message(1, kText), true},
          {WireWriter().varint(2, 86400), true},
          {WireWriter().message(3, WireWriter(kText).bytes(2, "english")), false}}},
    };
    qor_test::ProtobufLogCapture log;
    for (const Case& c : cases)
    {
        news::NewsServiceResponse answer;
        // A nested message and a byte string have the same wire form, a tag, a length and the
        // content. That is why the joined pieces can be written with bytes under the answer's
        // field number.
        const std::string whole = WireWriter().bytes(c.field, join(c.pieces)).str();
        EXPECT_TRUE(answer.ParseFromArray(whole.data(), static_cast<int>(whole.size()))) << c.name;
        EXPECT_EQ(hex(answer.SerializeAsString()), hex(whole)) << c.name;
        // Each round leaves out one piece and keeps the others, so a failure can only come from
        // that piece. Reusing the answer is fine, because parsing clears what the previous round
        // left.
        for (size_t i = 0; i < c.pieces.size(); ++i)
        {
            log.clear();
            const std::string body = WireWriter().bytes(c.field, join(c.pieces, i)).str();
            EXPECT_EQ(answer.ParseFromArray(body.data(), static_cast<int>(body.size())), !c.pieces[i].required)
                << c.name << " without " << hex(c.pieces[i].bytes.str());
            if (c.pieces[i].required)
            {
                // A missing required field gives one line for the whole parse, however deep it
                // sits. The log has to be cleared at the start of each round for this count to
                // hold.
                EXPECT_EQ(log.lines().size(), 1u) << c.name;
            }
        }
    }
}

TEST(NewsMessages, TextsPicturesAndTheirKindsGateTheAnswer)
{
    struct Case
    {
        const char* label;
        WireWriter extra;  // appended to a complete news item
        bool parses;
    };
    // A picture needs both its kind and its address, and kinds 0 and 3 lie outside the enum, so
    // they count as missing. A per-language text needs its text but not its language. The item
    // around these parts is complete in each row, so the extra part alone decides the result.
    const Case cases[] = {
        {"pictures of both kinds",
         WireWriter()
             .message(6, WireWriter().varint(1, 1).bytes(2, "a"))
             .message(6, WireWriter().varint(1, 2).bytes(2, "b")),
         true},
        {"picture of kind 0", WireWriter().message(6, WireWriter().varint(1, 0).bytes(2, "a")), false},
        {"picture of kind 3", WireWriter().message(6, WireWriter().varint(1, 3).bytes(2, "a")), false},
        {"picture without url", WireWriter().message(6, WireWriter().varint(1, 1)), false},
        {"per-language title without language", WireWriter().message(10, kText), true},
        {"per-language title without text", WireWriter().message(10, WireWriter().bytes(2, "english")), false},
        {"per-language message without text", WireWriter().message(11, WireWriter().bytes(2, "german")), false},
    };
    qor_test::ProtobufLogCapture log;
    for (const Case& c : cases)
    {
        news::NewsServiceResponse answer;
        EXPECT_EQ(answer.ParseFromString(WireWriter().message(1, completeNews("n").raw(c.extra.str())).str()), c.parses)
            << c.label;
    }

    // A private message's or message of the day's texts gate it the same way.
    news::NewsServiceResponse answer;
    // This private message is complete by itself, so the failure below can only come from the
    // added field 6 entry, which has a language but no text.
    const WireWriter message = WireWriter().bytes(1, "m").varint(2, 0).message(3, kText).message(4, kText);
    EXPECT_FALSE(answer.ParseFromString(
        WireWriter().message(2, WireWriter(message).message(6, WireWriter().bytes(2, "french"))).str()));
    // The message of the day does contain field 1, but as an empty message. Being present is not
    // enough, because the nested text is required as well. The interval is set so that it cannot
    // be the cause of the failure.
    EXPECT_FALSE(
        answer.ParseFromString(WireWriter().message(3, WireWriter().message(1, WireWriter()).varint(2, 1)).str()));
}

TEST(NewsMessages, AnEmptyAnswerHoldsNothingAndReadsNoMessageOfTheDay)
{
    news::NewsServiceResponse answer;
    // An old item is put in first to show that parsing zero bytes replaces the content and does
    // not merge into it.
    answer.add_news()->set_id("old");
    ASSERT_TRUE(answer.ParseFromArray("", 0));
    EXPECT_EQ(answer.news_size(), 0);
    EXPECT_EQ(answer.private_messages_size(), 0);
    EXPECT_FALSE(answer.has_message_of_the_day());
    // Reading the absent message of the day gives default instances at both levels, so the chained
    // calls return 0 and an empty text. Only has_message_of_the_day tells this apart from a
    // message that was sent.
    EXPECT_EQ(answer.message_of_the_day().interval(), 0u);
    EXPECT_EQ(answer.message_of_the_day().message().text(), "");

    // A news item with only its required fields reads the rest as empty.
    ASSERT_TRUE(answer.ParseFromString(WireWriter().message(1, completeNews("n1")).str()));
    const news::News& item = answer.news(0);
    EXPECT_EQ(item.like_count(), 0u);
    EXPECT_EQ(item.dislike_count(), 0u);
    EXPECT_FALSE(item.voted());
    EXPECT_FALSE(item.player_see());
    EXPECT_FALSE(item.flag_14());
    EXPECT_EQ(item.event_start_time(), 0u);
    EXPECT_EQ(item.forum_url(), "");
    EXPECT_EQ(item.images_size(), 0);
}

// A whole answer by hand: every field of a news item (written in the order 1
// to 15), a private message and the message of the day. Its bytes parse again
// to the same content, as the news cache relies on.
TEST(NewsMessages, AWholeAnswerReadsEveryFieldAndParsesAgainFromItsBytes)
{
    // The length 8195 needs a two-byte varint, 83 40, and the lengths of the message and the news
    // item around it need two bytes as well. The shorter texts would only exercise one-byte
    // lengths.
    const std::string body8k(8195, 'b');
    // The first text in field 11 is built with an explicit length, because a plain literal would
    // end at its zero byte. Its second byte, ff, is not valid UTF-8, and the test expects both
    // bytes back unchanged. Repeated fields stand next to each other, as the serialiser writes
    // them.
    const WireWriter item = WireWriter()
                                .bytes(1, "n42")
                                .varint(2, 1700000000)
                                .varint(3, 1700600000)
                                .message(4, WireWriter().bytes(1, "Update"))
                                .message(5, WireWriter().bytes(1, body8k))
                                .message(6, WireWriter().varint(1, 1).bytes(2, "https://cdn.example/n42@2x.png"))
                                .message(6, WireWriter().varint(1, 2).bytes(2, "https://cdn.example/n42.png"))
                                .varint(7, 12)
                                .varint(8, 3)
                                .bytes(9, "https://forum.example/n42")
                                .message(10, WireWriter().bytes(1, "Обновление").bytes(2, "russian"))
                                .message(10, WireWriter().bytes(1, "Update!").bytes(2, "English"))
                                .message(11, WireWriter().bytes(1, std::string("\x00\xff", 2)).bytes(2, "turkish"))
                                .varint(12, 1)
                                .varint(13, 1)
                                .varint(14, 1)
                                .varint(15, 1700100000);
    const WireWriter message = WireWriter()
                                   .bytes(1, "m7")
                                   .varint(2, 5)
                                   .message(3, WireWriter().bytes(1, "Hi"))
                                   .message(4, WireWriter().bytes(1, "Dear %player_name%"))
                                   .message(5, WireWriter().bytes(1, "Hallo").bytes(2, "german"))
                                   .message(6, WireWriter().bytes(1, "Liebe %player_name%").bytes(2, "german"))
                                   .bytes(7, "https://forum.example/m7")
                                   .varint(8, 1);
    // The message of the day comes last in the answer. Cutting off the final byte of the whole
    // input therefore leaves its length promising one byte more than there is, which the
    // truncation check at the end depends on.
    const WireWriter motd = WireWriter()
                                .message(1, WireWriter().bytes(1, "Welcome"))
                                .varint(2, 86400)
                                .message(3, WireWriter().bytes(1, "Bienvenue").bytes(2, "french"));
    const std::string bytes =
        WireWriter().message(1, item).message(1, completeNews("n43")).message(2, message).message(3, motd).str();

    news::NewsServiceResponse answer;
    ASSERT_TRUE(answer.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
    // The second item has only the required fields. It follows the full one to show that the large
    // first item is left at the right byte.
    ASSERT_EQ(answer.news_size(), 2);
    const news::News& n = answer.news(0);
    EXPECT_EQ(n.id(), "n42");
    EXPECT_EQ(n.start_time(), 1700000000u);
    EXPECT_EQ(n.end_time(), 1700600000u);
    EXPECT_EQ(n.title().text(), "Update");
    EXPECT_EQ(n.message().text(), body8k);
    ASSERT_EQ(n.images_size(), 2);
    EXPECT_EQ(n.images(0).type(), news::IMAGE_HIGH_RESOLUTION);
    EXPECT_EQ(n.images(1).type(), news::IMAGE_STANDARD_RESOLUTION);
    EXPECT_EQ(n.images(1).url(), "https://cdn.example/n42.png");
    EXPECT_EQ(n.like_count(), 12u);
    EXPECT_EQ(n.dislike_count(), 3u);
    EXPECT_EQ(n.forum_url(), "https://forum.example/n42");
    ASSERT_EQ(n.titles_size(), 2);
    EXPECT_EQ(n.titles(1).language(), "English");  // carried as sent
    EXPECT_EQ(n.messages(0).text(), std::string("\x00\xff", 2));
    EXPECT_TRUE(n.voted());
    EXPECT_TRUE(n.player_see());
    EXPECT_TRUE(n.flag_14());
    EXPECT_EQ(n.event_start_time(), 1700100000u);
    EXPECT_EQ(answer.news(1).id(), "n43");
    ASSERT_EQ(answer.private_messages_size(), 1);
    const news::PrivateMessage& m = answer.private_messages(0);
    EXPECT_EQ(m.id(), "m7");
    EXPECT_EQ(m.value_2(), 5u);
    EXPECT_EQ(m.message().text(), "Dear %player_name%");
    EXPECT_EQ(m.titles(0).language(), "german");
    EXPECT_EQ(m.messages(0).text(), "Liebe %player_name%");
    EXPECT_EQ(m.forum_url(), "https://forum.example/m7");
    EXPECT_TRUE(m.flag_8());
    EXPECT_EQ(answer.message_of_the_day().interval(), 86400u);
    EXPECT_EQ(answer.message_of_the_day().messages(0).language(), "french");
    // Comparing the whole output also covers fields without a check of their own above, such as
    // the address of the first picture. Hex is used so that a mismatch stays readable despite the
    // raw bytes in the texts.
    EXPECT_EQ(hex(answer.SerializeAsString()), hex(bytes));

    // The cached bytes parse to the same content.
    news::NewsServiceResponse again;
    // The second message is filled from serialised output and not from the hand-written bytes, so
    // this covers the full way out and back in.
    ASSERT_TRUE(again.ParseFromString(answer.SerializeAsString()));
    EXPECT_EQ(again.SerializeAsString(), bytes);

    // Truncated bytes fail.
    EXPECT_FALSE(again.ParseFromString(bytes.substr(0, bytes.size() - 1)));
}

// --- Consent agreements ----------------------------------------------------

TEST(GdprMessages, TheListNeedsBothTimesAndEveryAgreementItsSixFields)
{
    struct Case
    {
        const char* label;
        WireWriter body;
        bool parses;
    };
    // Both times are required even for an empty list. The agreement cases start from a copy of
    // this body, so the times cannot be what makes them fail.
    const WireWriter times = WireWriter().varint(2, 1700000000).varint(3, 1700600000);
    // The rows from "without id" to "without text" each leave out one of the fields 1 to 6 and
    // keep the other five. Kinds 0 and 4 are sent but fall outside the enum, so they fail just
    // like "without type". The last three rows show that a translated entry may lack its language,
    // but not its name or text.
    const Case cases[] = {
        {"no agreements", times, true},
        {"without showed_timestamp", WireWriter().varint(3, 1), false},
        {"without finish_timestamp", WireWriter().varint(2, 1), false},
        {"three kinds",
         WireWriter(times).message(1, completeGdpr(1)).message(1, completeGdpr(2)).message(1, completeGdpr(3)), true},
        {"kind 0", WireWriter(times).message(1, completeGdpr(0)), false},
        {"kind 4", WireWriter(times).message(1, completeGdpr(4)), false},
        {"without id",
         WireWriter(times).message(1, WireWriter().varint(2, 1).varint(3, 1).bytes(4, "v").bytes(5, "n").bytes(6, "t")),
         false},
        {"without effective_timestamp",
         WireWriter(times).message(1, WireWriter().varint(1, 1).varint(3, 1).bytes(4, "v").bytes(5, "n").bytes(6, "t")),
         false},
        {"without type",
         WireWriter(times).message(1, WireWriter().varint(1, 1).varint(2, 1).bytes(4, "v").bytes(5, "n").bytes(6, "t")),
         false},
        {"without version",
         WireWriter(times).message(1, WireWriter().varint(1, 1).varint(2, 1).varint(3, 1).bytes(5, "n").bytes(6, "t")),
         false},
        {"without name",
         WireWriter(times).message(1, WireWriter().varint(1, 1).varint(2, 1).varint(3, 1).bytes(4, "v").bytes(6, "t")),
         false},
        {"without text",
         WireWriter(times).message(1, WireWriter().varint(1, 1).varint(2, 1).varint(3, 1).bytes(4, "v").bytes(5, "n")),
         false},
        {"title without language", WireWriter(times).message(1, completeGdpr(1).message(7, WireWriter().bytes(1, "T"))),
         true},
        {"title without name",
         WireWriter(times).message(1, completeGdpr(1).message(7, WireWriter().bytes(2, "english"))), false},
        {"text without text",
         WireWriter(times).message(1, completeGdpr(1).message(8, WireWriter().bytes(2, "english"))), false},
    };
    qor_test::ProtobufLogCapture log;
    for (const Case& c : cases)
    {
        log.clear();
        news::GdprList list;
        const std::string body = c.body.str();
        EXPECT_EQ(list.ParseFromArray(body.data(), static_cast<int>(body.size())), c.parses) << c.label;
        // The checks below concern the error line, and a successful parse has none to look at.
        if (c.parses)
            continue;
        // One line is expected even when the gap is inside an agreement, and it names GdprList,
        // the message that was parsed. The log therefore does not tell which agreement was at
        // fault.
        ASSERT_EQ(log.lines().size(), 1u) << c.label;
        EXPECT_NE(log.lines()[0].message.find("\"game_logic.news.GdprList\" because it is missing required"),
                  std::string::npos);
    }
}

TEST(GdprMessages, AnAgreementReadsEveryFieldAndIsWrittenInFieldOrder)
{
    // The text is given with length 9, four letters, a zero byte and four more, so that the part
    // after the zero byte is kept. The first translated name is an empty string, which still
    // satisfies the required field because it was sent.
    const WireWriter agreement = WireWriter()
                                     .varint(1, 7)
                                     .varint(2, 1700000000)
                                     .varint(3, 2)
                                     .bytes(4, "2024.1")
                                     .bytes(5, "Privacy")
                                     .bytes(6, std::string("Text\x00more", 9))
                                     .message(7, WireWriter().bytes(1, "").bytes(2, "english"))
                                     .message(7, WireWriter().bytes(1, "Datenschutz").bytes(2, "german"))
                                     .message(8, WireWriter().bytes(1, "Texte").bytes(2, "french"));
    // The agreement list has no field 4 of its own that this test reads. Its content is covered
    // only by the byte comparison at the end, which requires it to survive parsing and to be
    // written last.
    const std::string body =
        WireWriter().message(1, agreement).varint(2, 1700000100).varint(3, 1700600000).bytes(4, "kept").str();
    news::GdprList list;
    ASSERT_TRUE(list.ParseFromArray(body.data(), static_cast<int>(body.size())));
    EXPECT_EQ(list.showed_timestamp(), 1700000100u);
    EXPECT_EQ(list.finish_timestamp(), 1700600000u);
    ASSERT_EQ(list.agreements_size(), 1);
    const news::Gdpr& gdpr = list.agreements(0);
    EXPECT_EQ(gdpr.id(), 7u);
    EXPECT_EQ(gdpr.effective_timestamp(), 1700000000u);
    EXPECT_EQ(gdpr.type(), news::GDPR_PRIVACY_POLICY);
    EXPECT_EQ(gdpr.version(), "2024.1");
    EXPECT_EQ(gdpr.name(), "Privacy");
    EXPECT_EQ(gdpr.text(), std::string("Text\x00more", 9));
    ASSERT_EQ(gdpr.names_size(), 2);
    EXPECT_EQ(gdpr.names(0).name(), "");
    EXPECT_EQ(gdpr.names(1).language(), "german");
    EXPECT_EQ(gdpr.texts(0).text(), "Texte");
    // This matches only if the empty name, the zero byte inside the text and the extra field 4 are
    // all written back. The accessor checks above would not notice a lost field 4.
    EXPECT_EQ(hex(list.SerializeAsString()), hex(body));

    // An unset kind reads the terms of service.
    news::Gdpr unset;
    EXPECT_EQ(unset.type(), news::GDPR_TERMS_OF_SERVICE);
}
}  // namespace
