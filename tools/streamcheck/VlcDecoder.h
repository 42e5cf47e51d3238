#pragma once
// A table-driven decoder for one variable-length code table, built as a binary tree from the
// checker's own transcription of the standard's tables (annexB.h). Building fails when the codes
// are not prefix-free.

#include <cstdint>
#include <span>
#include <vector>

#include "BitReader.h"
#include "annexB.h"

class VlcDecoder {
  public:
    struct Code {
        int length;      // 1..16
        uint32_t value;  // the code in the low `length` bits
    };
    // A code written as '0' and '1' (spaces ignored).
    static Code fromBits(const char* bits);

    // Adds one code; returns false when it collides with (or is a prefix of) a code already added.
    bool add(Code code, int symbol);
    bool add(const char* bits, int symbol) { return add(fromBits(bits), symbol); }
    bool addAll(std::span<const annexB::Row> rows);
    // Run/level tables: the symbol is run * 64 + level.
    bool addAll(std::span<const annexB::CoefficientRow> rows);

    // Decodes one code; returns false (reader position unspecified) when no code matches.
    bool decode(BitReader& reader, int* symbol) const;

    static int runLevelSymbol(int run, int level) { return run * 64 + level; }

  private:
    struct Node {
        int child[2] = {-1, -1};
        int symbol = 0;
        bool leaf = false;
    };
    std::vector<Node> nodes_ = std::vector<Node>(1);
};

// The decoders of every table the stream syntax uses, built once.
struct VideoVlcDecoders {
    VlcDecoder addressIncrement;  // escape is symbol 34, MPEG-1 stuffing symbol 35
    VlcDecoder typeI, typeP, typeB;
    VlcDecoder codedBlockPattern;
    VlcDecoder motionCode;
    VlcDecoder dcSizeLuminance, dcSizeChrominance;
    VlcDecoder tableZeroFirst, tableZero, tableOne;  // end of block -1, escape -2
    bool complete = false;                           // every table was prefix-free
    static const VideoVlcDecoders& get();
};
