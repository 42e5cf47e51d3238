#pragma once
// The stream checker used by the tests: it parses an MPEG-1 or MPEG-2 video elementary stream
// (or the first video stream of a system or program stream), checks every header and every
// macroblock against the syntax and semantics of the standard, and runs the VBV model of the
// standard's annex on it. Every finding is an error (the stream is wrong) or a warning (the
// stream is legal but the checker could not or did not check something).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct StreamCheckOptions {
    bool checkVbv = true;
    bool parseMacroblocks = true;
    double vbvDelayToleranceTicks = 2.0;  // allowed distance of each vbv_delay from the model
    size_t maxMessages = 200;             // further messages are counted, not kept
};

struct PictureReport {
    size_t offset = 0;  // of the picture start code in the elementary stream
    int type = 0;       // 1 I, 2 P, 3 B, 4 D
    int temporalReference = 0;
    int vbvDelay = 0;
    int fCode[2][2] = {{15, 15}, {15, 15}};  // MPEG-1: forward_f_code and backward_f_code in [s][0]
    bool directionUsed[2] = {false, false};  // some macroblock coded a vector of that direction
    uint64_t bits = 0;                       // the picture with the headers before it
    double occupancyBeforeDecode = 0;        // modelled VBV occupancy just before removal
    double expectedVbvDelay = -1;            // from the model, -1 when not known
    int codedMacroblocks = 0;
    int skippedMacroblocks = 0;
    int intraMacroblocks = 0;
    int slices = 0;
};

struct GopReport {
    size_t offset = 0;
    int dropFrame = 0, hours = 0, minutes = 0, seconds = 0, pictures = 0;
    int closedGop = 0, brokenLink = 0;
    int pictureCount = 0;  // pictures up to the next GOP header
};

struct StreamReport {
    bool systemStream = false;  // the video was taken out of a system or program stream
    int mpegStandard = 0;       // 1 or 2; 0 when no sequence header was found
    unsigned width = 0, height = 0;
    int aspectRatio = 0, frameRateCode = 0;
    uint64_t bitRate = 0;        // bit/s from the header (and extension)
    uint64_t vbvBufferSize = 0;  // bits
    int profileAndLevel = -1, constrainedParameters = 0;
    int progressiveSequence = 1, chromaFormat = 1;
    int sequenceHeaders = 0;
    bool sequenceEnd = false;
    std::vector<GopReport> gops;
    std::vector<PictureReport> pictures;
    double maxOccupancy = 0;          // VBV, bits
    double maxVbvDelayDeviation = 0;  // ticks
    // Coded (run, level) pairs of every block by their scan position (intra DC not counted).
    uint64_t levelsAtScanPosition[64] = {};
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    size_t droppedMessages = 0;
    bool ok() const { return errors.empty(); }
};

// Checks a stream held in memory. The kind of stream is found from its first start code.
StreamReport checkStream(std::span<const uint8_t> data, const StreamCheckOptions& options = {});

// Takes the first video stream (stream id 0xE0..0xEF) out of an MPEG-1 system or MPEG-2 program
// stream. Returns false with a reason when the packet structure is broken.
bool extractVideoStream(std::span<const uint8_t> data, std::vector<uint8_t>* video, std::string* error);

// True when the data starts (after zero bytes) with a pack or packet start code rather than a
// video start code.
bool isSystemStream(std::span<const uint8_t> data);

// One line per message and a summary, as the command-line tool prints it.
std::string formatReport(const StreamReport& report, bool verbose);
