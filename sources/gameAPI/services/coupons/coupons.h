#pragma once

#include "core/plist/PlistAccess.h"

#include <cstdint>

// Coupon codes: the code goes to the server, which may grant crystals; they
// are credited to the player's own base ("coupon") and the scripts hear the
// outcome ("onCouponApplyResult"). Main thread only; the profile root starts
// and stops it.
namespace coupons
{
void init();
void shutdown();
bool isStarted();
// False for a missing or empty code, while a code is at the server, without
// the player's own base, or when no request could be made.
bool useKey(const char* code);
bool isRequesting();
// The result text of a refusal's server error code; "" for any other.
const char* resultTextOf(int32_t errorCode);
// The crystals a successful answer grants a base that holds `held`: its
// "reward_crystals", 0 when missing. A negative count, or one that would
// take the base past the largest count it can hold, is the server's fault:
// it is refused with one warning and grants 0.
int32_t rewardCrystalsOf(plist::Elem answer, int32_t held);
void onEvent(unsigned char id, void* data);
}  // namespace coupons
