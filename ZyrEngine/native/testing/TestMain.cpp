#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Death tests re-run the binary rather than fork a process that has
    // threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Every engine start opens the sound device: OpenAL Soft's null output
    // mixes in real time without a sound card. A test may choose another
    // output before the first device opens.
    setenv("ALSOFT_DRIVERS", "null", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
