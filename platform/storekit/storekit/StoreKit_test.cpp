/*
 * Checks the text storekit makes of a price in a given locale, and the receipt string it builds
 * from a product and a transaction number. The receipt test changes the process environment, so
 * its steps depend on their order, and it ends with the variable cleared.
 */
#include "storekit/StoreKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
    // A hex escape takes in as many hex digits as follow it, so literals whose symbol stands right
    // before a digit are split in two.
    const Case cases[] = {
        {4.99, "en_US", "$4.99"},
        {4.99, "de_DE", "4,99 \xE2\x82\xAC"},
        {0.5, "en_GB",
         "\xC2\xA3"
         "0.50"},
        {499.6, "ja_JP",
         "\xC2\xA5"
         "500"},
        {99, "ru_RU", "99,00 \xE2\x82\xBD"},
        {1.5, "xx_XX", "1.50"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(storekit::formatPrice(c.price, c.locale), c.text) << c.locale;
}
}  // namespace

TEST(Receipts, AReceiptNamesItsProductAndTransactionUnderADigestOfBothKeyedByTheSharedKey)
{
    unsetenv("QOR_STORE_RECEIPT_KEY");
    EXPECT_EQ(storekit::receiptKey(), storekit::kDefaultReceiptKey);
    const std::string receipt = storekit::receiptFor("crys500", 7);
    const std::string prefix = "receipt:crys500:7:";
    ASSERT_EQ(receipt.compare(0, prefix.size(), prefix), 0) << receipt;
    const std::string digest = receipt.substr(prefix.size());
    EXPECT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Each part of what is signed, and the key, changes the digest.
    for (const std::string& other : {storekit::receiptFor("crys500", 8), storekit::receiptFor("crys5000", 7)})
        EXPECT_NE(other.substr(other.rfind(':') + 1), digest);
    setenv("QOR_STORE_RECEIPT_KEY", "another key", 1);
    // Product and transaction are the same, so only the digest can make these differ.
    EXPECT_NE(storekit::receiptFor("crys500", 7), receipt);
    unsetenv("QOR_STORE_RECEIPT_KEY");
    EXPECT_EQ(storekit::receiptFor("crys500", 7), receipt);
}
