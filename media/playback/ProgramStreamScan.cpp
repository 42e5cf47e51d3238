/*
 * Walks a byte range one system-layer unit at a time and fills one StreamScan. Packs supply the
 * clock references and the file offset given to the packets after them; video packets lose their
 * PES header and pass, with that offset and any PTS, to a single VideoScanner, which writes
 * picture times, frame period and groups into the same result. Audio packets are only noted. Bytes
 * that are no system start code are stepped over singly, while a pack or packet cut by the end of
 * the range ends the walk. Packets must reach the scanner in stream order, because its state runs
 * on between them.
 */
#include "ProgramStreamScan.h"

#include <algorithm>

namespace media::playback {
namespace {

constexpr uint8_t kPack = 0xBA, kSystemHeader = 0xBB, kEnd = 0xB9;
constexpr uint8_t kSequenceHeader = 0xB3, kGroupHeader = 0xB8, kPicture = 0x00;

bool startCodeAt(std::span<const uint8_t> b, size_t at) {
    return at + 4 <= b.size() && b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 1;
}

// The 33-bit time of a PTS or of the base of an MPEG-1 SCR (5 bytes with marker bits).
int64_t time33(const uint8_t* p) {
    // The masks drop the marker in the lowest bit of bytes 0, 2 and 4. Bytes 21 00 05 BF 21 give
    // 65536 + 24448 + 16 = 90000, one second.
    return (int64_t(p[0] & 0x0E) << 29) | (int64_t(p[1]) << 22) | (int64_t(p[2] & 0xFE) << 14) |
           (int64_t(p[3]) << 7) | (int64_t(p[4]) >> 1);
}

// MPEG-2 pack: '01' then the SCR base in 3+15+15 bits with markers.
int64_t scr2(const uint8_t* p) {
    return (int64_t(p[0] & 0x38) << 27) | (int64_t(p[0] & 0x03) << 28) | (int64_t(p[1]) << 20) |
           (int64_t(p[2] & 0xF8) << 12) | (int64_t(p[2] & 0x03) << 13) | (int64_t(p[3]) << 5) |
           (int64_t(p[4]) >> 3);
}

// Ticks of 90 kHz indexed by frame_rate_code: code 3 is 25 Hz, 90000 / 25 = 3600. Codes without a
// rate here take the 29.97 Hz period, so the 4-bit index always finds a usable value.
constexpr int64_t kFramePeriods[16] = {3003, 3754, 3750, 3600, 3003, 3000, 1800, 1501,
                                       1500, 3003, 3003, 3003, 3003, 3003, 3003, 3003};

// Start codes of the video elementary stream, found across packet boundaries.
class VideoScanner {
  public:
    explicit VideoScanner(StreamScan& out) : out_(out) {}

    void packet(std::span<const uint8_t> payload, uint64_t packOffset, std::optional<int64_t> pts) {
        // A PES time belongs to the first picture that starts in the packet.
        packetPts_ = pts;
        packOffset_ = packOffset;
        for (size_t i = 0; i < payload.size(); ++i) {
            // Both countdowns run before a new start code is handled, so counting begins with the
            // byte after the code.
            const uint8_t b = payload[i];
            if (pendingType_ > 0) {
                // picture header: temporal reference (10 bits), then the coding type (3 bits)
                if (--pendingType_ == 0) picture((b >> 3) & 7);
            }
            if (pendingRate_ > 0 && --pendingRate_ == 0) out_.framePeriod = kFramePeriods[b & 15];
            if (state_ == 0x000001) onStartCode(b);
            // The last three bytes survive the call, so a code split as 00 00 and 01 B3 between
            // two packets is still found.
            state_ = ((state_ << 8) | b) & 0xFFFFFF;
        }
    }

  private:
    void onStartCode(uint8_t code) {
        if (code == kSequenceHeader) {
            out_.sawSequenceHeader = true;
            groupOffset_ = packOffset_;
            haveGroup_ = true;
            pendingRate_ = 4;  // the byte holding frame_rate_code
        } else if (code == kGroupHeader) {
            // A group header after a sequence header keeps the earlier offset, so that decoding
            // from there meets the sequence header first.
            if (!haveGroup_) groupOffset_ = packOffset_;
            haveGroup_ = true;
        } else if (code == kPicture) {
            // The time is copied now because the coding type comes two bytes later, perhaps in the
            // next packet, whose own time would have replaced this one. Clearing packetPts_ leaves
            // later pictures of the packet untimed.
            pictureHasPts_ = packetPts_.has_value();
            picturePts_ = packetPts_.value_or(0);
            packetPts_.reset();
            pendingType_ = 2;
        }
    }
    void picture(int type) {
        if (!pictureHasPts_) return;
        const int64_t pts = picturePts_;
        // Pictures arrive in decoding order, where a B-picture follows a reference shown after it,
        // hence minimum and maximum rather than first and last seen.
        out_.firstVideoPts = out_.firstVideoPts ? std::min(*out_.firstVideoPts, pts) : pts;
        out_.lastVideoPts = out_.lastVideoPts ? std::max(*out_.lastVideoPts, pts) : pts;
        if (type == 1 && haveGroup_) out_.groups.push_back({groupOffset_, pts});
        if (type == 1) haveGroup_ = false;
    }

