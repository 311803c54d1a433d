/*
 * Pins the wire format of the analytics messages byte by byte, then sends reports through the
 * request protocol to a loopback server and compares what it parsed. The message tests need no
 * server and cover field tags, number encodings and required fields. The fixture tests serialise a
 * report, pass it as the "proto_data" argument and read it back from the recorded call. Changing a
 * field's number or type in the schema breaks the first group.
 */
#include "analytics.pb.h"

#include "network/protocol/KeyValues.h"
#include "network/testing/ProtocolFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using zyr_proto::analytics::EventKwarg;
using zyr_proto::analytics::ExceptionEvent;

// Taking int lets values such as 0xFF and character literals share one list without narrowing
// errors; each is cut to one byte.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += char(v);
    return out;
}

TEST(AnalyticsMessages, TypeNamesAndTheWireFormOfEachField)
{
    EXPECT_EQ(EventKwarg().GetTypeName(), "zyr_proto.analytics.EventKwarg");
    EXPECT_EQ(ExceptionEvent().GetTypeName(), "zyr_proto.analytics.ExceptionEvent");

    EventKwarg msg;
    msg.set_key("msg");
    msg.set_string_value("x");
    // A tag is the field number times 8 plus the wire type: 0x0A is field 1 and 0x2A field 5, both
    // length-delimited (type 2). The byte after each tag is the length, 3 for "msg" and 1 for "x".
    EXPECT_EQ(msg.SerializeAsString(), bytes({0x0A, 0x03, 0x6D, 0x73, 0x67, 0x2A, 0x01, 0x78}));

    ExceptionEvent report;
    report.set_message("a");
    *report.add_kwargs() = msg;
    // 0x32 is field 6, length-delimited. Its length of 8 covers the nested argument, whose bytes
    // are exactly those checked above.
    EXPECT_EQ(report.SerializeAsString(),
              bytes({0x0A, 0x01, 0x61, 0x32, 0x08, 0x0A, 0x03, 0x6D, 0x73, 0x67, 0x2A, 0x01, 0x78}));

    // Every value field at once, each with its own tag and wire type.
    EventKwarg all;
    all.set_key("k");
    all.set_int_value(-1);
    all.set_float_value(1.5f);
    all.set_bool_value(true);
    all.set_string_value("s");
    // The explicit length is needed: built from the literal alone, the string would end at its
    // leading zero byte.
    all.set_bytes_value(std::string("\0\1", 2));
    all.set_int_value2(300);
    // A negative int is widened to 64 bits and so takes ten varint bytes. The float 1.5 is
    // 0x3FC00000, stored low byte first. 300 is 2 * 128 + 44, giving 0xAC (44 with the
    // continuation bit) and then 0x02.
    EXPECT_EQ(all.SerializeAsString(),
              bytes({0x0A, 0x01, 0x6B,                                                  // key
                     0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01,  // int_value -1
                     0x1D, 0x00, 0x00, 0xC0, 0x3F,                                      // float_value 1.5
                     0x20, 0x01,                                                        // bool_value
                     0x2A, 0x01, 0x73,                                                  // string_value
                     0x32, 0x02, 0x00, 0x01,                                            // bytes_value
                     0x38, 0xAC, 0x02}));                                               // int_value2 300
    EventKwarg back;
    ASSERT_TRUE(back.ParseFromString(all.SerializeAsString()));
    EXPECT_FLOAT_EQ(back.float_value(), 1.5f);
    EXPECT_EQ(back.int_value2(), 300);
    EXPECT_EQ(back.bytes_value(), std::string("\0\1", 2));
}

// The message text and an argument's key are required, while the list of arguments may be empty.
// One argument without a key makes the whole report uninitialised.
TEST(AnalyticsMessages, RequiredFieldsDecideInitialisationButNotWriting)
{
    ExceptionEvent bare;
    bare.set_message("only");
    EXPECT_TRUE(bare.IsInitialized());
    EXPECT_EQ(bare.SerializeAsString(), bytes({0x0A, 0x04, 'o', 'n', 'l', 'y'}));

    ExceptionEvent noMessage;
    EXPECT_FALSE(noMessage.IsInitialized());

    // An argument without its key is still written; the reader refuses it.
    ExceptionEvent keyless;
    keyless.set_message("m");
    keyless.add_kwargs()->set_int_value(5);
    EXPECT_FALSE(keyless.IsInitialized());
    // The partial form skips the check for required fields, which this report would fail.
    const std::string written = keyless.SerializePartialAsString();
    EXPECT_EQ(written, bytes({0x0A, 0x01, 'm', 0x32, 0x02, 0x10, 0x05}));
    ExceptionEvent parsed;
    EXPECT_FALSE(parsed.ParseFromString(written));
    // The same bytes parse once required fields are not enforced, so the refusal above comes from
    // the absent key and not from damaged data.
    EXPECT_TRUE(parsed.ParsePartialFromString(written));
    EXPECT_EQ(parsed.kwargs(0).int_value(), 5);
}

