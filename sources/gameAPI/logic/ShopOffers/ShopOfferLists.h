#pragma once

namespace gameAPI
{
// Something a shop's offer list shows changed (an offer added, removed or
// bought, a picture come or failed): every shop builds its lists anew on
// the next call. The clock and the language are watched by the lists.
void shopOfferListsChanged();
}  // namespace gameAPI
