/*
 * Drives one flag word through plain and on/off calls, each step building on the bits left before.
 */
#include "common/FlagSet.h"

#include <gtest/gtest.h>

namespace
{
enum SoundFlags : uint8_t
{
    sfLooped = 1 << 0,
    sfPaused = 1 << 1,
    sfMuted = 1 << 7,
};

TEST(FlagSet, SetsClearsAndTestsMasks)
{
    FlagSet<uint8_t, SoundFlags> flags;
    flags.set(sfLooped);
    flags.set(sfMuted);
    EXPECT_TRUE(flags.test(sfLooped));
    EXPECT_FALSE(flags.test(sfPaused));
    EXPECT_EQ(flags.getFlags(), 0x81);

    flags.clear(sfLooped);
    EXPECT_EQ(flags.getFlags(), 0x80);
    flags.set(sfPaused, true);
    // Clearing bit 7 from 0x82 leaves only bit 1, 0x02.
    flags.set(sfMuted, false);
    EXPECT_EQ(flags.getFlags(), 0x02);
}
}  // namespace
