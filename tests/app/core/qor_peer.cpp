// Reads a key of HKEY_LOCAL_MACHINE through CQOR_Registry as an unprivileged user (dropping to one
// when started as root) and prints what each read gave.
#include <grp.h>
#include <unistd.h>

#include <cstdio>

#include "CQOR_Registry.h"

using namespace vornhall;

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) return 4;
    CQOR_Registry key(argv[1]);
    DWORD number = 0;
    char text[32] = {};
    std::printf("QueryDWord=%d\n", key.QueryDWord(2, "zipcode", &number));
    std::printf("QueryValue=%d %s\n", key.QueryValue(2, "name", text, sizeof text), text);
    std::printf("SetDWord=%d\n", key.SetDWord(2, "zipcode", 1));
    return 0;
}
