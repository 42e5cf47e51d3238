/*
 * Draws each test frame from its number and the picture size alone. next() fills the Y, U and V
 * planes in one buffer, luma at full size, then chroma at half size both ways. In packed mode that
 * buffer is planar_, and a last pass interleaves it into the caller's frame.
 */
#include "PatternVideo.h"

#include <algorithm>

namespace encodeDriver {

bool PatternVideo::next(std::vector<uint8_t>& out) {
    if (n_ >= count_) return false;
    std::vector<uint8_t>& frame = packed_ ? planar_ : out;
    frame.resize(planarBytes_);
    static const uint8_t bars[8][3] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                                       {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};
    const unsigned cw = w_ / 2, ch = h_ / 2;
    uint8_t* y = frame.data();
    uint8_t* u = y + static_cast<size_t>(w_) * h_;
    uint8_t* v = u + static_cast<size_t>(cw) * ch;
    const unsigned shift = static_cast<unsigned>(n_ * 4);
    const unsigned box = std::max(8u, h_ / 6);
    // At least 1, since the remainders below divide by twice the span.
    const unsigned span = w_ > box ? w_ - box : 1, spanY = h_ > box ? h_ - box : 1;
    const unsigned bx = static_cast<unsigned>((n_ * 6) % (2 * span)),
                   by = static_cast<unsigned>((n_ * 3) % (2 * spanY));
    // Folds a sawtooth into a move back and forth: at 720x480 box is 80 and span 640, so frame 107
    // has bx 642 and boxX 638, already on its way back.
    const unsigned boxX = bx < span ? bx : 2 * span - bx, boxY = by < spanY ? by : 2 * spanY - by;
    for (unsigned r = 0; r < h_; ++r)
        for (unsigned c = 0; c < w_; ++c) {
            const unsigned bar = ((c + shift) % w_) * 8 / w_;
            const bool inBox = c >= boxX && c < boxX + box && r >= boxY && r < boxY + box;
            // The shade takes off 0 to 15 from top to bottom, so the darkest bar, at 16, does not
            // wrap below zero.
            y[static_cast<size_t>(r) * w_ + c] =
                inBox ? 235 : static_cast<uint8_t>(bars[bar][0] - (r * 16 / h_));
        }
    for (unsigned r = 0; r < ch; ++r)
        for (unsigned c = 0; c < cw; ++c) {
            const unsigned bar = ((2 * c + shift) % w_) * 8 / w_;
            const bool inBox = 2 * c >= boxX && 2 * c < boxX + box && 2 * r >= boxY && 2 * r < boxY + box;
            u[static_cast<size_t>(r) * cw + c] = inBox ? 128 : bars[bar][1];
            v[static_cast<size_t>(r) * cw + c] = inBox ? 128 : bars[bar][2];
        }
    ++n_;
    if (packed_) {
        out.resize(frameBytes);
        for (unsigned r = 0; r < h_; ++r)
            for (unsigned c = 0; c + 1 < w_; c += 2) {
                uint8_t* p = out.data() + (static_cast<size_t>(r) * w_ + c) * 2;
                // Two picture lines share one chroma row.
                const size_t chroma = static_cast<size_t>(r / 2) * cw + c / 2;
                p[0] = y[static_cast<size_t>(r) * w_ + c];
                p[1] = u[chroma];
                p[2] = y[static_cast<size_t>(r) * w_ + c + 1];
                p[3] = v[chroma];
            }
    }
    return true;
}

}  // namespace encodeDriver