    StreamScan& out_;
    // All ones, so the first bytes cannot complete a start code by themselves.
    uint32_t state_ = 0xFFFFFF;
    std::optional<int64_t> packetPts_;
    uint64_t packOffset_ = 0;
    uint64_t groupOffset_ = 0;
    bool haveGroup_ = false;
    bool pictureHasPts_ = false;
    int64_t picturePts_ = 0;
    int pendingType_ = 0;
    int pendingRate_ = 0;
};

}  // namespace

StreamScan ScanProgramStream(std::span<const uint8_t> b, uint64_t offset) {
    StreamScan out;
    VideoScanner video(out);
    size_t at = 0;
    // Resynchronise on a pack header with a valid MPEG-1 or MPEG-2 marker.
    while (at + 14 <= b.size() && !(startCodeAt(b, at) && b[at + 3] == kPack &&
                                    ((b[at + 4] & 0xC0) == 0x40 || (b[at + 4] & 0xF0) == 0x20)))
        ++at;
    uint64_t packOffset = offset + at;
    while (at + 4 <= b.size()) {
        if (!startCodeAt(b, at)) {
            ++at;  // stuffing or damage: look for the next start code
            continue;
        }
        const uint8_t id = b[at + 3];
        if (id == kEnd) {
            out.sawEndCode = true;
            at += 4;
            continue;
        }
        if (id == kPack) {
            size_t length;
            int64_t scr;
            if (at + 14 <= b.size() && (b[at + 4] & 0xC0) == 0x40) {
                // The low three bits of byte 13 count stuffing bytes: 0xFB gives 14 + 3 = 17.
                length = 14 + (b[at + 13] & 7);
                scr = scr2(&b[at + 4]);
            } else if (at + 12 <= b.size() && (b[at + 4] & 0xF0) == 0x20) {
                length = 12;
                scr = time33(&b[at + 4]);
            } else {
                break;
            }
            if (at + length > b.size()) break;
            packOffset = offset + at;
            if (!out.firstPackOffset) {
                out.firstPackOffset = packOffset;
                out.firstScr = scr;
            }
            out.lastScr = scr;
            out.lastPackOffset = packOffset;
            at += length;
            continue;
        }
        if (id < 0xB9) {  // not a system start code: damage, skip the byte
            ++at;
            continue;
        }
        if (at + 6 > b.size()) break;
        // The length field excludes the six bytes before it: 07 EC is 2028, so the next unit is
        // 2034 bytes on.
        const size_t length = 6 + ((size_t(b[at + 4]) << 8) | b[at + 5]);
        if (at + length > b.size()) break;
        const bool isVideo = (id & 0xF0) == 0xE0, isAudio = (id & 0xE0) == 0xC0;
        if ((isVideo || isAudio) && id != kSystemHeader && length >= 9) {
            const uint8_t* p = &b[at + 6];
            std::optional<int64_t> pts;
            size_t header;
            if ((p[0] & 0xC0) == 0x80) {  // MPEG-2 PES header
                header = 3 + p[2];
                // Five time bytes from p[3] need eight bytes after the six-byte prefix.
                if ((p[1] & 0x80) && length >= 6 + 8) pts = time33(&p[3]);
            } else {  // MPEG-1: stuffing, optional buffer size, then the time fields
                size_t i = 0;
                while (i < length - 6 && p[i] == 0xFF)
                    ++i;
                if (i < length - 6 && (p[i] & 0xC0) == 0x40) i += 2;
                if (i + 5 <= length - 6 && (p[i] & 0xE0) == 0x20) {
                    pts = time33(&p[i]);
                    // Bit 0x10 says a decoding time follows the PTS, making ten bytes instead of
                    // five.
                    i += (p[i] & 0x10) ? 10 : 5;
                } else {
                    i += 1;
                }
                header = i;
            }
            // A damaged header can claim more than the packet holds; the unsigned payload size
            // below would then wrap around.
            if (header <= length - 6) {
                if (isVideo) {
                    out.sawVideoPacket = true;
                    video.packet(std::span<const uint8_t>(p + header, length - 6 - header), packOffset, pts);
                } else {
                    out.sawAudioPacket = true;
                }
            }
        }
        at += length;
    }
    return out;
}

}  // namespace media::playback
