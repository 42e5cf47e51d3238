#pragma once
// Starting a program, where the callers asked the shell to "open" a program file with a
// parameter text: the file itself is started (argv[0] is the path as given), never through a
// shell and never by a search of PATH, with the arguments as a list (splitCommandLine turns a
// parameter text into one), so no argument is ever expanded or split again. Only programs are
// started: a path that is not an executable regular file fails before anything runs. The verb
// and the show mode have no counterpart.
//
// The program gets descriptors 0-2 of the caller and no other (everything from 3 is closed in
// it, whatever its close-on-exec flag), an empty signal mask, every signal at its default, a
// process group of its own (a terminal's Ctrl+C or the end of the caller's session does not
// reach it), and the caller's environment.

#include <cstdint>
#include <string>
#include <vector>

#include "process/ProcessHandle.h"

namespace platform {

struct StartOptions {
    // Hand the process handle back (SEE_MASK_NOCLOSEPROCESS); without it none is kept.
    bool keepHandle = false;
    // The program's working folder; empty: the caller's. A relative program path is taken from
    // the caller's folder either way.
    std::string workingFolder;
};

struct StartResult {
    // 0 when the program runs, else the errno that stopped it: ENOENT (no such file, or no such
    // working folder), EISDIR (a folder), EACCES (not a regular file or not executable),
    // ENOTDIR, ENOEXEC (not a program the system can run), ...
    int error = 0;
    ProcessHandle process;  // only with keepHandle
    explicit operator bool() const { return error == 0; }
};

StartResult startProgram(const std::string& path, const std::vector<std::string>& arguments,
                         const StartOptions& options = {});

}  // namespace platform
