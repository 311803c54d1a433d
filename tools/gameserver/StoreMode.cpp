/*
 * Plays the store and the push service for tests. The constructor hooks three paths of the server
 * to two answer methods, which record each call and reply, receipts from a queue filled beforehand
 * and push calls with a plain success. Queue and records share one mutex, and readers get copies
 * they can keep while calls go on.
 */
#include "StoreMode.h"

namespace gameserver
{
StoreMode::StoreMode(GameServer& server)
{
    // The handlers keep this object's address, so it must outlive any call the server makes to
    // them.
    server.setHandler(kCheckReceiptPath, [this](const Call& call) { return answerReceipt(call); });
    server.setHandler(kPushRegisterPath, [this](const Call& call) { return answerPush(call, false); });
    server.setHandler(kPushRegisterFailedPath, [this](const Call& call) { return answerPush(call, true); });
}

void StoreMode::queueReceiptAnswers(std::vector<ReceiptAnswer> answers)
{
    std::lock_guard<std::mutex> lock(mLock);
    for (ReceiptAnswer& answer : answers)
        mAnswers.push_back(std::move(answer));
}

std::vector<StoreMode::Receipt> StoreMode::receipts() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mReceipts;
}

std::vector<StoreMode::PushRegistration> StoreMode::pushRegistrations() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mPush;
}

Reply StoreMode::answerReceipt(const Call& call)
{
    std::lock_guard<std::mutex> lock(mLock);
    // Recorded before an answer is chosen, so refused receipts count too. The flag is set by the
    // single byte 0x01; the text "1" leaves it false.
    mReceipts.push_back({call.arg("bundle_id"), call.arg("product_id"), call.arg("receipt_data"),
                         call.arg("collect_forgotten") == std::string(1, '\x01')});
    ReceiptAnswer answer;
    if (!mAnswers.empty())
    {
        answer = std::move(mAnswers.front());
        mAnswers.pop_front();
    }
    if (answer.errorCode != 0)
        return Reply::error(answer.errorCode, answer.errorName, answer.errorMessage);
    // If the first receipt got an error and the second succeeds without a scripted id, that second
    // one is "T-2".
    const std::string id =
        answer.transactionId.empty() ? "T-" + std::to_string(mReceipts.size()) : answer.transactionId;
    return Reply::success(xmlDictionary({{"transaction_id", id}, {"product_id", call.arg("product_id")}}));
}

Reply StoreMode::answerPush(const Call& call, bool failed)
{
    std::lock_guard<std::mutex> lock(mLock);
    mPush.push_back({call.arg("token"), call.arg("token_type"), call.arg("language"), call.arg("timezone"),
                     call.arg("error"), call.arg("bundle_id"), failed});
    return Reply::success();
}
}  // namespace gameserver
