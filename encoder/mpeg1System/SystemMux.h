#pragma once
// The multiplexer that the MPEG-1 system stream and the MPEG-2 program stream share: packs of
// one fixed size holding one packet each, two system header packs first, then, pack by pack,
// video, audio or padding as a simulated decoder buffer per stream allows, time stamps from
// the picture headers and the audio frames, and the end code after the last pack.

#include <cstdint>
#include <deque>
#include <memory>

#include "mpeg1System/MuxSyntax.h"
#include "systemCalls/files.h"

namespace quenmark {

// Receives each finished pack; non-zero means it was taken. The data is valid during the call.
using MuxOutputHook = int (*)(void* data, unsigned int length, void* user);

class SystemMux {
  public:
    static constexpr uint32_t kVideoBufferSize = 2u << 20;
    static constexpr uint32_t kAudioBufferSize = 40u << 10;
    static constexpr uint32_t kRingSize = 128;
    // Unread bytes below which more input is needed: a payload plus the 7 bytes that the scan of
    // a picture header looks beyond it.
    static constexpr uint32_t kNeedThreshold = 2301;
    static constexpr double kWrap = 8589934592.0;  // 2^33

    explicit SystemMux(const MuxSyntax& syntax);
    SystemMux(const SystemMux&) = delete;
    SystemMux& operator=(const SystemMux&) = delete;

    // Allocates the input buffers (once). False when memory is short.
    [[nodiscard]] bool Allocate();
    // Without a hook the packs go to the file handed to Encode.
    void SetOutputHook(MuxOutputHook hook, void* user);
    // The next Encode call starts a new stream.
    void Reset();

    // Takes the next blocks (each appended only when the matching need flag was set on entry)
    // and writes packs until more input is needed or both streams are done. Returns 1 then,
    // 0 after an error (logged).
    [[nodiscard]] uint32_t Encode(const uint8_t* video, uint32_t videoLength, const uint8_t* audio,
                                  uint32_t audioLength, bool videoEnded, bool audioEnded, FileHandle file,
                                  uint32_t& needVideo, uint32_t& needAudio);

    bool Finished() const { return videoDone_ && audioDone_ && endWritten_; }
    const MuxStreamInfo& Info() const { return info_; }
    uint32_t MuxRate() const { return muxRate_; }
    double PackDuration() const { return packDuration_; }
    double Scr() const { return scr_; }
    uint32_t PacksWritten() const { return packCounter_; }
    // Moves every clock of a stream that is set up forward by ticks (the wrap is tested this way).
    void AdvanceClock(double ticks);

  private:
    struct InputBuffer {
        std::unique_ptr<uint8_t[]> data;
        uint32_t capacity = 0;
        uint32_t read = 0;
        uint32_t write = 0;
        uint64_t base = 0;  // stream offset of data[0]

        uint32_t Unread() const { return write - read; }
        uint64_t ReadPos() const { return base + read; }
        uint64_t WritePos() const { return base + write; }
        const uint8_t* At(uint64_t pos) const { return data.get() + (pos - base); }
        void Clear() { read = write = 0, base = 0; }
        [[nodiscard]] bool Append(const uint8_t* bytes, uint32_t length);
    };

    template <class T>
    struct Ring {
        T items[kRingSize];
        uint32_t head = 0;
        uint32_t count = 0;

        [[nodiscard]] bool Push(const T& item) {
            if (count == kRingSize) return false;
            items[(head + count++) % kRingSize] = item;
            return true;
        }
        T& Front() { return items[head]; }
        void Pop() {
            head = (head + 1) % kRingSize;
            --count;
        }
        bool Empty() const { return count == 0; }
        void Clear() { head = count = 0; }
    };

    // A GOP or picture start code found in the video input, not yet sent.
    struct VideoEvent {
        uint64_t pos;
        bool picture;
        uint32_t temporalReference;
        uint32_t codingType;
        uint32_t vbvDelay;
        uint64_t number;  // pictures only
    };

    // A picture that has been sent and waits for its decoding time.
    struct SentPicture {
        double dts;
        uint64_t number;
    };

    enum PacketType : int {
        PACKET_FIRST_SYSTEM_HEADER = 400,
        PACKET_SECOND_SYSTEM_HEADER = 300,
        PACKET_VIDEO = 200,
        PACKET_AUDIO = 100,
        PACKET_PADDING = -100,
    };

    [[nodiscard]] bool SetUp(const uint8_t* video, uint32_t videoLength, const uint8_t* audio,
                             uint32_t audioLength);
    [[nodiscard]] bool TakeVideo(const uint8_t* data, uint32_t length, bool ended);
    [[nodiscard]] bool TakeAudio(const uint8_t* data, uint32_t length, bool ended);
    void ScanVideo();
    int64_t PictureSize(uint64_t number) const;
    bool RunDecoders();
    uint32_t PicturesInNextVideoPacket() const;
    [[nodiscard]] bool WriteVideoPacket(uint8_t* out);
    [[nodiscard]] bool WriteAudioPacket(uint8_t* out);
    // Header, payload and whatever completes the pack.
    void WriteMediaPacket(uint8_t* out, PacketHeader header, const uint8_t* payload);
    [[nodiscard]] bool Deliver(const uint8_t* data, uint32_t length, FileHandle file);
    void AdvanceScr();

    const MuxSyntax& syntax_;
    MuxOutputHook hook_ = nullptr;
    void* hookUser_ = nullptr;

    bool firstCall_ = true;
    MuxStreamInfo info_;
    uint32_t muxRate_ = 0;
    double packDuration_ = 0;
    double scr_ = 0;
    uint32_t packCounter_ = 0;
    uint32_t packsBeforeAudio_ = 0;

    InputBuffer video_;
    bool videoEnded_ = false;
    bool videoDone_ = false;
    int64_t videoFullness_ = 0;
    int64_t videoBufferLimit_ = 0;
    double videoTimeBase_ = 0;
    uint32_t picturesSinceGop_ = 0;
    uint64_t scanPos_ = 0;
    bool headerPending_ = false;  // a sequence or GOP header waits for its picture
    uint64_t headerPos_ = 0;
    uint64_t picturesScanned_ = 0;
    std::deque<VideoEvent> videoEvents_;
    std::deque<uint64_t> unitStarts_;  // where each picture's bytes begin, headers included
    uint64_t firstUnitNumber_ = 0;
    Ring<SentPicture> sentPictures_;

    InputBuffer audio_;
    bool audioEnded_ = false;
    bool audioDone_ = false;
    bool audioWaiting_ = true;
    int64_t audioFullness_ = 0;
    double audioDts_ = 0;
    double audioPts_ = 0;
    int64_t lastFrameStart_ = -1;
    Ring<uint32_t> audioSizes_;

    bool endWritten_ = false;
    uint8_t pack_[2400];
};

}  // namespace quenmark
