#include "storekit/StoreKit.h"

#include <gtest/gtest.h>

namespace
{
TEST(CurrencyFormat, TheLocalesTablePlacesTheSymbolAndTheSeparator)
{
    struct Case
    {
        double price;
        const char* locale;
        const char* text;
    };
    const Case cases[] = {
        {4.99, "en_US", "$4.99"},        {4.99, "de_DE", "4,99 \xE2\x82\xAC"}, {0.5, "en_GB", "\xC2\xA3" "0.50"},
        {499.6, "ja_JP", "\xC2\xA5" "500"}, {99, "ru_RU", "99,00 \xE2\x82\xBD"}, {1.5, "xx_XX", "1.50"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(storekit::formatPrice(c.price, c.locale), c.text) << c.locale;
}
}  // namespace
