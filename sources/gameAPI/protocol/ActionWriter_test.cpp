#include "gameAPI/protocol/ActionWriter.h"

#include "core/ClockSource.h"
#include "gameAPI/protocol/testing/WireFormat.h"
#include "network/GSProtocol/ServerTime.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using gameAPI::protocol::ActionWriter;
using gameAPI::protocol::NamedUniParam;
using gameAPI::protocol::RawBytes;
using qor_test::hex;
using qor_test::WireWriter;

namespace
{
constexpr int64_t kServerTime = 1'700'000'000;

std::string bytesOf(std::initializer_list<uint8_t> list)
{
    return std::string(list.begin(), list.end());
}

// A box holding the pointer itself, not the text it points to.
template <typename T>
UniParam<64> pointerBox(T* pointer)
{
    UniParam<64> box;
    box.setValue<T*>(pointer);
    return box;
}

// Server time and writer for each test; the server clock is driven by the
// virtual clock.
class ActionWriterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GSProtocol::initServerTime());
        // The server clock never moves back within a process, so each test
        // starts well past the time any earlier test was handed.
        static int64_t sNextBase = kServerTime;
        mServerTime = sNextBase;
        sNextBase += 1000;
        GSProtocol::syncServerTime(mServerTime, 0.0);
    }
    void TearDown() override { GSProtocol::shutdownServerTime(); }

    std::string write(const char* name, const std::vector<NamedUniParam>& params, int64_t time = 0)
    {
        std::string out;
        EXPECT_TRUE(mWriter.write(name, params.data(), uint32_t(params.size()), time, out));
        return out;
    }

    int64_t mServerTime = 0;
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mSource{mClock};
    ActionWriter mWriter;
};

TEST_F(ActionWriterTest, EachValueTypeGivesItsRawBytesAndTypedField)
{
    static char pointedText[] = "abc";
    static const char* pointedConstText = "xyz";
    static wchar_t pointedWide[] = L"ab";
    static const uint8_t replay[] = {0x00, 0x10, 0x00, 0xff, 0x7f};
    const std::string sixtyThree(63, 'q');

    struct Case
    {
        const char* label;
        UniParam<64> value;
        WireWriter fields;  // the argument's fields after its name
    };
    const uint64_t minusOne = ~0ull;
    const Case cases[] = {
        {"int -1", int32_t(-1), WireWriter().bytes(2, bytesOf({0xff, 0xff, 0xff, 0xff})).varint(3, minusOne)},
        {"int 123456", int32_t(123456), WireWriter().bytes(2, bytesOf({0x40, 0xe2, 0x01, 0x00})).varint(3, 123456)},
        {"unsigned above 2^31 keeps its 32 bits", uint32_t(0xfffffffe),
         WireWriter().bytes(2, bytesOf({0xfe, 0xff, 0xff, 0xff})).varint(3, uint64_t(int64_t(-2)))},
        {"short -2 is sign-extended", int16_t(-2),
         WireWriter().bytes(2, bytesOf({0xfe, 0xff, 0xff, 0xff})).varint(3, uint64_t(int64_t(-2)))},
        {"unsigned short 65535 is zero-extended", uint16_t(65535),
         WireWriter().bytes(2, bytesOf({0xff, 0xff, 0x00, 0x00})).varint(3, 65535)},
        {"signed char -128", int8_t(-128),
         WireWriter().bytes(2, bytesOf({0x80, 0xff, 0xff, 0xff})).varint(3, uint64_t(int64_t(-128)))},
        {"unsigned char 200", uint8_t(200), WireWriter().bytes(2, bytesOf({0xc8, 0x00, 0x00, 0x00})).varint(3, 200)},
        {"float 1.5", 1.5f, WireWriter().bytes(2, bytesOf({0x00, 0x00, 0xc0, 0x3f})).fixed32(4, 0x3fc00000)},
        {"double 0.1 is narrowed", 0.1,
         WireWriter().bytes(2, bytesOf({0xcd, 0xcc, 0xcc, 0x3d})).fixed32(4, 0x3dcccccd)},
        {"bool true", true, WireWriter().bytes(2, bytesOf({0x01})).varint(6, 1)},
        {"bool false", false, WireWriter().bytes(2, bytesOf({0x00})).varint(6, 0)},
        {"text held", "abc", WireWriter().bytes(2, "abc").bytes(5, "abc")},
        {"empty text held", "", WireWriter().bytes(2, "").bytes(5, "")},
        {"longest text held", sixtyThree.c_str(), WireWriter().bytes(2, sixtyThree).bytes(5, sixtyThree)},
        {"text pointed to", pointerBox(pointedText), WireWriter().bytes(2, "abc").bytes(5, "abc")},
        {"const text pointed to", pointerBox(pointedConstText), WireWriter().bytes(2, "xyz").bytes(5, "xyz")},
        {"wide text held", L"ab", WireWriter().bytes(2, bytesOf({0x61, 0, 0, 0, 0x62, 0, 0, 0}))},
        {"wide text pointed to", pointerBox(pointedWide),
         WireWriter().bytes(2, bytesOf({0x61, 0, 0, 0, 0x62, 0, 0, 0}))},
        {"wide text beyond 16 bits", L"\U0001F600", WireWriter().bytes(2, bytesOf({0x00, 0xf6, 0x01, 0x00}))},
        {"raw bytes", RawBytes{replay, sizeof(replay)}, WireWriter().bytes(2, bytesOf({0x00, 0x10, 0x00, 0xff, 0x7f}))},
    };

    uint32_t number = 40;
    mWriter.start(number);
    for (const Case& c : cases)
    {
        const std::string expected = WireWriter()
                                         .bytes(1, "act")
                                         .varint(2, mServerTime)
                                         .message(3, WireWriter().bytes(1, "v").raw(c.fields.str()))
                                         .varint(4, number++)
                                         .str();
        EXPECT_EQ(hex(write("act", {NamedUniParam("v", c.value)})), hex(expected)) << c.label;
    }
}

