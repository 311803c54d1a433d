/*
 * Plays the shop's side of a purchase: offer starts, cancels and seen marks, the check of store
 * receipts, and the player offers in the profile. A start stores which offer belongs to a product;
 * a later valid receipt for that product looks this up, counts the purchase and may add the
 * reward, and adjustPlayerOffers then lowers the count left. The start must therefore come first,
 * or the receipt is accepted without crediting an offer. Both request handlers hold mLock
 * throughout and record what they saw.
 */
#include "GameMode.h"
#include "StoreMode.h"

#include "profile_data.pb.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace gameserver
{
namespace
{
constexpr const char* kDefaultReceiptKey = "qor-store-double-receipts";
// The error code of a receipt that is not the store's.
constexpr int32_t kReceiptForged = 282100;

struct OfferPath
{
    const char* path;
    const char* action;  // in the transcript
};
// The second discount's actions get names of their own in the transcript. The name of a purchase
// start must contain "start_buy_offer", which onOfferRequest searches for.
const OfferPath kOfferPaths[] = {
    {"proto_gs_api/special_offer/start_buy_offer", "start_buy_offer"},
    {"proto_gs_api/special_offer/cancel_buy_offer", "cancel_buy_offer"},
    {"proto_gs_api/special_offer/mark_offer_as_seen", "mark_offer_as_seen"},
    {"proto_gs_api/special_offer_discount_v2/start_buy_offer", "discount_start_buy_offer"},
    {"proto_gs_api/special_offer_discount_v2/cancel_buy_offer", "discount_cancel_buy_offer"},
};

// Writes lower-case hex, high half of the byte first: 0xa5 becomes "a5", and a SHA-256 digest
// gives 64 characters. Receipts are compared as text, so their digest has to come in the same
// form.
std::string hmacHex(const std::string& key, const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
         digest, &length);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i)
    {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

std::string base64(const std::string& bytes)
{
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        // The cast to uint8_t keeps a byte above 127 from being sign-extended over the group. The
        // single byte 0x41 gives the group 0x410000, whose first two sets of six bits are 16 and
        // 16: "QQ==", padded for the two absent bytes.
        uint32_t group = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            group |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            group |= uint8_t(bytes[i + 2]);
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    return text;
}

// "receipt:<product>:<transaction>:<digest>" split; false for any other text.
bool splitReceipt(const std::string& receipt, std::string& product, std::string& transaction, std::string& digest)
{
    const std::string prefix = "receipt:";
    if (receipt.compare(0, prefix.size(), prefix) != 0)
        return false;
    // Split from the right, so the product may contain colons: "receipt:a:b:7:ff" gives product
    // "a:b", transaction "7" and digest "ff".
    const size_t last = receipt.rfind(':');
    const size_t middle = last == std::string::npos || last == 0 ? std::string::npos : receipt.rfind(':', last - 1);
    // "receipt:a:b" has one colon too few: the middle one found is the prefix's own, at index 7
    // and below the prefix length of 8.
    if (middle == std::string::npos || middle < prefix.size())
        return false;
    product = receipt.substr(prefix.size(), middle - prefix.size());
    transaction = receipt.substr(middle + 1, last - middle - 1);
    digest = receipt.substr(last + 1);
    return !product.empty() && !transaction.empty() && !digest.empty();
}
}  // namespace

// The key comes from the options, then the environment, then the default; an empty variable counts
// as not set. The reward file beside the player's profile is optional, but one that exists and
// cannot be opened makes the load fail.
bool GameMode::loadStoreOptions(const GameModeOptions& options)
{
    mReceiptKey = options.receiptKey;
    if (mReceiptKey.empty())
    {
        const char* key = std::getenv("QOR_STORE_RECEIPT_KEY");
        mReceiptKey = key && *key ? key : kDefaultReceiptKey;
    }
    const std::filesystem::path rewardFile =
        std::filesystem::path(options.ownProfileFile).parent_path() / "offer_reward.pb";
    if (std::filesystem::exists(rewardFile))
    {
        std::ifstream in(rewardFile, std::ios::binary);
        mOfferReward.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof())
        {
            fprintf(stderr, "gameserver: cannot read the offer reward '%s'\n", rewardFile.c_str());
            return false;
        }
    }
    return true;
}

void GameMode::installStore(GameServer& server)
{
    for (const OfferPath& entry : kOfferPaths)
        server.setHandler(entry.path,
                          withScenario([this, entry](const Call& call) { return onOfferRequest(call, entry.action); }));
    server.setHandler(kCheckReceiptPath, withScenario([this](const Call& call) { return onCheckReceipt(call); }));
}

Reply GameMode::onOfferRequest(const Call& call, const char* action)
{
    std::lock_guard<std::mutex> guard(mLock);
    TranscriptAction request;
    request.name = action;
    for (const auto& pair : call.request.args())
        request.args.push_back(pair.key() + "=s:" + pair.value());
    recordRequest(request);
    // Matches the plain and the discount start alike. One offer is kept per product, so a second
    // start for the same product replaces the first.
    if (std::string(action).find("start_buy_offer") != std::string::npos)
        mStartedOffers[call.arg("purchase_product_key")] = call.arg("offer_key");
    if (std::string(action) == "mark_offer_as_seen")
        mSeenOffers.insert(call.arg("offer_key"));
    return Reply::success(xmlDictionary({}), serverTimeNow());
}

