/*
 * Reads a finished multiplex back by walking the buffer one fixed-size pack at a time. parse
 * checks the pack header, takes an optional system header, then steps through packets by their
 * length fields until they end exactly at the pack's end. The header readers in detail return how
 * many bytes precede the payload, or -1 with a reason, and parse uses that count to split header
 * from payload. Video and audio payloads are appended in stream order, so a test can compare them
 * with what it fed in. The first fault stops the walk and leaves its byte position in error.
 */
#pragma once
// A strict reader of the multiplexers' output for tests: every pack at a multiple of the pack
// size, every length field exactly filling its pack, headers and markers as the standards
// want them, then the end code. It gives back the packs, their packets and both streams.

#include <cstdint>
#include <string>
#include <vector>

namespace muxtest {

struct Packet {
    uint8_t streamId = 0;
    uint64_t offset = 0;  // in the stream
    bool hasPts = false;
    bool hasDts = false;
    uint64_t pts = 0;
    uint64_t dts = 0;
    bool hasStd = false;  // MPEG-1 only
    uint32_t stdScale = 0;
    uint32_t stdSize = 0;
    uint32_t stuffing = 0;  // 0xFF bytes in the header
    // Counted from the start of the parsed buffer, not from the packet. It stays 0 for padding
    // packets, whose headers are not read.
    uint32_t payloadOffset = 0;
    uint32_t payloadSize = 0;
};

struct SystemHeader {
    uint32_t rateBound = 0;
    uint32_t audioBound = 0;
    uint32_t videoBound = 0;
    bool csps = false;
    uint8_t streamId = 0;
    uint32_t boundScale = 0;
    uint32_t sizeBound = 0;
};

struct Pack {
    uint64_t offset = 0;
    uint64_t scrBase = 0;
    uint32_t scrExtension = 0;
    uint32_t muxRate = 0;
    // Byte 13 in MPEG-2, with the stuffing length in its low three bits; byte 11 in MPEG-1, with
    // the end of the mux rate and a marker.
    uint8_t lastHeaderByte = 0;
    bool hasSystemHeader = false;
    SystemHeader systemHeader;
    std::vector<Packet> packets;
};

struct Stream {
    std::vector<Pack> packs;
    std::vector<uint8_t> video;
    std::vector<uint8_t> audio;
    bool endCode = false;
    std::string error;  // empty when the stream is well formed

