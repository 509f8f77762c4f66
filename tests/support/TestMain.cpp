#include <windows.h>

#include <cstdio>

#include <gtest/gtest.h>

// Every test program runs in the customers' code page: GBK bytes in, GBK bytes out.
int main(int argc, char** argv) {
    if (GetACP() != 936) {
        std::fprintf(stderr, "FATAL: ANSI code page is %u, not 936; run under LC_ALL=zh_CN.UTF-8\n",
                     GetACP());
        return 2;
    }
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
