// The tests' main. Listing the tests (as ctest does before running them) is no run: it ends
// without the exit handlers, so a sanitizer's leak check judges only the tests themselves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    if (GTEST_FLAG_GET(list_tests)) {
        std::fflush(stdout);
        _exit(rc);
    }
    return rc;
}
