/*
 * Checks that, of these quit reasons, only the temp folder one gives a nonzero exit status.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>

TEST(StartupExit, OnlyAFailedStartUpExitsWithAnError)
{
    EXPECT_EQ(process_exit_status(kQuitNormal), 0);
    EXPECT_EQ(process_exit_status(kQuitConsentExit), 0);
    EXPECT_NE(process_exit_status(kQuitTempFolder), 0);
}
