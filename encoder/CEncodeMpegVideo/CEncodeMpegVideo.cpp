/*
 * Codes a queue of picture blocks into an MPEG video stream, with a window of upcoming pictures
 * for look-ahead. SetConfiguration validates and normalises the settings before a run. MainLoop
 * fills the window, codes its front picture, sends the result and shifts the window, until a null
 * block reaches the front and the sequence end code goes out. The coding itself sits behind
 * InitEncoder, EncodeFrame and ExitEncoder: the base class fails in the first two, and
 * CEncodeMpegVideo8x8 connects them to the actual coder.
 */
#include "CEncodeMpegVideo/CEncodeMpegVideo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "CControlModule/CControlModule.h"
#include "dataFormat/VideoFrameBuffer.h"
#include "systemCalls/logfile.h"
#include "videoEncoder/videoEncoder.h"
#include "videostream/pictureRate.h"

namespace quenmark {

namespace {

constexpr uint32_t kGopHeaderFlag = 0x20;
constexpr uint32_t kDummyFlags = 0x08 | 0x10;

// Copying the bytes avoids an unaligned or aliased access; the value is in the host's byte order.
uint32_t read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t read16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// A dummy picture: the block header and a picture header without planes.
constexpr uint32_t kSmallestBlock = 96;
constexpr uint32_t kPictureHeaderSize = 64;

// The part of a picture block at the offset stored in its header word, or null.
uint8_t* part(uint8_t* block, uint32_t headerOffset) {
    const uint32_t size = read32(block);
    const uint32_t offset = read32(block + headerOffset);
    // The offset is compared with the size first, so the subtraction cannot wrap. In a block of 96
    // bytes, offset 32 leaves exactly 64 and passes, while 33 leaves 63 and gives null.
    if (offset == 0 || offset > size || size - offset < kPictureHeaderSize) return nullptr;
    return block + offset;
}

}  // namespace

CEncodeMpegVideo::CEncodeMpegVideo() : CModule("MPEG Video Encoder Module") {}

// The settings are built in a copy and assigned at the very end, so a refused call keeps the
// previous configuration.
uint32_t CEncodeMpegVideo::SetConfiguration(const VideoEncoderSettings& s) {
    uint32_t upperBitRate = s.upperBitRate;
    if (IsRunning()) {
        PrintError("The configuration can not be changed while the module is running.");
        return 0;
    }
    if (s.mpegStandard < 1 || s.mpegStandard > 2) {
        PrintError("Invalid MPEG Standard %u (allowed range is 1 ... 2).", s.mpegStandard);
        return 0;
    }
    // MPEG-1 drops the upper rate without complaint. For MPEG-2 it must be 0 or greater than the
    // mean rate; equal rates are refused.
    if (s.mpegStandard == 1) {
        upperBitRate = 0;
    } else if (upperBitRate != 0 && upperBitRate <= s.bitRate) {
        PrintError("Invalid upper bit rate %u for VBR encoding with mean bit rate %u.", upperBitRate,
                   s.bitRate);
        return 0;
    }
    if (s.aspectRatioCode < 1 || s.aspectRatioCode > 14) {
        PrintError("Invalid aspect ratio code %u (allowed range is 1 ... 14).", s.aspectRatioCode);
        return 0;
    }
    if (s.frameRateCode < 1 || s.frameRateCode > 8) {
        PrintError("Invalid frame rate code %u (allowed range is 1 ... 8).", s.frameRateCode);
        return 0;
    }
    if (s.mpegStandard == 2 && (s.intraDcPrecision < 8 || s.intraDcPrecision > 10)) {
        PrintError("Invalid INTRA DC precision %u bit (allowed range is 8 ... 10).", s.intraDcPrecision);
        return 0;
    }
    if (s.intraMatrixSelection > 2) {
        PrintError("Invalid Intra quantizer matrix selection %u (allowed range is 0 ... 2).",
                   s.intraMatrixSelection);
        return 0;
    }
    if (s.nonIntraMatrixSelection > 2) {
        PrintError("Invalid non Intra quantizer matrix selection %u (allowed range is 0 ... 2).",
                   s.nonIntraMatrixSelection);
        return 0;
    }
    if (s.qScaleType > 1) {
        PrintError("Invalid quantizer scale type %u (allowed range is 0 or 1).", s.qScaleType);
        return 0;
    }
    // The sequence header states the VBV size in units of 16384 bits, so 1835008 is valid as 112
    // units.
    if (s.vbvBufferSize == 0 || s.vbvBufferSize % 16384 != 0) {
        PrintError("Invalid VBV buffer size %u (must be multiple of 16384).", s.vbvBufferSize);
        return 0;
    }
    if (s.vbvLowWaterMark < 1 || s.vbvLowWaterMark > s.vbvBufferSize) {
        PrintError("Invalid low water mark %u of VBV control (allowed range is 1 ... %u (VBV buffer size)).",
                   s.vbvLowWaterMark, s.vbvBufferSize);
        return 0;
    }
    // The high water mark is the smaller number: the checks enforce 0 <= high < low <= buffer
    // size, and the target and start value must lie between the marks.
    if (s.vbvHighWaterMark >= s.vbvLowWaterMark) {
        PrintError("Invalid high water mark %u of VBV control (allowed range is 0 ... %u (low water mark)).",
                   s.vbvHighWaterMark, s.vbvLowWaterMark);
        return 0;
    }
    if (s.vbvTarget != 0 && (s.vbvTarget < s.vbvHighWaterMark || s.vbvTarget > s.vbvLowWaterMark)) {
        PrintError(
            "Invalid VBV buffer target value %u (allowed range is 0 (free) or %u ... %u (high and low water "
            "marks)).",
            s.vbvTarget, s.vbvHighWaterMark, s.vbvLowWaterMark);
        return 0;
    }
    // A start value of 0 selects the low water mark, which passes the next check because high <
    // low already holds.
    const uint32_t start = s.vbvStartValue == 0 ? s.vbvLowWaterMark : s.vbvStartValue;
    if (start < s.vbvHighWaterMark || start > s.vbvLowWaterMark) {
        PrintError(
            "Invalid VBV buffer start value %u (allowed range is %u ... %u (high and low water marks)).",
            s.vbvStartValue, s.vbvHighWaterMark, s.vbvLowWaterMark);
        return 0;
    }
    // Beyond 31 there is no quantiser_scale_code: such a value must never reach the quantiser tables.
    if (s.fixedQuantiser > 31) {
        PrintError("Invalid fixed quantizer %u (allowed range is 0 ... 31).", s.fixedQuantiser);
        return 0;
    }

    // Fields that do not apply to the chosen standard or rate get neutral values. Drop-frame
    // counting survives just for rate code 4, which is 29.97 pictures per second.
    VideoEncoderSettings c = s;
    c.upperBitRate = upperBitRate;
    c.dropFrameFlag = s.frameRateCode == 4 ? s.dropFrameFlag : 0;
    c.mpeg1PictureOption1 = s.mpegStandard == 2 ? 0 : s.mpeg1PictureOption1;
    c.mpeg1PictureOption2 = s.mpegStandard == 2 ? 0 : s.mpeg1PictureOption2;
    c.intraDcPrecision = s.mpegStandard == 1 ? 8 : s.intraDcPrecision;
    c.vbvStartValue = start;
    // The window in MainLoop needs room for at least the picture being coded.
    c.lookAheadPictures = s.lookAheadPictures == 0 ? 1 : s.lookAheadPictures;
    config = c;
    return 1;
}

// Allows one picture's mean share of the bit rate plus a full VBV buffer, in bytes. At 6000000
// bit/s, 25 pictures per second and a buffer of 1835008 bits this is (240000 + 1835008) / 8 =
// 259376. A rate code without a table entry counts as 25.
uint32_t CEncodeMpegVideo::OutputBlockSize() const {
    const double table = get_picture_rate(static_cast<int>(config.frameRateCode));
    const double rate = table > 0 ? table : 25.0;
    return (static_cast<uint32_t>(config.bitRate / rate) + config.vbvBufferSize) / 8;
}

uint32_t CEncodeMpegVideo::OutputBlockSize(uint32_t width, uint32_t height) const {
    const uint32_t size = OutputBlockSize();
    // With a fixed quantiser the picture size follows the content instead of the bit rate, so the
    // worst case for the dimensions must fit as well.
    if (config.fixedQuantiser == 0) return size;
    return std::max(size, worstCasePictureBytes(width, height));
}

// A derived class must override this and EncodeFrame: the base versions put the module into the
// error state.
uint32_t CEncodeMpegVideo::InitEncoder(uint32_t, uint32_t) {
    printError("init_MPEG_encoder", "no video coder is built into this library");
    Fail(ERROR_PROCESSING);
    return 0;
}

uint32_t CEncodeMpegVideo::EncodeFrame(uint8_t*, uint8_t*, uint8_t* const*, uint32_t, uint8_t*, uint32_t,
                                       uint32_t* written) {
    *written = 0;
    Fail(ERROR_PROCESSING);
    return 0;
}

// Without a control module as parent the picture goes uncounted. Either dummy flag is enough to
// count it as dropped, so 0x28 (GOP header and 0x08) does not count as coded.
void CEncodeMpegVideo::CountPicture(uint32_t pictureFlags) {
    auto* top = dynamic_cast<CControlModule*>(parent);
    if (!top) return;
    if (pictureFlags & kDummyFlags)
        top->CountDroppedPicture();
    else
        top->CountCodedPicture();
}

void CEncodeMpegVideo::MainLoop() {
    // The queue must exist before the module reports running, and the start is signalled once the
    // window is allocated too.
    if (!inputFifo[0].Create(2, 0)) {
        PrintError("Failed to create semaphores for the input data buffers.");
        Fail(ERROR_SEMAPHORE);
        return;
    }
    UpdateStatus(STATE_RUNNING);
    const uint32_t windowSize = config.lookAheadPictures == 0 ? 1 : config.lookAheadPictures;
    auto** window = static_cast<uint8_t**>(std::calloc(windowSize, sizeof(uint8_t*)));
    auto** planes = static_cast<uint8_t**>(std::calloc(windowSize, sizeof(uint8_t*)));
    uint8_t* output = nullptr;
    uint32_t held = 0;  // entries in the window, the end marker included
    if (!window || !planes) {
        PrintError("Failed to allocate buffer for data arrays.");
        Fail(ERROR_MEMORY);
    } else {
        uint32_t blockSize = OutputBlockSize();
        SignalStarted();
        bool ended = false;
        bool first = true;
        while (State() == STATE_RUNNING) {
            // The window is filled before each picture is coded. After the end marker nothing more
            // is fetched, and the window drains.
            while (held < windowSize && !ended) {
                void* data;
                uint32_t length;
                if (!FetchInputData(&data, &length, 0)) break;
                auto* block = static_cast<uint8_t*>(data);
                // part() relies on the block's own size word, so that word may not exceed the
                // length received. A rejected block is not in the window yet and must be freed
                // here.
                if (block && (length < kSmallestBlock || read32(block) > length)) {
                    std::free(block);
                    PrintError("No picture data found in input buffer.");
                    Fail(ERROR_PROCESSING);
                    break;
                }
                // The null end marker takes a window slot like a picture, so it reaches the front
                // after the last picture has been coded.
                ended = block == nullptr;
                window[held] = block;
                // This entry may be null when the block has no such part, whereas the picture
                // header at word 4 is required below.
                planes[held] = block ? part(block, 24) : nullptr;
                ++held;
            }
            if (State() != STATE_RUNNING) break;

            if (window[0] == nullptr) {
                auto* end = static_cast<uint8_t*>(std::malloc(4));
                if (!end) {
                    PrintError("Failed to allocate %d bytes for resulting stream.", 4);
                    Fail(ERROR_MEMORY);
                    break;
                }
                const uint8_t sequenceEndCode[4] = {0x00, 0x00, 0x01, 0xB7};
                std::memcpy(end, sequenceEndCode, 4);
                // The end code must precede the null marker, which tells the next stage that no
                // data follows.
                if (TransmitOutputData(end, 4) && TransmitOutputData(nullptr, 0))
                    UpdateStatus(STATE_FINISHED);
                break;
            }
            uint8_t* picture = part(window[0], 4);
            if (!picture) {
                PrintError("No picture data found in input buffer.");
                Fail(ERROR_PROCESSING);
                break;
            }
            // The dimensions come from the picture itself, so the block is sized anew for each
            // one.
            blockSize = OutputBlockSize(read16(picture + 8), read16(picture + 10));
            output = static_cast<uint8_t*>(std::malloc(blockSize));
            if (!output) {
                PrintError("Failed to allocate %u bytes for resulting stream.", blockSize);
                Fail(ERROR_MEMORY);
                break;
            }
            const uint32_t flags = read32(picture + 32);
            if (first) {
                if (!(flags & kGopHeaderFlag)) {
                    PrintError("The first picture of a sequence must be a GOP header.");
                    Fail(ERROR_PROCESSING);
                    break;
                }
                // The coder is set up this late because the first picture supplies its width and
                // height.
                if (!InitEncoder(read16(picture + 8), read16(picture + 10))) break;
                first = false;
            }
            // The end marker is not a picture: a window of 3 entries that ends with it offers 2.
            const uint32_t pictures = ended ? held - 1 : held;
            uint32_t written = 0;
            if (!EncodeFrame(window[0], picture, planes, pictures, output, blockSize, &written)) break;
            CountPicture(flags);
            uint8_t* coded = output;
            // Cleared before sending, so that the cleanup below does not free a block already
            // given away.
            output = nullptr;
            if (!TransmitOutputData(coded, written)) break;

            // The front block is freed after coding, and the rest move down: A, B, C becomes B, C,
            // null with held at 2.
            std::free(window[0]);
            for (uint32_t i = 1; i < held; ++i) {
                window[i - 1] = window[i];
                planes[i - 1] = planes[i];
            }
            --held;
            window[held] = nullptr;
            planes[held] = nullptr;
        }
    }
    inputFifo[0].Close();
    // Reached even when InitEncoder failed or was not called, so an override must cope with a
    // coder that was not set up.
    ExitEncoder();
    // The window is null if its allocation failed. Otherwise pictures left by an error or a stop
    // are freed here; freeing the null end marker does nothing.
    for (uint32_t i = 0; window && i < held; ++i)
        std::free(window[i]);
    std::free(window);
    std::free(planes);
    // Holds a block just when the loop ended between its allocation and the sending.
    std::free(output);
}

const char* CEncodeMpegVideo::ReconstructionDump() {
    // Raw I420 frames of the reconstructed anchors in coding order, for drift checks.
    return std::getenv("QUENMARK_RECONSTRUCTION_DUMP");
}

// The dump path is null when the environment variable is unset.
uint32_t CEncodeMpegVideo8x8::InitEncoder(uint32_t width, uint32_t height) {
    if (init_MPEG_encoder(width, height, config, ReconstructionDump()) != ENCODER_OK) {
        Fail(ERROR_PROCESSING);
        return 0;
    }
    return 1;
}

uint32_t CEncodeMpegVideo8x8::EncodeFrame(uint8_t* frameBuffer, uint8_t* picture, uint8_t* const* infoPlanes,
                                          uint32_t count, uint8_t* output, uint32_t capacity,
                                          uint32_t* written) {
    // The frame, picture and plane pointers are views into window blocks that MainLoop still owns,
    // so they may be used just for the duration of this call.
    auto* frame = reinterpret_cast<VideoFrameBuffer*>(frameBuffer);
    return CodeIntoBlock(
        [&] {
            return encode_MPEG_frame(
                reinterpret_cast<const YuvPicture*>(picture), frame->vectors(VECTORS_FORWARD),
                frame->vectors(VECTORS_BACKWARD), frame->vectors(VECTORS_BIDIRECTIONAL_FORWARD),
                frame->vectors(VECTORS_BIDIRECTIONAL_BACKWARD),
                reinterpret_cast<YuvPicture* const*>(infoPlanes), count, config.fixedQuantiser);
        },
        "encode_MPEG_frame", output, capacity, written);
}

void CEncodeMpegVideo8x8::ExitEncoder() {
    exit_MPEG_encoder();
}

}  // namespace quenmark
