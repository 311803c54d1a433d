#pragma once

// The account the player came from after an account switch: the profile
// root sends it once, as "source_account_id", with the next own base
// request, and forgets it with that base's answer.
namespace gameAPI::profile
{
void setSourceAccountId(const char* accountId);
// Empty when none.
const char* getSourceAccountId();
}  // namespace gameAPI::profile
