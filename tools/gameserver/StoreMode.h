#pragma once

#include "GameServer.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// The store's and the push service's paths of the loopback server: receipt
// validation and push registration, answered as a test scripts them, with
// every call recorded. Registering replaces earlier handlers of the paths.
namespace gameserver
{
inline constexpr const char* kCheckReceiptPath = "proto_gs_api/inapppurchases/check_receipt_apple";
inline constexpr const char* kPushRegisterPath = "proto_gs_api/push_notifications/register";
inline constexpr const char* kPushRegisterFailedPath = "proto_gs_api/push_notifications/register_failed";

// The server's validation verdicts.
inline constexpr int32_t kReceiptValidated = 282202;
inline constexpr int32_t kReceiptServiceUnavailable = 282207;
inline constexpr int32_t kReceiptSandbox = 282208;
inline constexpr int32_t kReceiptAlreadyConsumed = 282500;

class StoreMode
{
public:
    // One validation answer: a success whose info holds "transaction_id",
    // or an error record.
    struct ReceiptAnswer
    {
        int32_t errorCode = 0;  // 0: success
        std::string errorName;
        std::string errorMessage;
        std::string transactionId;  // success; empty: "T-<n>" counting the receipts
        static ReceiptAnswer success(std::string transactionId = {}) { return {0, {}, {}, std::move(transactionId)}; }
        static ReceiptAnswer error(int32_t code, std::string name, std::string message)
        {
            return {code, std::move(name), std::move(message), {}};
        }
    };
    struct Receipt
    {
        std::string bundleId, productId, receiptData;
        bool collectForgotten = false;
    };
    struct PushRegistration
    {
        std::string token, tokenType, language, timezone, error, bundleId;
        bool failed = false;  // the register_failed path
    };

    // Registers the three handlers on the server.
    explicit StoreMode(GameServer& server);
    StoreMode(const StoreMode&) = delete;
    StoreMode& operator=(const StoreMode&) = delete;

    // Answers for the next receipts, in order; once they run out, successes.
    void queueReceiptAnswers(std::vector<ReceiptAnswer> answers);
    std::vector<Receipt> receipts() const;
    std::vector<PushRegistration> pushRegistrations() const;

private:
    Reply answerReceipt(const Call& call);
    Reply answerPush(const Call& call, bool failed);

    mutable std::mutex mLock;  // the server's thread answers while tests read
    std::deque<ReceiptAnswer> mAnswers;
    std::vector<Receipt> mReceipts;
    std::vector<PushRegistration> mPush;
};
}  // namespace gameserver
