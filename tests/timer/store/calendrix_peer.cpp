// A second process on the reservation store, through the library's exports:
//   register POS START END TYPE QUALITY    "ok N" or "fail E"
//   cancel SOURCE NUMBER                   "ok" or "fail E"
//   list                                   "listed N" (entries the enumeration delivers)
//   register-many POS SLOT COUNT           "start", then "registered N" for each viewing of COUNT,
//                                          10 minutes each from SLOT x 10 minutes after 1 Jan 2003
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "calendrix.h"

namespace {

std::string slotText(long slot) {
    std::tm t{};
    t.tm_year = 2003 - 1900;
    t.tm_mday = 1;
    t.tm_min = static_cast<int>(slot * 10);
    const std::time_t at = timegm(&t);
    gmtime_r(&at, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "register" && argc == 7) {
        int number = -1;
        if (QOR_EPGRegistNewProgram(std::atoi(argv[2]), argv[3], argv[4], std::atoi(argv[5]),
                                    std::atoi(argv[6]), &number))
            std::printf("ok %d\n", number);
        else
            std::printf("fail %d\n", QOR_EPGGetLastError(0));
        return 0;
    }
    if (command == "cancel" && argc == 4) {
        if (QOR_EPGCancelNewProgram(std::atoi(argv[2]), std::atoi(argv[3])))
            std::printf("ok\n");
        else
            std::printf("fail %d\n", QOR_EPGGetLastError(0));
        return 0;
    }
    if (command == "list") {
        int count = 0;
        for (int ok = QOR_EPGGetFirstReservation(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                                 nullptr, 0, nullptr);
             ok; ok = QOR_EPGGetNextReservation(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                                nullptr, 0, nullptr))
            ++count;
        std::printf("listed %d\n", count);
        return 0;
    }
    if (command == "register-many" && argc == 5) {
        const long slot = std::atol(argv[3]);
        std::printf("start\n");
        for (long i = 0; i < std::atol(argv[4]); ++i) {
            const std::string from = slotText(slot + i), to = slotText(slot + i + 1);
            int number = -1;
            if (!QOR_EPGRegistNewProgram(std::atoi(argv[2]), from.c_str(), to.c_str(), 2, 0, &number)) {
                std::printf("fail %d\n", QOR_EPGGetLastError(0));
                return 1;
            }
            std::printf("registered %d\n", number);
        }
        return 0;
    }
    std::fprintf(stderr, "usage: calendrix_peer register|cancel|list|register-many ...\n");
    return 2;
}
