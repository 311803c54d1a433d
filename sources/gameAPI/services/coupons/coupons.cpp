/*
 * Sends a coupon code to the server and credits the crystals it grants to the player's own base.
 * One request may be out at a time, and gRequestHandle marks it. The event callback is registered
 * only for that time: useKey adds it once a request exists, and onEvent or shutdown removes it.
 * onEvent turns the answer into a crystal count or a refusal text and passes both to the base's
 * handler.
 */
#include "gameAPI/services/coupons/coupons.h"

#include "common/SimpleString.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/protocol/KeyValues.h"

#include <cstdint>

namespace coupons
{
namespace
{
constexpr const char* kApplyCouponPath = "proto_gs_api/star_base/owner/apply_coupon";

bool gStarted = false;
GSProtocol::Handle gRequestHandle = GSProtocol::GS_HANDLE_INVALID;

// Looked up anew when the answer arrives, because the current base may have changed while the
// request was out.
gameAPI::StarBase* ownBase()
{
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    return base && base->getMode() == gameAPI::StarBase::modeOwn ? base : nullptr;
}
}  // namespace

void init()
{
    if (gStarted)
        return;
    gRequestHandle = GSProtocol::GS_HANDLE_INVALID;
    gStarted = true;
}

void shutdown()
{
    if (!gStarted)
        return;
    // A request may still be out here; with the callback and handle gone, its answer no longer
    // reaches this module.
    event::unregCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    gRequestHandle = GSProtocol::GS_HANDLE_INVALID;
    gStarted = false;
}

bool isStarted()
{
    return gStarted;
}

bool isRequesting()
{
    return gRequestHandle != GSProtocol::GS_HANDLE_INVALID;
}

const char* resultTextOf(int32_t errorCode)
{
    switch (errorCode)
    {
    case 30001:
        return "wrong_key";
    case 30002:
        return "key_not_found";
    case 30003:
        return "coupon_already_applied";
    default:
        return "";
    }
}

int32_t rewardCrystalsOf(plist::Elem answer, int32_t held)
{
    const int32_t crystals = plist::getInt(plist::getElem(answer, "reward_crystals"), 0);
    // The sum is widened to 64 bits because it could overflow 32. A base holding 2147483640 may
    // get 7 more, which makes exactly INT32_MAX; a grant of 8 is refused whole, not trimmed to
    // fit.
    if (crystals >= 0 && int64_t(held) + crystals <= INT32_MAX)
        return crystals;
    ZYR_LOG_WARNING("The server's '%s' answer grants 'reward_crystals' %d, %s; none are added\n", kApplyCouponPath,
                    int(crystals), crystals < 0 ? "a negative count" : "more than the base can hold beside its own");
    return 0;
}

bool useKey(const char* code)
{
    if (!code || !*code)
    {
        ZYR_LOG(elError, "Coupon key is invalid!\n");
        return false;
    }
    if (isRequesting())
    {
        ZYR_LOG(elError, "Get coupon request is in progress yet!\n");
        return false;
    }
    if (!ownBase())
        return false;
    ZYR_LOG_INFO("Try to use key '%s'\n", code);
    gs_protocol::KeyValues keys;
    gs_protocol::addKeyValue(keys, "coupon_code", code);
    gRequestHandle = gameAPI::protocol::makeRequest(kApplyCouponPath, keys, gameAPI::profile::getGameAPIQueue());
    // An invalid handle means no request was made, so no callback is registered that would wait
    // for an answer.
    if (!isRequesting())
        return false;
    event::regCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    return true;
}

void onEvent(unsigned char id, void* data)
{
    // Null means that another request finished; the callback then stays registered for this one.
    const GSProtocol::Response* response = GSProtocol::takeFinished(id, data, gRequestHandle);
    if (!response)
        return;
    // Removed before the handler runs: done last, it would also drop the registration of a useKey
    // call made from inside onCouponApplyResult.
    event::unregCallback(EVENT_GS_REQUEST_FINISHED, onEvent);
    SimpleString<32> text;
    int32_t crystals = 0;
    gameAPI::StarBase* base = ownBase();
    if (!GSProtocol::isAnswered(*response))
        text = resultTextOf(response->errorCode);
    else
        crystals = rewardCrystalsOf(plist::Elem(response->info), base ? base->getCrystals() : 0);
    if (!base)
        return;  // the crystals come with the next profile
    // Credited before the handler is told, so a handler that reads the base's crystals sees the
    // new total.
    if (crystals > 0)
        base->addCrystals(crystals, "coupon");
    if (GameAPIEventHandler* handler = base->getEventHandler())
        handler->onCouponApplyResult(crystals, text.c_str());
}
}  // namespace coupons
