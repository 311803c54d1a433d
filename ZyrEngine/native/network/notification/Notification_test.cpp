/*
 * Drives the notification module through the platform callbacks and checks its buffer positions,
 * events, log lines and the requests that reach a loopback server. The fixture records the
 * module's three events in a global list, because the event callback is a plain function and
 * cannot reach the test object. Requests arrive later, so tests pump until the server has seen
 * them, while buffer and event checks can follow the call directly.
 */
#include "network/notification/Notification.h"

#include "StoreMode.h"
#include "common/localization/Localization.h"
#include "network/testing/ProtocolFixture.h"

#include <string>
#include <vector>

namespace
{
// Event id and payload in the order fired; the payload pointer is turned back into the integer it
// carries.
std::vector<std::pair<int, intptr_t>> gNotificationEvents;
void recordNotificationEvent(unsigned char id, void* data)
{
    gNotificationEvents.emplace_back(id, reinterpret_cast<intptr_t>(data));
}

platform::PushTokenCallback gRegisterCallback = nullptr;
// Plays the platform's part: it keeps the callback so that a test can deliver results when it
// chooses, and returns nonzero so that the request counts as started.
int32_t registerForPush(platform::PushTokenCallback callback)
{
    gRegisterCallback = callback;
    return 1;
}

std::vector<int32_t> gCancelled;
void cancelOne(int32_t tag)
{
    gCancelled.push_back(tag);
}

// The recorded lists are globals and outlive each test, so SetUp empties them before it hooks up
// the recorder.
class NotificationTest : public zyr_test::ProtocolTest
{
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        event::fireEvent(EVENT_ACCOUNT_IDENTITY, nullptr);
        gNotificationEvents.clear();
        gCancelled.clear();
        gRegisterCallback = nullptr;
        for (unsigned char id :
             {EVENT_LOCAL_NOTIFICATION, EVENT_NOTIFICATIONS_AVAILABILITY, EVENT_PUSH_TOKEN_REGISTERED})
            event::regCallback(id, recordNotificationEvent, true);
    }
    void TearDown() override
    {
        // The recorder is removed before the base fixture shuts down, so events fired from there
        // on are not recorded.
        for (unsigned char id :
             {EVENT_LOCAL_NOTIFICATION, EVENT_NOTIFICATIONS_AVAILABILITY, EVENT_PUSH_TOKEN_REGISTERED})
            event::unregCallback(id, recordNotificationEvent);
        ProtocolTest::TearDown();
    }

    zyr_test::LogCapture mCapture;
    // Collects failed checks by their expression text, which lets a test provoke one and count it.
    zyr_test::AssertCapture mAsserts;
    gameserver::StoreMode mStore{mServer};
};

TEST_F(NotificationTest, PendingTextsArePackedAtAlignedStartsAndMovedDownAfterAPop)
{
    // The engine started the module: the slots are its own.
    EXPECT_TRUE(platform::isInstalled(platform::slOnRemoteNotification));
    EXPECT_TRUE(platform::isInstalled(platform::slOnLocalNotification));
    platform::onRemoteNotification("abcde");
    platform::onRemoteNotification("xyz");
    EXPECT_EQ(notification::pendingStart(0), 0);
    // "abcde" and its zero take 6 bytes, and the next multiple of 4 is 8.
    EXPECT_EQ(notification::pendingStart(1), 8);
    EXPECT_STREQ(notification::getPushNotification(), "abcde");
    EXPECT_TRUE(notification::popPushNotification());
    // The pop moved everything down by 6, so the start went from 8 to 2. Starts are rounded when a
    // text is added, not when it is moved.
    EXPECT_EQ(notification::pendingStart(0), 2);
    EXPECT_STREQ(notification::getPushNotification(), "xyz");

    // A fifth evicts the oldest.
    for (const char* text : {"two", "three", "four", "five"})
        platform::onRemoteNotification(text);
    // "xyz" was still pending, so "two", "three" and "four" fill the list and "five" pushes "xyz"
    // out.
    EXPECT_EQ(notification::pendingCount(), 4u);
    EXPECT_STREQ(notification::getPushNotification(), "two");

    // Popping the last asks for a check of every config.
    const size_t checksBefore = mServer.callCount("proto_gs_api/configs/check_updates");
    EXPECT_TRUE(notification::popPushNotification());
    EXPECT_TRUE(notification::popPushNotification());
    EXPECT_TRUE(notification::popPushNotification());
    // This pop does remove a text, "five": false means that none remain. The next call returns
    // false because there was nothing to remove.
    EXPECT_FALSE(notification::popPushNotification());
    EXPECT_FALSE(notification::popPushNotification());
    EXPECT_EQ(notification::getPushNotification(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return mServer.callCount("proto_gs_api/configs/check_updates") > checksBefore; }));
}

