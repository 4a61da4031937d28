#pragma once
// Every benchmark answers --help (or -h) with its usage and ends, before it
// starts any work, opens a window or needs a display.

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tallowick::bench {

inline void answerHelp(int argc, char** argv, const char* usage) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            std::exit(0);
        }
    }
}

} // namespace tallowick::bench