TEST_F(ActionWriterTest, NumbersRunOnFromTheStartValueAndTimesComeFromCallerOrServer)
{
    mWriter.start(0);  // as in attack mode
    EXPECT_EQ(hex(write("attack_progress", {})),
              hex(WireWriter().bytes(1, "attack_progress").varint(2, mServerTime).varint(4, 0).str()));

    mWriter.start(17);
    mClock.advanceSeconds(5);
    EXPECT_EQ(hex(write("first", {NamedUniParam("a", int32_t(1))})),
              hex(WireWriter()
                      .bytes(1, "first")
                      .varint(2, mServerTime + 5)
                      .message(3, WireWriter().bytes(1, "a").bytes(2, bytesOf({1, 0, 0, 0})).varint(3, 1))
                      .varint(4, 17)
                      .str()));
    // A folded action brings the time of its first event; the arguments of
    // the previous action are gone.
    EXPECT_EQ(hex(write("second", {}, 1234)), hex(WireWriter().bytes(1, "second").varint(2, 1234).varint(4, 18).str()));
    EXPECT_EQ(hex(write("third", {}, -1)),
              hex(WireWriter().bytes(1, "third").varint(2, mServerTime + 5).varint(4, 19).str()));
    EXPECT_EQ(mWriter.getNextActionNumber(), 20u);
}

TEST_F(ActionWriterTest, ArgumentsKeepTheCallersOrderAndUnknownTypesAreLeftOut)
{
    zyr_test::AssertCapture asserts;
    const std::string tooLong(64, 'x');
    const std::vector<NamedUniParam> params = {
        NamedUniParam("first", int32_t(5)),
        NamedUniParam("tooLong", tooLong.c_str()),  // the box refuses it and stays empty
        NamedUniParam("wide64", int64_t(7)),
        NamedUniParam("last", true),
    };
    EXPECT_EQ(asserts.countExpression("String is too long"), 1);

    mWriter.start(3);
    EXPECT_EQ(hex(write("mixed", params)),
              hex(WireWriter()
                      .bytes(1, "mixed")
                      .varint(2, mServerTime)
                      .message(3, WireWriter().bytes(1, "first").bytes(2, bytesOf({5, 0, 0, 0})).varint(3, 5))
                      .message(3, WireWriter().bytes(1, "last").bytes(2, bytesOf({1})).varint(6, 1))
                      .varint(4, 3)
                      .str()));
    EXPECT_EQ(asserts.countExpression("Unknown param type!"), 2);
    EXPECT_EQ(asserts.count(), 3u);
}

TEST_F(ActionWriterTest, NothingIsLoggedAndANamelessActionIsRefused)
{
    zyr_test::LogCapture log;
    zyr_test::AssertCapture asserts;
    const NamedUniParam secret("password", "hunter2");
    std::string out = "stale";
    EXPECT_TRUE(mWriter.write("login", &secret, 1, 0, out));
    EXPECT_NE(out.find("hunter2"), std::string::npos);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(asserts.count(), 0u);

    mWriter.start(9);
    EXPECT_FALSE(mWriter.write(nullptr, nullptr, 0, 0, out));
    EXPECT_EQ(out, "");
    EXPECT_EQ(asserts.countExpression("name"), 1);
    EXPECT_EQ(mWriter.getNextActionNumber(), 9u);
}

TEST_F(ActionWriterTest, ANullTextPointerIsReportedAndSentEmpty)
{
    zyr_test::AssertCapture asserts;
    const UniParam<64> value = pointerBox<char>(nullptr);
    const std::string expected = WireWriter()
                                     .bytes(1, "a")
                                     .varint(2, mServerTime)
                                     .message(3, WireWriter().bytes(1, "t").bytes(2, "").bytes(5, ""))
                                     .varint(4, 0)
                                     .str();
    EXPECT_EQ(hex(write("a", {NamedUniParam("t", value)})), hex(expected));
    EXPECT_EQ(asserts.countExpression("text"), 1);
}
}  // namespace