TEST_F(NotificationTest, ATextThatDoesNotFitIsDroppedAndOneCharacterShorterFits)
{
    // With its zero this text needs 2048 bytes, one more than the 2047 that may be used.
    const std::string tooLong(2047, 'a');
    platform::onRemoteNotification(tooLong.c_str());
    EXPECT_EQ(notification::pendingCount(), 0u);
    EXPECT_EQ(mAsserts.countExpression("Fail to fill notification buffer!"), 1);
    const std::string fits(2046, 'b');
    platform::onRemoteNotification(fits.c_str());
    ASSERT_EQ(notification::pendingCount(), 1u);
    EXPECT_EQ(std::string(notification::getPushNotification()), fits);
    // Behind it nothing more fits.
    platform::onRemoteNotification("c");
    // The long text ends at 2047, so the next start would be 2048, already past the limit even for
    // one character.
    EXPECT_EQ(notification::pendingCount(), 1u);
    EXPECT_EQ(mAsserts.countExpression("Fail to fill notification buffer!"), 2);
}

// Delivers four platform answers: an empty token, a token before a language is set, a token after
// it, and a failure. The last three must each give one request and one event.
TEST_F(NotificationTest, APushTokenIsRegisteredWithTheServerAndAFailureReported)
{
    platform::setRegisterForPushNotifications(registerForPush);
    ASSERT_TRUE(notification::registerForPushNotifications());
    ASSERT_NE(gRegisterCallback, nullptr);

    gRegisterCallback(1, "");  // an empty token: nothing at all
    EXPECT_EQ(mAsserts.countExpression("tokenOrError != NULL && *tokenOrError"), 1);

    gRegisterCallback(1, "0a1b2c3d4e5f60718293a4b5c6d7e8f9");
    // Index 1 is "ru" in the module's table, which is what the second registration must carry.
    localization::setLanguageSupported(1, true);
    ASSERT_TRUE(localization::setLanguage(1, false));
    gRegisterCallback(1, "ffeeddccbbaa99887766554433221100");
    gRegisterCallback(0, "Disabled by user.");
    ASSERT_TRUE(pumpUntil([&] { return mStore.pushRegistrations().size() >= 3; }));
    const std::vector<gameserver::StoreMode::PushRegistration> calls = mStore.pushRegistrations();
    // Exactly three: the empty token must not have produced a request.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_FALSE(calls[0].failed);
    EXPECT_EQ(calls[0].token, "0a1b2c3d4e5f60718293a4b5c6d7e8f9");
    EXPECT_EQ(calls[0].tokenType, "apple");
    EXPECT_EQ(calls[0].bundleId, "com.zyr.qor");
    EXPECT_EQ(calls[0].language, "");  // no language yet
    EXPECT_EQ(calls[0].timezone, "+0100");
    EXPECT_EQ(calls[1].language, "ru");
    EXPECT_TRUE(calls[2].failed);
    EXPECT_EQ(calls[2].error, "Disabled by user.");
    // A failure report carries the error text under its own key and no token.
    EXPECT_EQ(calls[2].token, "");
    EXPECT_EQ(gNotificationEvents, (std::vector<std::pair<int, intptr_t>>{{EVENT_PUSH_TOKEN_REGISTERED, 1},
                                                                          {EVENT_PUSH_TOKEN_REGISTERED, 1},
                                                                          {EVENT_PUSH_TOKEN_REGISTERED, 0}}));
    // The token is a credential: the log keeps only its start.
    EXPECT_EQ(mCapture.count("Succeeded registering for push notifications with device token:\n'0a1b2c3d...'"), 1);
    // Searches the whole captured log, so printing the full token from any other place during the
    // test would fail here too.
    EXPECT_FALSE(mCapture.contains("0a1b2c3d4e5f60718293a4b5c6d7e8f9"));
    EXPECT_EQ(mCapture.count("Fail to register for push notifications with error:\n'Disabled by user.'"), 1);
    // 18 is one past the last index that has a code.
    localization::setLanguage(18, false);
}

TEST_F(NotificationTest, PlatformNewsBecomeEventsAndCancelsReachThePlatform)
{
    platform::onLocalNotification(42);
    notification::_onAvailabilityChanged(true);
    // The state is already true, so this call must add neither an event nor a log line.
    notification::_onAvailabilityChanged(true);
    notification::_onAvailabilityChanged(false);
    EXPECT_EQ(gNotificationEvents, (std::vector<std::pair<int, intptr_t>>{{EVENT_LOCAL_NOTIFICATION, 42},
                                                                          {EVENT_NOTIFICATIONS_AVAILABILITY, 1},
                                                                          {EVENT_NOTIFICATIONS_AVAILABILITY, 0}}));
    EXPECT_EQ(mCapture.count("Notifications availability changed to 1"), 1);

    EXPECT_FALSE(notification::cancelLocalNotification(7));  // no platform centre
    EXPECT_FALSE(notification::cancelAllLocalNotifications());
    EXPECT_FALSE(notification::registerForPushNotifications());
    // The cancel function returns nothing, so the true below tells that a platform function was
    // there to call, not that a notification with that tag existed.
    platform::setCancelLocalNotification(cancelOne);
    EXPECT_TRUE(notification::cancelLocalNotification(7));
    EXPECT_EQ(gCancelled, std::vector<int32_t>{7});
    // 17 is the last index of the table and 18 the first outside it.
    EXPECT_STREQ(notification::languageCode(17), "tr");
    EXPECT_STREQ(notification::languageCode(18), "");
}
}  // namespace