// The checks run in a fixed order: the scenario's refusal, the signature, the product, the
// transaction. The transaction comes last because testing it also consumes it; a receipt turned
// down earlier has not used it up.
Reply GameMode::onCheckReceipt(const Call& call)
{
    std::lock_guard<std::mutex> guard(mLock);
    // Counts from 1 and includes refused checks, so a 2 in mRefusedReceipts refuses the second
    // check.
    const uint32_t number = ++mReceiptChecks;
    const std::string productId = call.arg("product_id");
    std::string product, transaction, digest;
    // The digest covers product and transaction together, so changing one of them breaks the
    // match. Text that does not split is turned down before a digest is computed.
    const bool signedByStore = splitReceipt(call.arg("receipt_data"), product, transaction, digest) &&
                               digest == hmacHex(mReceiptKey, product + ":" + transaction);
    TranscriptAction request;
    request.name = "check_receipt";
    request.args = {"product_id=s:" + productId, "transaction=s:" + transaction};
    std::string verdict;
    Reply reply;
    if (std::find(mRefusedReceipts.begin(), mRefusedReceipts.end(), number) != mRefusedReceipts.end())
    {
        verdict = "refused by the scenario";
        reply = Reply::error(kReceiptForged, "RECEIPT_REFUSED", "scenario: this receipt is refused");
    }
    else if (!signedByStore)
    {
        verdict = "not the store's";
        reply = Reply::error(kReceiptForged, "RECEIPT_FORGED", "the store did not issue this receipt");
    }
    else if (product != productId)
    {
        verdict = "another product's";
        reply = Reply::error(kReceiptForged, "RECEIPT_FORGED", "the receipt is for another product");
    }
    else if (!mConsumedTransactions.insert(transaction).second)
    {
        verdict = "already consumed";
        reply = Reply::error(kReceiptAlreadyConsumed, "ALREADY_CONSUMED", "the transaction was consumed");
    }
    else
    {
        verdict = "valid";
        std::map<std::string, std::string> answer = {{"transaction_id", transaction}, {"product_id", productId}};
        const auto started = mStartedOffers.find(productId);
        if (started != mStartedOffers.end() && !started->second.empty())
        {
            ++mOfferPurchases[started->second];
            // The reward is binary, while the answer is an XML dictionary of strings, hence
            // base64.
            if (mRewardedOffers.count(started->second) && !mOfferReward.empty())
                answer["offer_reward"] = base64(mOfferReward);
            // One start credits one purchase: the next receipt for this product needs a new start
            // to count for an offer. The erase must follow the last use of `started`.
            mStartedOffers.erase(started);
        }
        reply = Reply::success(xmlDictionary(answer), serverTimeNow());
    }
    // Recorded after the decision, so that the entry can carry the verdict.
    request.args.push_back("verdict=s:" + verdict);
    recordRequest(request);
    return reply;
}
// Changes a parsed profile in place. The stored times are offsets from `first`, so a second run on
// the same message would shift them again.
void GameMode::adjustPlayerOffers(game_logic::profile_data::ProfileData& profile, const std::string& base,
                                  int32_t first) const
{
    if (!profile.has_player_offers())
        return;
    game_logic::how_offers::PlayerOffers& offers = *profile.mutable_player_offers();
    auto fixUrl = [&base](game_logic::special_offers::ResourceUrl& url) {
        for (auto& variant : *url.mutable_hi_res_urls())
            if (variant.url().compare(0, 8, "$SERVER/") == 0)
                variant.set_url(base + variant.url().substr(8));
    };
    auto fixOffer = [&](game_logic::how_offers::PlayerOffer& offer) {
        // An offset of 60 with `first` at 1000 starts the offer at 1060. An offer with no end time
        // stays without one.
        offer.set_start_time(uint32_t(first) + offer.start_time());
        if (offer.has_end_time())
            offer.set_end_time(uint32_t(first) + offer.end_time());
        // The key is a number in the profile but text in the requests that fill mOfferPurchases
        // and mSeenOffers.
        const std::string key = std::to_string(offer.offer_key());
        const auto bought = mOfferPurchases.find(key);
        // Three available and one bought leaves 2; one available and two bought gives 0, as the
        // comparison keeps the subtraction from going below zero.
        if (bought != mOfferPurchases.end() && offer.has_available_count())
            offer.set_available_count(
                offer.available_count() > bought->second ? offer.available_count() - bought->second : 0);
        if (mSeenOffers.count(key))
            offer.set_seen(true);
        if (offer.has_content())
        {
            if (offer.content().has_hud_icon_url())
                fixUrl(*offer.mutable_content()->mutable_hud_icon_url());
            for (auto& background : *offer.mutable_content()->mutable_backgrounds())
                fixUrl(*background.mutable_image_url());
        }
    };
    for (auto& tab : *offers.mutable_tabs())
        fixUrl(*tab.mutable_icon_image());
    for (auto& offer : *offers.mutable_offers())
        fixOffer(offer);
    if (offers.has_discount_offers())
    {
        auto* discount = offers.mutable_discount_offers();
        for (auto& entry : *discount->mutable_offers())
            fixOffer(*entry.mutable_offer());
        auto* content = discount->mutable_content();
        fixUrl(*content->mutable_icon_hud_modules_image());
        fixUrl(*content->mutable_icon_sale_tab());
        fixUrl(*content->mutable_icon_shop_image());
        for (auto& banner : *content->mutable_backgrounds())
            fixUrl(*banner.mutable_image_url());
    }
}
}  // namespace gameserver
