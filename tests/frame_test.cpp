// Start-up, placeholders and address records.
#include <cstring>

#include "support/support.h"

using orbtest::addr;

TEST(Frame, InitAndDoneKeepACount) {
    ASSERT_EQ(OrbNetInit(), 1);
    EXPECT_EQ(OrbNetDone(), 0);
}

// A stop beyond the starts fails. Whatever starts the program holds (on
// Windows the count is the process's, its own raw peers' included) are
// given back first, until a stop fails; as many are taken again at the end.
TEST(Frame, DoneWithoutAMatchingInitFails) {
    constexpr int kMostStarts = 16;
    int held = 0;
    while (held < kMostStarts && OrbNetDone() == 0) ++held;
    ASSERT_LT(held, kMostStarts) << "every stop succeeded";
    EXPECT_EQ(OrbNetDone(), -1) << "nothing started";
    ASSERT_EQ(OrbNetInit(), 1);
    ASSERT_EQ(OrbNetInit(), 1);
    EXPECT_EQ(OrbNetDone(), 0);
    EXPECT_EQ(OrbNetDone(), 0);
    EXPECT_EQ(OrbNetDone(), -1) << "one stop more than the starts";
    for (int i = 0; i < held; ++i) EXPECT_EQ(OrbNetInit(), 1);
}

TEST(Frame, PlaceholdersDoNothing) {
    EXPECT_EQ(OrbNetReadToFile(), 0);
    EXPECT_EQ(OrbNetSendFile(), 0);
}
