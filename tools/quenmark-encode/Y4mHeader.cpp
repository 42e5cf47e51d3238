/*
 * Splits the header's parameters at spaces and lets the first letter of a token choose how it is
 * read. side() and rate() parse the numbers with parseDecimal and throw on bad ones, so a returned
 * header has both sides from 1 to kMaxSide. A repeated parameter replaces the earlier one, and a
 * missing F leaves the rate at 0.
 */
#include "Y4mHeader.h"

#include <string>

#include "decimal.h"
#include "messages.h"

namespace encodeDriver {

namespace {

unsigned side(std::string_view token, const char* what) {
    uint64_t v = 0;
    // substr(1) drops the tag letter; a bare W leaves an empty text, which parseDecimal refuses.
    // Zero is within its range and needs its own test.
    if (!parseDecimal(token.substr(1), Y4mHeader::kMaxSide, v) || v == 0)
        throw InputError("y4m: " + std::string(what) + " \"" + std::string(token.substr(1)) +
                         "\" is not a number from 1 to " + std::to_string(Y4mHeader::kMaxSide));
    return static_cast<unsigned>(v);
}

void rate(std::string_view token, Y4mHeader& h) {
    const std::string_view value = token.substr(1);
    const size_t colon = value.find(':');
    uint64_t n = 0, d = 0;
    // F30000:1001 gives 30000 and 1001. Zeros are refused, so a rate of 0 in the result means that
    // no F was given. The UINT32_MAX limit keeps the casts below exact.
    if (colon == std::string_view::npos || !parseDecimal(value.substr(0, colon), UINT32_MAX, n) ||
        !parseDecimal(value.substr(colon + 1), UINT32_MAX, d) || n == 0 || d == 0)
        throw InputError("y4m: frame rate \"" + std::string(value) + "\" is not N:D");
    h.rateNumerator = static_cast<uint32_t>(n);
    h.rateDenominator = static_cast<uint32_t>(d);
}

}  // namespace

Y4mHeader parseY4mParameters(std::string_view parameters) {
    Y4mHeader h;
    bool haveWidth = false, haveHeight = false;
    size_t at = 0;
    while (at < parameters.size()) {
        if (parameters[at] == ' ') {
            ++at;
            continue;
        }
        size_t end = parameters.find(' ', at);
        if (end == std::string_view::npos) end = parameters.size();
        const std::string_view token = parameters.substr(at, end - at);
        // Stops on the space, which the top of the loop skips; a token is therefore never empty
        // and token[0] exists.
        at = end;
        switch (token[0]) {
            case 'W':
                h.width = side(token, "width");
                haveWidth = true;
                break;
            case 'H':
                h.height = side(token, "height");
                haveHeight = true;
                break;
            case 'F':
                rate(token, h);
                break;
            case 'I':
                // The size test comes first, so token[1] is read only when it exists.
                if (token.size() != 2 || std::string_view("ptbm?").find(token[1]) == std::string_view::npos)
                    throw InputError("y4m: interlace mode \"" + std::string(token.substr(1)) +
                                     "\" is unknown");
                h.interlace = token[1];
                break;
            case 'C': {
                const std::string_view c = token.substr(1);
                // Every 8-bit 4:2:0 siting; the samples are the same bytes.
                if (c != "420" && c != "420jpeg" && c != "420paldv" && c != "420mpeg2")
                    throw InputError("y4m: colour space " + std::string(c) +
                                     " is not 8-bit 4:2:0 (convert with -pix_fmt yuv420p)");
                break;
            }
            default:
                break;  // aspect (A), comments (X) and what later versions add
        }
    }
    if (!haveWidth || !haveHeight) throw InputError("y4m: header without picture size");
    return h;
}

}  // namespace encodeDriver
