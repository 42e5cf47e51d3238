/*
 * Splits text into arguments in one pass over its characters, collecting the current argument and
 * tracking whether one has begun and whether a quote is open.
 */
#include "process/CommandLine.h"

namespace platform {
namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view text) {
    std::vector<std::string> arguments;
    std::string current;
    // Needed because `current` alone cannot tell "" from a run of blanks: `a "" b` gives three
    // arguments, `a  b` two.
    bool inArgument = false;  // also true for a quoted empty argument
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
            current += '"';
            inArgument = true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (blank(c) && !quoted) {
            if (inArgument) arguments.push_back(std::move(current));
            // Puts the moved-from string back into a known empty state.
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) arguments.push_back(std::move(current));
    return arguments;
}

}  // namespace platform
