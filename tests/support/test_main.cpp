// Entry point of every test executable: each run gets a fresh HOME and XDG directories, so no
// test reads or writes a real user's settings, scores or data.
#include "support/test_env.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    test_env_setup();
    int result = RUN_ALL_TESTS();
    test_env_teardown();
    return result;
}
