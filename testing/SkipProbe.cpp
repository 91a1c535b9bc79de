// A test program whose tests skip, for the check that an unlisted skip fails its program.
#include <gtest/gtest.h>

TEST(SkipProbe, Listed) { GTEST_SKIP() << "skips on purpose"; }
TEST(SkipProbe, Unlisted) { GTEST_SKIP() << "skips on purpose"; }
TEST(SkipProbe, Runs) { SUCCEED(); }
