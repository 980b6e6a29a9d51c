// Start-up, placeholders and address records.
#include <cstring>

#include "support/support.h"

using orbtest::addr;

TEST(Frame, InitAndDoneKeepACount) {
    ASSERT_EQ(OrbNetInit(), 1);
    EXPECT_EQ(OrbNetDone(), 0);
}

TEST(Frame, PlaceholdersDoNothing) {
    EXPECT_EQ(OrbNetReadToFile(), 0);
    EXPECT_EQ(OrbNetSendFile(), 0);
}