class ExceptionReportTest : public zyr_test::ProtocolTest
{
protected:
    // Sends the report as the error reporter does and reads back what the server parsed.
    gameserver::ReportRead sendAndReadBack(const std::string& data, ExceptionEvent& out)
    {
        // Old calls, events and arguments are dropped first, so the single call and the last event
        // checked below belong to this request.
        mServer.clearCalls();
        mLog.events.clear();
        mArgs.Clear();
        // Serialised data can contain zero bytes, so it goes in with its length and not as a C
        // string.
        gs_protocol::addKeyValueBytes(mArgs, "proto_data", data.data(), uint32_t(data.size()));
        EXPECT_NE(request("/proto_gs_api/analytics/track_exception"), GSProtocol::GS_HANDLE_INVALID);
        EXPECT_TRUE(pumpUntilFinished());
        const std::vector<gameserver::Call> calls = mServer.calls();
        EXPECT_EQ(calls.size(), 1u);
        // A gtest ASSERT cannot be used in a function that returns a value, so the empty case is
        // left by hand before calls[0] is read.
        if (calls.empty())
            return gameserver::ReportRead::missing;
        EXPECT_EQ(calls[0].path, gameserver::kTrackExceptionPath);
        EXPECT_TRUE(calls[0].signatureValid);
        // The request must complete whatever the report holds: an unreadable report shows in the
        // returned value, not as a failed request.
        EXPECT_EQ(mLog.last(EVENT_GS_REQUEST_FINISHED)->status, GSProtocol::sCompleted);
        return gameserver::readExceptionReport(calls[0], out);
    }
};

TEST_F(ExceptionReportTest, TheLoopbackServerParsesReportsBack)
{
    event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);

    ExceptionEvent report;
    report.set_message("script [scripts/main.lua:12] 3735928559");
    EventKwarg* first = report.add_kwargs();
    first->set_key("msg");
    first->set_string_value("attempt to index nil");
    // Both arguments use the key "msg" on purpose: the list must keep duplicates, in order.
    EventKwarg* second = report.add_kwargs();
    second->set_key("msg");
    second->set_string_value("second");
    ExceptionEvent parsed;
    ASSERT_EQ(sendAndReadBack(report.SerializeAsString(), parsed), gameserver::ReportRead::ok);
    EXPECT_EQ(parsed.message(), report.message());
    ASSERT_EQ(parsed.kwargs_size(), 2);
    EXPECT_EQ(parsed.kwargs(0).string_value(), "attempt to index nil");
    EXPECT_EQ(parsed.kwargs(1).string_value(), "second");
    EXPECT_EQ(parsed.kwargs(1).key(), "msg");

    ExceptionEvent bare;
    bare.set_message("no arguments");
    ASSERT_EQ(sendAndReadBack(bare.SerializeAsString(), parsed), gameserver::ReportRead::ok);
    EXPECT_EQ(parsed.message(), "no arguments");
    // parsed still held two arguments from the first report, so zero shows that reading replaces
    // the old content.
    EXPECT_EQ(parsed.kwargs_size(), 0);

    ExceptionEvent keyless;
    keyless.set_message("m");
    keyless.add_kwargs()->set_bool_value(true);
    EXPECT_EQ(sendAndReadBack(keyless.SerializePartialAsString(), parsed), gameserver::ReportRead::notInitialised);
    // The report is refused, yet the fields that could be read are still there.
    EXPECT_TRUE(parsed.kwargs(0).bool_value());

    // Each byte has its continuation bit set, so the first tag never ends.
    EXPECT_EQ(sendAndReadBack("\xff\xff\xff", parsed), gameserver::ReportRead::unparseable);
}
}  // namespace
