#pragma once
// Splits a parameter text into the arguments of a program start, as the fixed parameter strings
// and the option texts read from the registry are written: blanks (space, tab, line ends)
// separate, double quotes group (blanks inside stay, the quotes go; "" is an empty argument),
// and \" is a quote character wherever it stands. Any other backslash is kept as it is, so
// folder names pass unchanged. An unclosed quote runs to the end of the text.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::vector<std::string> splitCommandLine(std::string_view text);

}  // namespace platform
