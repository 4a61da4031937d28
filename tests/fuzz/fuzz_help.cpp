// --help for every harness: libFuzzer itself ignores flags that start with
// "--" and would start fuzzing; its own flags are listed by -help=1.
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i) {
        if (std::strcmp((*argv)[i], "--help") == 0 || std::strcmp((*argv)[i], "-h") == 0) {
            std::printf("usage: fuzz_%s [libFuzzer flags] [CORPUS_DIR... | CRASH_FILE]\n"
                        "  %s\n"
                        "  Seeds: tests/fuzz/seeds/%s/. For example:\n"
                        "    fuzz_%s -max_total_time=600 -max_len=16384 CORPUS_DIR\n"
                        "  A finding is written as crash-<hash>; run the harness with that file\n"
                        "  as its only argument to reproduce it. libFuzzer's own flags: -help=1\n",
                        TALLOWICK_FUZZ_NAME, TALLOWICK_FUZZ_WHAT, TALLOWICK_FUZZ_NAME, TALLOWICK_FUZZ_NAME);
            std::exit(0);
        }
    }
    return 0;
}
