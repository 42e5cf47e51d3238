/*
 * Interleaves one video and one audio elementary stream into packs of fixed size at a constant
 * rate, while simulating the decoder's two buffers to decide what each pack carries. Encode takes
 * input blocks into the two input buffers and then loops: the model decoders remove what is due, a
 * packet type is chosen, the pack is written and delivered, and the clock moves on by one pack.
 * ScanVideo records where pictures begin; WriteVideoPacket turns those records into time stamps
 * and queues the pictures sent, which RunDecoders later removes. A new stream needs Reset, and the
 * buffers need Allocate before Encode.
 */
#include "mpeg1System/SystemMux.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "audioEncoder/layer2BitRates.h"
#include "audioEncoder/samplingFrequencies.h"
#include "systemCalls/logfile.h"
#include "videostream/pictureRate.h"

namespace quenmark {

namespace {

// The clock starts this many pack durations after zero.
constexpr uint32_t kFirstScrPacks = 30;
// The audio decoder buffer holds 4096 bytes: below this fullness a whole payload still fits.
constexpr int64_t kAudioFullnessLimit = 1730;
// A padding packet needs its own start code and length; below this the rest of the pack
// goes into the packet header as stuffing instead.
constexpr uint32_t kMinPadding = 8;

constexpr uint8_t kPictureStart = 0x00;
constexpr uint8_t kSequenceHeader = 0xB3;
constexpr uint8_t kGopHeader = 0xB8;
constexpr uint8_t kEndCode = 0xB9;
constexpr uint32_t kCodingTypeB = 3;

bool isStartCode(const uint8_t* p) {
    return p[0] == 0 && p[1] == 0 && p[2] == 1;
}

}  // namespace

// Unread bytes move to the front before the copy, and base grows by what read and write lose. With
// read 100 and write 300, base rises by 100 and write becomes 200, so stream positions such as
// scanPos_ and VideoEvent::pos stay valid. Pointers into the buffer do not survive the call. A
// block that does not fit leaves the buffer unchanged.
bool SystemMux::InputBuffer::Append(const uint8_t* bytes, uint32_t length) {
    if (length > capacity - Unread()) return false;
    if (read > 0) {
        std::memmove(data.get(), data.get() + read, Unread());
        base += read;
        write -= read;
        read = 0;
    }
    std::memcpy(data.get() + write, bytes, length);
    write += length;
    return true;
}

SystemMux::SystemMux(const MuxSyntax& syntax) : syntax_(syntax) {}

// Buffers that already exist are kept, so a call after a partial failure tries only the missing
// one.
bool SystemMux::Allocate() {
    if (!video_.data) {
        video_.data.reset(new (std::nothrow) uint8_t[kVideoBufferSize]);
        video_.capacity = video_.data ? kVideoBufferSize : 0;
    }
    if (!audio_.data) {
        audio_.data.reset(new (std::nothrow) uint8_t[kAudioBufferSize]);
        audio_.capacity = audio_.data ? kAudioBufferSize : 0;
    }
    return video_.data && audio_.data;
}

void SystemMux::SetOutputHook(MuxOutputHook hook, void* user) {
    hook_ = hook;
    hookUser_ = user;
}

// The input buffers' memory and the output hook survive; firstCall_ makes the next Encode run
// SetUp on the new stream.
void SystemMux::Reset() {
    firstCall_ = true;
    info_ = MuxStreamInfo{};
    muxRate_ = 0;
    packDuration_ = 0;
    scr_ = 0;
    packCounter_ = 0;
    packsBeforeAudio_ = 0;

    video_.Clear();
    videoEnded_ = false;
    videoDone_ = false;
    videoFullness_ = 0;
    videoBufferLimit_ = 0;
    videoTimeBase_ = 0;
    picturesSinceGop_ = 0;
    scanPos_ = 0;
    headerPending_ = false;
    headerPos_ = 0;
    picturesScanned_ = 0;
    videoEvents_.clear();
    unitStarts_.clear();
    firstUnitNumber_ = 0;
    sentPictures_.Clear();

    audio_.Clear();
    audioEnded_ = false;
    audioDone_ = false;
    audioWaiting_ = true;
    audioFullness_ = 0;
    audioDts_ = 0;
    audioPts_ = 0;
    // Stream position 0 is a valid frame start, so -1 stands for no frame met yet.
    lastFrameStart_ = -1;
    audioSizes_.Clear();

    endWritten_ = false;
}

// Only inspects the two blocks: the same bytes must still go through TakeVideo and TakeAudio. The
// rates read here fix the pack rate, the buffer limits and the starting clocks for the whole
// stream.
bool SystemMux::SetUp(const uint8_t* video, uint32_t videoLength, const uint8_t* audio,
                      uint32_t audioLength) {
    // The sequence header: start code and 8 bytes of fields, starting within the first 52 bytes.
    const uint8_t* seq = nullptr;
    // i + 12 keeps seq[11], the last byte read below, inside the block.
    for (uint32_t i = 0; i + 12 <= videoLength && i + 4 <= 52; ++i) {
        if (isStartCode(video + i) && video[i + 3] == kSequenceHeader) {
            seq = video + i;
            break;
        }
    }
    if (!seq) {
        printError("checkVideo", "Could not find sequence header in check buffer.");
        return false;
    }
    const double rate = get_picture_rate(seq[7] & 0x0F);
    if (!(rate > 0)) {
        printError("checkVideo", "Undefined picture rate code.");
        return false;
    }
    // The bit rate is 18 bits in units of 400 bit/s, so a field of 2875 means 1,150,000 bit/s. The
    // marker bit after it is skipped by the 0x1F mask of the next line, whose 10-bit field counts
    // 2048-byte units: 20 gives 40960 bytes.
    const uint32_t bitRateField = (uint32_t{seq[8]} << 10) | (uint32_t{seq[9]} << 2) | (seq[10] >> 6);
    const uint32_t vbvField = ((seq[10] & 0x1Fu) << 5) | (seq[11] >> 3);
    info_.picturePeriod = 90000.0 / rate;
    info_.videoBitRate = bitRateField * 400.0;
    info_.vbvSize = vbvField * 16384 / 8;
    info_.constrained = info_.videoBitRate <= 1856000.0;

    // The first Layer II frame header within the first 20 bytes.
    bool found = false;
    for (uint32_t i = 0; i + 2 < audioLength && i + 2 <= 20; ++i) {
        if (audio[i] != 0xFF || (audio[i + 1] != 0xFC && audio[i + 1] != 0xFD)) continue;
        const uint32_t bitRate = layer2BitRateKbpsOf(audio[i + 2] >> 4);
        const uint32_t sampling = samplingFrequencyHzOf((audio[i + 2] >> 2) & 3);
        if (bitRate == 0 || sampling == 0) continue;  // free format or reserved: not ours
        // A Layer II frame holds 1152 samples, and 90000 * 1152 is the 103680000 below. At 192
        // kbit/s and 48000 Hz a frame takes 576 bytes and 2160 ticks. At 44100 Hz the size is
        // about 626.94, and the fraction is kept for the distance test in WriteAudioPacket.
        info_.audioBitRateIndex = audio[i + 2] >> 4;
        info_.audioBitRate = bitRate * 1000.0;
        info_.audioFrameSize = info_.audioBitRate / 8 * 1152 / sampling;
        info_.audioFrameDuration = 103680000.0 / sampling;
        found = true;
        break;
    }
    if (!found) {
        printError("checkAudio", "Could not find audio frame header in check buffer.");
        return false;
    }

    // One pack a second more than the payloads need leaves room for system headers and padding.
    // With 1,150,000 bit/s of video and 192,000 of audio this gives about 74.1 packs a second, or
    // about 1215 ticks a pack.
    const double packsPerSecond =
        1 + info_.videoBitRate / (kVideoPayload * 8) + info_.audioBitRate / (kAudioPayload * 8);
    packDuration_ = 90000.0 / packsPerSecond;
    // The factor 0.02 turns bytes per second into units of 50 bytes per second.
    muxRate_ = static_cast<uint32_t>(packsPerSecond * syntax_.PackSize() * 0.02);
    scr_ = kFirstScrPacks * packDuration_;
    // A vbvSize of 40960 gives a limit of 47104 bytes, which holds 20 whole video payloads; audio
    // is held back for that many packs.
    videoBufferLimit_ = int64_t{info_.vbvSize} + 6144;
    packsBeforeAudio_ = static_cast<uint32_t>(videoBufferLimit_ / kVideoPayload);
    const double t0 = syntax_.FirstDecodingTime(scr_, packDuration_, packsBeforeAudio_, info_.picturePeriod);
    audioDts_ = t0;
    audioPts_ = t0;
    // A picture's pts is this base plus (1 + temporal reference) periods. At 25 pictures a second,
    // a first picture with temporal reference 0 is therefore shown at t0 and decoded 3600 ticks
    // earlier.
    videoTimeBase_ = t0 - std::trunc(info_.picturePeriod);
    return true;
}

// Shifting the clock and the pending times together, queued pictures included, keeps the
// differences that RunDecoders compares.
void SystemMux::AdvanceClock(double ticks) {
    scr_ += ticks;
    audioDts_ += ticks;
    audioPts_ += ticks;
    videoTimeBase_ += ticks;
    for (uint32_t i = 0; i < sentPictures_.count; ++i)
        sentPictures_.items[(sentPictures_.head + i) % kRingSize].dts += ticks;
}

// videoEnded_ must be set before ScanVideo, which treats a cut-off header at the end differently
// from one that will be continued. An empty block with ended set is valid and finishes the stream
// if nothing is unread.
bool SystemMux::TakeVideo(const uint8_t* data, uint32_t length, bool ended) {
    if (length > 0) {
        if (!data || !video_.Append(data, length)) {
            printError(syntax_.Name(),
                       "Video block of %u bytes does not fit into the input buffer (%u of %u bytes in use).",
                       length, video_.Unread(), video_.capacity);
            return false;
        }
    }
    videoEnded_ = videoEnded_ || ended;
    ScanVideo();
    if (videoEnded_ && video_.Unread() == 0) videoDone_ = true;
    return true;
}

// Each block must be exactly one audio frame: its length is queued as the amount the model decoder
// removes per frame duration.
bool SystemMux::TakeAudio(const uint8_t* data, uint32_t length, bool ended) {
    if (length > 0) {
        if (!data || !audio_.Append(data, length)) {
            printError(syntax_.Name(),
                       "Audio block of %u bytes does not fit into the input buffer (%u of %u bytes in use).",
                       length, audio_.Unread(), audio_.capacity);
            return false;
        }
        if (!audioSizes_.Push(length)) {
            printError(syntax_.Name(), "More than %u audio frames wait in the buffer.", kRingSize);
            return false;
        }
    }
    audioEnded_ = audioEnded_ || ended;
    if (audioEnded_ && audio_.Unread() == 0) audioDone_ = true;
    return true;
}

// Finds the GOP and picture start codes of newly appended video and where each picture's bytes
// begin: headers are charged to the picture that follows them, since the decoder removes them
// with it. A picture start code is taken only with the 4 header bytes after it.
void SystemMux::ScanVideo() {
    const uint64_t end = video_.WritePos();
    // Up to three bytes at the end stay unscanned, so a start code split between two blocks is
    // found once the rest arrives.
    while (scanPos_ + 4 <= end) {
        const uint8_t* p = video_.At(scanPos_);
        if (!isStartCode(p)) {
            ++scanPos_;
            continue;
        }
        const uint8_t code = p[3];
        if (code == kPictureStart) {
            if (scanPos_ + 8 > end) {
                if (!videoEnded_) return;  // the rest of the header comes with the next block
                scanPos_ = end;            // a cut-off header at the end is not a picture
                return;
            }
            VideoEvent e{};
            e.pos = scanPos_;
            e.picture = true;
            // With p[4] = 0x01 and p[5] = 0x58 the temporal reference is 4 + 1 = 5 and the coding
            // type 3, a B picture. The vbv delay spans three bytes as 3 + 8 + 5 bits.
            e.temporalReference = (uint32_t{p[4]} << 2) | (p[5] >> 6);
            e.codingType = (p[5] >> 3) & 7;
            e.vbvDelay = ((p[5] & 7u) << 13) | (uint32_t{p[6]} << 5) | (p[7] >> 3);
            e.number = picturesScanned_++;
            videoEvents_.push_back(e);
            // Bytes before the first picture's headers go with it as well.
            unitStarts_.push_back(e.number == 0 ? 0 : headerPending_ ? headerPos_ : scanPos_);
            headerPending_ = false;
        } else if (code == kSequenceHeader || code == kGopHeader) {
            // Only the first header of a run sets the position: a sequence header at 1000, a GOP
            // header at 1012 and a picture at 1020 make a unit that starts at 1000.
            if (!headerPending_) {
                headerPending_ = true;
                headerPos_ = scanPos_;
            }
            if (code == kGopHeader) {
                VideoEvent e{};
                e.pos = scanPos_;
                e.picture = false;
                videoEvents_.push_back(e);
            }
        }
        // No other start code can begin inside the three prefix bytes just matched.
        scanPos_ += 3;
    }
    if (videoEnded_) scanPos_ = end;
}

// Bytes of a picture with its headers; -1 while its end is not yet known.
int64_t SystemMux::PictureSize(uint64_t number) const {
    // unitStarts_ holds only pictures not yet decoded, so its front belongs to firstUnitNumber_. A
    // picture's end is the start of the next unit, or the end of the input once the stream has
    // ended.
    const uint64_t index = number - firstUnitNumber_;
    if (index >= unitStarts_.size()) return -1;
    if (index + 1 < unitStarts_.size())
        return static_cast<int64_t>(unitStarts_[index + 1] - unitStarts_[index]);
    if (videoEnded_) return static_cast<int64_t>(video_.WritePos() - unitStarts_[index]);
    return -1;
}

// The decoders of the model remove what became due before the next pack arrives.
bool SystemMux::RunDecoders() {
    // audioDts_ is the decoding time of the frame at the front of audioSizes_. Fullness counts
    // bytes already sent, so it turns negative when a frame is due before all of it was delivered.
    while (!audioDone_ && audioDts_ < scr_ && !audioSizes_.Empty()) {
        audioDts_ += info_.audioFrameDuration;
        audioFullness_ -= audioSizes_.Front();
        audioSizes_.Pop();
        if (audioFullness_ < 0) {
            printError("systemEncoder", "Audio buffer underflow (%d / %f).", static_cast<int>(audioFullness_),
                       scr_);
            return false;
        }
    }
    while (!videoDone_ && !sentPictures_.Empty()) {
        const SentPicture& next = sentPictures_.Front();
        // A picture due exactly at scr_ is removed now, while the audio test above leaves a frame
        // due at that moment for the next pack.
        if (next.dts < 0 || next.dts > scr_) break;
        // A picture whose end has not even arrived in the input by its decoding time underflows.
        const int64_t size = PictureSize(next.number);
        if (size >= 0) videoFullness_ -= size;
        if (size < 0 || videoFullness_ < 0) {
            printError("systemEncoder", "Video buffer underflow (%d / %f).", static_cast<int>(videoFullness_),
                       scr_);
            return false;
        }
        // next refers into the queue, so it must not be used from here on. The queue, unitStarts_
        // and firstUnitNumber_ advance together, or PictureSize would measure the wrong picture.
        sentPictures_.Pop();
        unitStarts_.pop_front();
        ++firstUnitNumber_;
    }
    return true;
}

// Events are in stream order, so the count can stop at the first one beyond the packet. Encode
// compares it with the free places in sentPictures_ before it chooses a video packet.
uint32_t SystemMux::PicturesInNextVideoPacket() const {
    const uint64_t stop = video_.ReadPos() + std::min(video_.Unread(), kVideoPayload);
    uint32_t count = 0;
    for (const VideoEvent& e : videoEvents_) {
        if (e.pos >= stop) break;
        if (e.picture) ++count;
    }
    return count;
}

void SystemMux::WriteMediaPacket(uint8_t* out, PacketHeader header, const uint8_t* payload) {
    const uint32_t area = syntax_.PacketArea();
    const uint32_t used = syntax_.PacketOverhead(header.streamId, header.payload) + header.payload;
    // Overhead and payload must not exceed the area, since the subtraction is unsigned. A rest of
    // 5 becomes 5 stuffing bytes; a rest of 20 becomes a padding packet of 20 bytes.
    const uint32_t rest = area - used;
    // The rest of the pack: a padding packet when one fits, else stuffing in the packet header,
    // so that every length field describes exactly the bytes that follow it.
    header.stuffing = rest >= kMinPadding ? 0 : rest;
    uint32_t n = syntax_.WritePacketHeader(out, header, info_);
    std::memcpy(out + n, payload, header.payload);
    n += header.payload;
    if (rest >= kMinPadding) syntax_.WritePadding(out + n, rest, true);
}

bool SystemMux::WriteVideoPacket(uint8_t* out) {
    const bool last = videoEnded_ && video_.Unread() <= kVideoPayload;
    const uint32_t n = last ? video_.Unread() : kVideoPayload;
    const uint64_t start = video_.ReadPos();
    const uint64_t stop = start + n;
    const double period = info_.picturePeriod;

    PacketHeader header{kVideoStreamId, TimeStamps::None, 0, 0, n, 0};
    while (!videoEvents_.empty() && videoEvents_.front().pos < stop) {
        const VideoEvent e = videoEvents_.front();
        videoEvents_.pop_front();
        if (!e.picture) {
            // Temporal references restart with each GOP, so the base moves on by the pictures sent
            // since the last one: 15 pictures of 3600 ticks add 54000.
            videoTimeBase_ += period * picturesSinceGop_;
            picturesSinceGop_ = 0;
            continue;
        }
        if (e.vbvDelay == 0) {
            printError("chunkVideo", "BUFFER = 0 ########(i=%u)\n", static_cast<unsigned>(e.number));
            return false;
        }
        // Coded order I, P, B, B with temporal references 0, 3, 1, 2 gives pts of 1, 4, 2 and 3
        // periods after the base and dts of 0, 1, 2 and 3. The B pictures are shown as soon as
        // they are decoded, so one stamp is enough for them.
        const double pts = videoTimeBase_ + period * (1 + e.temporalReference);
        const double dts = e.codingType == kCodingTypeB ? pts : videoTimeBase_ + period * picturesSinceGop_;
        ++picturesSinceGop_;
        // The header describes only the first picture that starts in the packet, but all of them
        // enter the queue for the model decoder.
        if (header.stamps == TimeStamps::None) {
            header.stamps = e.codingType == kCodingTypeB ? TimeStamps::Pts : TimeStamps::PtsDts;
            header.pts = clock33(pts);
            header.dts = clock33(dts);
        }
        if (!sentPictures_.Push({dts, e.number})) {
            printError(syntax_.Name(), "More than %u pictures wait in the decoder buffer.", kRingSize);
            return false;
        }
    }
    WriteMediaPacket(out, header, video_.At(start));
    video_.read += n;
    videoFullness_ += n;
    if (last) videoDone_ = true;
    return true;
}

bool SystemMux::WriteAudioPacket(uint8_t* out) {
    const bool last = audioEnded_ && audio_.Unread() <= kAudioPayload;
    const uint32_t n = last ? audio_.Unread() : kAudioPayload;
    const uint64_t start = audio_.ReadPos();
    const uint64_t stop = start + n;
    const uint64_t end = audio_.WritePos();
    const double frameSize = info_.audioFrameSize;

    PacketHeader header{kAudioStreamId, TimeStamps::None, 0, 0, n, 0};
    uint32_t frames = 0;
    // A frame belongs to the packet that holds its first byte. Its other two header bytes may lie
    // beyond stop, so the limit for reading them is the end of the buffered input.
    for (uint64_t pos = start; pos < stop && pos + 2 < end; ++pos) {
        const uint8_t* p = audio_.At(pos);
        if (p[0] != 0xFF || (p[1] != 0xFC && p[1] != 0xFD) || (p[2] >> 4) != info_.audioBitRateIndex)
            continue;
        // Frames differ by one byte through the padding slot: for a size of 626.94, distances of
        // 626 and 627 pass. Anything shorter is taken as frame data that looks like a header, and
        // anything longer means a frame start was missed.
        if (lastFrameStart_ >= 0) {
            const double distance = static_cast<double>(static_cast<int64_t>(pos) - lastFrameStart_);
            if (distance < frameSize - 1) continue;  // the pattern inside frame data
            if (distance > frameSize + 1) {
                printError("chunkAudio", "AAU Size Error: %d", static_cast<int>(distance));
                return false;
            }
        }
        lastFrameStart_ = static_cast<int64_t>(pos);
        if (frames++ == 0) {
            header.stamps = TimeStamps::Pts;
            header.pts = clock33(audioPts_);
        }
    }
    // The stamp was that of the first frame starting here; moving on by all frames started gives
    // the next packet's first frame its time.
    audioPts_ += info_.audioFrameDuration * frames;
    WriteMediaPacket(out, header, audio_.At(start));
    audio_.read += n;
    audioFullness_ += n;
    if (last) audioDone_ = true;
    return true;
}

// An installed hook takes the place of the file, and its return of 0 counts as failure.
bool SystemMux::Deliver(const uint8_t* data, uint32_t length, FileHandle file) {
    if (hook_) {
        if (hook_(const_cast<uint8_t*>(data), length, hookUser_) == 0) {
            printError(syntax_.Name(), "Could not transmit output stream.");
            return false;
        }
        return true;
    }
    const int written = fileWriteMemory(file, data, length);
    if (written == -2) return true;  // no output file: the packs are discarded
    if (written != static_cast<int>(length)) {
        printError(syntax_.Name(), "Could not write to output file.");
        return false;
    }
    return true;
}

void SystemMux::AdvanceScr() {
    scr_ += packDuration_;
    const bool pictureDue = sentPictures_.Empty() || sentPictures_.Front().dts >= kWrap;
    // The clocks wrap together, and only once each tested one has passed kWrap. Wrapping scr_
    // alone would make pending decoding times look far in the future. Until then the values may
    // exceed 33 bits, which clock33 masks off for the time stamps.
    if (scr_ >= kWrap && audioDts_ >= kWrap && videoTimeBase_ >= kWrap && pictureDue) {
        scr_ -= kWrap;
        audioDts_ -= kWrap;
        videoTimeBase_ -= kWrap;
        if (audioPts_ >= kWrap) audioPts_ -= kWrap;
        for (uint32_t i = 0; i < sentPictures_.count; ++i)
            sentPictures_.items[(sentPictures_.head + i) % kRingSize].dts -= kWrap;
    }
}

// needVideo and needAudio work both ways: on entry they say which block is being offered, on
// return which one is wanted next. The result is 0 on failure; 1 with both flags clear means the
// stream is complete.
uint32_t SystemMux::Encode(const uint8_t* video, uint32_t videoLength, const uint8_t* audio,
                           uint32_t audioLength, bool videoEnded, bool audioEnded, FileHandle file,
                           uint32_t& needVideo, uint32_t& needAudio) {
    if (!video_.data || !audio_.data) {
        printError(syntax_.Name(), "The multiplexer has no input buffers.");
        return 0;
    }
    if (firstCall_) {
        if (!SetUp(video, videoLength, audio, audioLength)) return 0;
        firstCall_ = false;
    }
    if (!audioDone_ && needAudio) {
        if (!TakeAudio(audio, audioLength, audioEnded)) return 0;
    }
    if (!videoDone_ && needVideo) {
        if (!TakeVideo(video, videoLength, videoEnded)) return 0;
    }
    needAudio = !audioDone_ && !audioEnded_ && audio_.Unread() < kNeedThreshold;
    needVideo = !videoDone_ && !videoEnded_ && video_.Unread() < kNeedThreshold;

    const uint32_t area = syntax_.PacketArea();
    for (;;) {
        if (videoDone_ && audioDone_) {
            // Only an empty stream ends without a pack to carry the end code.
            if (!endWritten_) {
                putStartCode(pack_, kEndCode);
                if (!Deliver(pack_, 4, file)) return 0;
                endWritten_ = true;
            }
            return 1;
        }
        // Input is requested before the model runs, because RunDecoders counts a due picture whose
        // end is unknown as an underflow.
        if (needAudio || needVideo) return 1;
        if (!RunDecoders()) return 0;

        PacketType type;
        // The order of the tests is the priority. Audio comes before video because its buffer is
        // small: at most 1729 bytes present plus a payload of 2299 make 4028 of 4096.
        if (packCounter_ == 0) {
            type = PACKET_FIRST_SYSTEM_HEADER;
        } else if (packCounter_ == 1) {
            type = PACKET_SECOND_SYSTEM_HEADER;
        } else if (audioFullness_ < kAudioFullnessLimit && !audioWaiting_ && !audioDone_) {
            type = PACKET_AUDIO;
        } else if (videoFullness_ < videoBufferLimit_ - kVideoPayload && !videoDone_ &&
                   PicturesInNextVideoPacket() <= kRingSize - sentPictures_.count) {
            // (Many tiny pictures wait, instead, until the decoder has taken some.)
            type = PACKET_VIDEO;
        } else {
            // Padding fills the pack so that the clock keeps running and the decoders can drain
            // their buffers.
            type = PACKET_PADDING;
            // A full buffer with nothing left to decode would never drain.
            if (!videoDone_ && sentPictures_.Empty()) {
                if (videoFullness_ >= videoBufferLimit_ - kVideoPayload) {
                    printError(syntax_.Name(), "Video buffer overflow (%d bytes and no picture to decode).",
                               static_cast<int>(videoFullness_));
                    return 0;
                }
                if (PicturesInNextVideoPacket() > kRingSize) {
                    printError(syntax_.Name(), "More than %u pictures start in one packet.", kRingSize);
                    return 0;
                }
            }
        }
        // The counter rises after the type is chosen: with packsBeforeAudio_ at 20, packs 0 to 19
        // carry no audio and pack 20 is the first that may.
        if (++packCounter_ >= packsBeforeAudio_) audioWaiting_ = false;

        syntax_.WritePackHeader(pack_, scr_, muxRate_);
        uint8_t* packet = pack_ + syntax_.PackHeaderSize();
        switch (type) {
            case PACKET_FIRST_SYSTEM_HEADER:
                syntax_.WriteSystemHeaderPacket(packet, false, muxRate_, info_);
                break;
            case PACKET_SECOND_SYSTEM_HEADER:
                syntax_.WriteSystemHeaderPacket(packet, true, muxRate_, info_);
                break;
            case PACKET_VIDEO:
                if (!WriteVideoPacket(packet)) return 0;
                needVideo = !videoDone_ && !videoEnded_ && video_.Unread() < kNeedThreshold;
                break;
            case PACKET_AUDIO:
                if (!WriteAudioPacket(packet)) return 0;
                needAudio = !audioDone_ && !audioEnded_ && audio_.Unread() < kNeedThreshold;
                break;
            case PACKET_PADDING:
                syntax_.WritePadding(packet, area, false);
                break;
        }
        uint32_t length = syntax_.PackSize();
        // The end code follows the last pack directly, so pack_ needs 4 bytes beyond PackSize().
        // endWritten_ keeps the test at the top of the loop from sending it again.
        if (videoDone_ && audioDone_) {
            putStartCode(pack_ + length, kEndCode);
            length += 4;
            endWritten_ = true;
        }
        if (!Deliver(pack_, length, file)) return 0;
        // The clock moves by one pack duration whatever the pack carried, and only after its own
        // scr_ has been written.
        AdvanceScr();
    }
}

}  // namespace quenmark
