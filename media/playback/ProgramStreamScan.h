#pragma once
// What the players need to know of an MPEG program stream, read from a range of its bytes: the
// packs' clock references, where each group of pictures starts (the pack holding its sequence
// header) with the time of its I-picture, the first and last picture times, and whether the stream
// has ended (program end code). Times are 90 kHz ticks as the stream carries them.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace media::playback {

struct GroupStart {
    uint64_t packOffset = 0;  // where a reader starts to decode this group
    int64_t iPicturePts = 0;  // presentation time of its I-picture
};

struct StreamScan {
    std::optional<uint64_t> firstPackOffset;
    std::optional<int64_t> firstScr, lastScr;
    uint64_t lastPackOffset = 0;
    std::optional<int64_t> firstVideoPts, lastVideoPts;  // smallest and largest picture times seen
    bool sawSequenceHeader = false;
    bool sawVideoPacket = false;
    bool sawAudioPacket = false;
    bool sawEndCode = false;
    int64_t framePeriod = 3003;  // 90 kHz ticks a picture, from the sequence header (29.97 Hz default)
    std::vector<GroupStart> groups;
};

// Scans `bytes`, which start at `offset` in the file. Parsing begins at the first pack header;
// a packet cut by the end of the range is left out.
StreamScan ScanProgramStream(std::span<const uint8_t> bytes, uint64_t offset);

}  // namespace media::playback
