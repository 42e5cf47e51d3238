#pragma once

namespace quenmark {

// The encoder log: engine error lines and the speed report of each run. It goes to a file
// (created anew by the first line of a run) or, with no name set, to standard output.

// Copies the name (at most 259 characters); an empty name means standard output.
void setLogfileName(const char* name);
// Closes the log file if open and empties the name.
void closeLogfile();
// Writes one formatted text (cut at 259 characters) to the log. Returns the characters formatted.
int printLogfile(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes "ERROR in <function>: <message>\n" as one text.
void printError(const char* function, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace quenmark