    bool ok() const { return error.empty(); }
};

namespace detail {

inline bool startCode(const std::vector<uint8_t>& b, uint64_t at, uint8_t code) {
    // The length test comes first, so a position near the end of the buffer gives false instead of
    // a read past it.
    return at + 4 <= b.size() && b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 1 && b[at + 3] == code;
}

// A 5-byte time stamp with its prefix; false when a marker bit is wrong.
inline bool timeStamp(const uint8_t* p, uint8_t prefix, uint64_t& value) {
    // The prefix is the high four bits of the first byte; the marker bits are the lowest bits of
    // bytes 0, 2 and 4.
    if ((p[0] >> 4) != prefix || (p[0] & 1) == 0 || (p[2] & 1) == 0 || (p[4] & 1) == 0) return false;
    // Joins 3 + 8 + 7 + 8 + 7 bits into a 33-bit value, which is why the parts are widened to 64
    // bits before shifting. The bytes 11 00 03 97 A1 with prefix 1 give 32768 + 19328 + 80 =
    // 52176.
    value = (uint64_t{p[0] & 0x0Eu} << 29) | (uint64_t{p[1]} << 22) | (uint64_t{p[2] & 0xFEu} << 14) |
            (uint64_t{p[3]} << 7) | (p[4] >> 1);
    return true;
}

inline std::string at(uint64_t offset, const std::string& what) {
    return "at byte " + std::to_string(offset) + ": " + what;
}

// MPEG-1 packet header after the length field; returns the header bytes or -1.
inline int mpeg1Header(const uint8_t* p, uint32_t available, Packet& packet, std::string& why) {
    uint32_t i = 0;
    while (i < available && p[i] == 0xFF)
        ++i;
    packet.stuffing = i;
    if (i > 16) {
        why = "more than 16 stuffing bytes";
        return -1;
    }
    // The buffer size field is optional and starts with the bits '01'. A scale of 1 counts in
    // units of 1024 bytes, 0 in units of 128, so 60 E6 means scale 1, size 230.
    if (i + 2 <= available && (p[i] >> 6) == 1) {
        packet.hasStd = true;
        packet.stdScale = (p[i] >> 5) & 1;
        packet.stdSize = ((p[i] & 0x1Fu) << 8) | p[i + 1];
        i += 2;
    }
    // Stuffing may have used up the whole packet; without this test the prefix checks below would
    // read beyond it.
    if (i >= available) {
        why = "header runs past the packet";
        return -1;
    }
    if ((p[i] >> 4) == 2) {
        if (i + 5 > available || !timeStamp(p + i, 2, packet.pts)) {
            why = "bad PTS";
            return -1;
        }
        packet.hasPts = true;
        return static_cast<int>(i + 5);
    }
    // With both stamps present the PTS carries prefix 3 and the DTS that follows carries prefix 1.
    if ((p[i] >> 4) == 3) {
        if (i + 10 > available || !timeStamp(p + i, 3, packet.pts) || !timeStamp(p + i + 5, 1, packet.dts)) {
            why = "bad PTS/DTS";
            return -1;
        }
        packet.hasPts = packet.hasDts = true;
        return static_cast<int>(i + 10);
    }
    // A header without time stamps still has to end in one 0x0F byte, which counts as part of the
    // header.
    if (p[i] != 0x0F) {
        why = "no 0x0F after the stuffing";
        return -1;
    }
    return static_cast<int>(i + 1);
}

// MPEG-2 PES header after the length field; returns the header bytes or -1.
inline int mpeg2Header(const uint8_t* p, uint32_t available, Packet& packet, std::string& why) {
    if (available < 3 || (p[0] & 0xC0) != 0x80) {
        why = "PES header does not start with '10'";
        return -1;
    }
    // The low six bits announce optional fields such as ESCR or a CRC. The reader accepts none of
    // them, so whatever follows the time stamps can be checked as stuffing.
    if ((p[1] & 0x3F) != 0) {
        why = "unexpected PES flags";
        return -1;
    }
    const uint32_t flags = p[1] >> 6;
    const uint32_t dataLength = p[2];
    // A PTS_DTS_flags value of 1 is forbidden by the standard. The length check keeps the stamp
    // and stuffing reads below inside the packet.
    if (3 + dataLength > available || flags == 1) {
        why = "bad PES header length or PTS_DTS_flags";
        return -1;
    }
    uint32_t used = 0;
    if (flags == 2) {
        if (dataLength < 5 || !timeStamp(p + 3, 2, packet.pts)) {
            why = "bad PTS";
            return -1;
        }
        packet.hasPts = true;
        used = 5;
    } else if (flags == 3) {
        if (dataLength < 10 || !timeStamp(p + 3, 3, packet.pts) || !timeStamp(p + 8, 1, packet.dts)) {
            why = "bad PTS/DTS";
            return -1;
        }
        packet.hasPts = packet.hasDts = true;
        used = 10;
    }
    for (uint32_t i = used; i < dataLength; ++i) {
        if (p[3 + i] != 0xFF) {
            why = "stuffing byte that is not 0xFF";
            return -1;
        }
    }
    packet.stuffing = dataLength - used;
    if (packet.stuffing > 32) {
        why = "more than 32 stuffing bytes";
        return -1;
    }
    // Stuffing counts as header: a dataLength of 12 with a PTS alone has 5 used bytes, 7 stuffing
    // bytes and returns 15.
    return static_cast<int>(3 + dataLength);
}

}  // namespace detail

// On a fault, packs holds the packs before the bad one, while video and audio may already contain
// payload from the bad pack. Empty input yields the "no end code" error.
inline Stream parse(const std::vector<uint8_t>& b, bool mpeg2) {
    using namespace detail;
    Stream s;
    const uint32_t packSize = mpeg2 ? 2327 : 2324;
    const uint32_t packHeader = mpeg2 ? 14 : 12;
    uint64_t pos = 0;
    while (pos < b.size()) {
        if (startCode(b, pos, 0xB9)) {
            if (pos + 4 != b.size()) s.error = at(pos, "bytes after the end code");
            s.endCode = true;
            break;
        }
        if (pos % packSize != 0) {
            s.error = at(pos, "pack not at a multiple of the pack size");
            return s;
        }
        // Requiring the whole pack here keeps the fixed header reads that follow within the
        // buffer.
        if (!startCode(b, pos, 0xBA) || pos + packSize > b.size()) {
            s.error = at(pos, "no complete pack here");
            return s;
        }
        Pack pack;
        pack.offset = pos;
        const uint8_t* h = &b[pos];
        if (mpeg2) {
            if ((h[4] >> 6) != 1 || !(h[4] & 4) || !(h[6] & 4) || !(h[8] & 4) || !(h[9] & 1) ||
                (h[12] & 3) != 3) {
                s.error = at(pos, "bad MPEG-2 pack header markers");
                return s;
            }
            // The 33-bit base is stored in groups of 3, 15 and 15 bits with a marker after each,
            // so bytes 4 and 6 are both split around a marker bit.
            pack.scrBase = (uint64_t{h[4] & 0x38u} << 27) | (uint64_t{h[4] & 3u} << 28) |
                           (uint64_t{h[5]} << 20) | (uint64_t{h[6] & 0xF8u} << 12) |
                           (uint64_t{h[6] & 3u} << 13) | (uint64_t{h[7]} << 5) | (h[8] >> 3);
            pack.scrExtension = ((h[8] & 3u) << 7) | (h[9] >> 1);
            pack.muxRate = (uint32_t{h[10]} << 14) | (uint32_t{h[11]} << 6) | (h[12] >> 2);
            pack.lastHeaderByte = h[13];
            // Any stuffing length other than 0 would move the first packet away from the fixed
            // 14-byte header end used below.
            if ((h[13] & 7) != 0) {
                s.error = at(pos, "pack stuffing");
                return s;
            }
        } else {
            // The MPEG-1 SCR has the same five-byte layout as a PTS with prefix 2, so timeStamp
            // reads it too.
            if (!timeStamp(h + 4, 2, pack.scrBase) || !(h[9] & 0x80) || !(h[11] & 1)) {
                s.error = at(pos, "bad MPEG-1 pack header");
                return s;
            }
            // 22 bits split 7 + 8 + 7: the bytes 80 53 EF give 83 * 128 + 119 = 10743.
            pack.muxRate = ((uint32_t{h[9]} & 0x7F) << 15) | (uint32_t{h[10]} << 7) | (h[11] >> 1);
            pack.lastHeaderByte = h[11];
        }
        uint64_t p = pos + packHeader;
        const uint64_t packEnd = pos + packSize;
        if (startCode(b, p, 0xBB)) {
            const uint32_t length = (uint32_t{b[p + 4]} << 8) | b[p + 5];
            // Six fixed bytes plus one three-byte stream entry. With start code and length field
            // this makes the 15 bytes skipped below.
            if (length != 9) {
                s.error = at(p, "system header length is not 9");
                return s;
            }
            SystemHeader& sh = pack.systemHeader;
            pack.hasSystemHeader = true;
            sh.rateBound = ((uint32_t{b[p + 6]} & 0x7F) << 15) | (uint32_t{b[p + 7]} << 7) | (b[p + 8] >> 1);
            sh.audioBound = b[p + 9] >> 2;
            sh.csps = b[p + 9] & 1;
            sh.videoBound = b[p + 10] & 0x1F;
            sh.streamId = b[p + 12];
            if ((b[p + 13] >> 6) != 3) {
                s.error = at(p, "stream entry without '11'");
                return s;
            }
            sh.boundScale = (b[p + 13] >> 5) & 1;
            sh.sizeBound = ((b[p + 13] & 0x1Fu) << 8) | b[p + 14];
            p += 15;
        }
        // Ends only when the packets reach packEnd exactly; leftover bytes too few for a packet
        // header are an error.
        while (p < packEnd) {
            if (p + 6 > packEnd || b[p] != 0 || b[p + 1] != 0 || b[p + 2] != 1) {
                s.error = at(p, "no packet start code where the pack continues");
                return s;
            }
            Packet packet;
            packet.streamId = b[p + 3];
            packet.offset = p;
            const uint32_t length = (uint32_t{b[p + 4]} << 8) | b[p + 5];
            if (p + 6 + length > packEnd) {
                s.error = at(p, "packet length runs past the pack");
                return s;
            }
            const uint8_t* body = &b[p + 6];
            if (packet.streamId == 0xBE) {
                if (mpeg2) {
                    for (uint32_t i = 0; i < length; ++i) {
                        if (body[i] != 0xFF) {
                            s.error = at(p, "padding byte that is not 0xFF");
                            return s;
                        }
                    }
                }
            } else if (packet.streamId == 0xE0 || packet.streamId == 0xC0) {
                std::string why;
                const int header =
                    mpeg2 ? mpeg2Header(body, length, packet, why) : mpeg1Header(body, length, packet, why);
                if (header < 0) {
                    s.error = at(p, why);
                    return s;
                }
                // The 6 covers start code and length field; header adds what the format's reader
                // consumed.
                packet.payloadOffset = static_cast<uint32_t>(p + 6 + header);
                packet.payloadSize = length - static_cast<uint32_t>(header);
                auto& out = packet.streamId == 0xE0 ? s.video : s.audio;
                out.insert(out.end(), body + header, body + length);
            } else {
                s.error = at(p, "unexpected stream id");
                return s;
            }
            pack.packets.push_back(packet);
            p += 6 + length;
        }
        s.packs.push_back(pack);
        pos = packEnd;
    }
    if (!s.endCode && s.error.empty()) s.error = "no end code";
    return s;
}

}  // namespace muxtest
