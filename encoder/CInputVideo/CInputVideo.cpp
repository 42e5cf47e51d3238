/*
 * Takes frames from the host's thread one at a time and turns each into a new picture block on the
 * stage's thread. A push stores the frame's pointer, marks it as offered, signals input 0 and
 * waits for the answer on input 1. The stage takes the offer, converts the frame, lets the host go
 * and only then passes the block on. One mutex guards the offer state, which goes from Idle to
 * Offered to Converting and back, and is Closed outside a run.
 */
#include "CInputVideo/CInputVideo.h"

#include <cstdlib>

#include "CInputVideo/convertFrame.h"
#include "dataFormat/PictureFlags.h"

namespace quenmark {

namespace {

// "RGB" or the four characters of a FOURCC, for messages.
void fourccText(uint32_t fourcc, char text[5]) {
    if (fourcc == FOURCC_RGB) {
        text[0] = 'R', text[1] = 'G', text[2] = 'B', text[3] = 0;
    } else {
        // The first character sits in the lowest byte: 0x32595559 gives "YUY2". Bytes outside 32
        // to 126 become '?', so that the message stays printable.
        for (int i = 0; i < 4; ++i) {
            const char c = static_cast<char>(fourcc >> (8 * i));
            text[i] = c >= 32 && c < 127 ? c : '?';
        }
    }
    text[4] = 0;
}

}  // namespace

CInputVideo::CInputVideo() : CModule("Video Input Module") {}

CInputVideo::~CInputVideo() {
    // The thread uses this object's members: it must be gone before they are.
    StopAndWait();
    std::free(outputBuffer);
}

uint32_t CInputVideo::SetConfiguration(uint32_t width, uint32_t height, uint32_t fourcc, uint32_t mbSize) {
    if (IsRunning()) {
        PrintError("The configuration can not be changed while the module is running.");
        return 0;
    }
    if (mbSize != 16 && mbSize != 8) {
        PrintError("Invalid macroblock dimension %d.", static_cast<int>(mbSize));
        return 0;
    }
    // The picture header holds 16-bit dimensions and the information picture one 16-bit
    // row of macroblocks: larger pictures cannot be laid out.
    const uint64_t macroblocks = mbSize ? uint64_t{width / mbSize} * (height / mbSize) : 0;
    // With 16-pixel macroblocks, 1920x1080 is refused because 1080 leaves a remainder of 8, while
    // 1088 lines pass that test. 4096x4096 fits the 16-bit dimensions but has 256 * 256 = 65536
    // macroblocks, one too many.
    if (!width || !height || width % mbSize || height % mbSize || width > 0xFFFF || height > 0xFFFF ||
        macroblocks > 0xFFFF || !videoFrameGetSize(width, height, mbSize)) {
        PrintError("Invalid picture dimension %dx%d.", static_cast<int>(width), static_cast<int>(height));
        return 0;
    }
    pictureWidth = width;
    pictureHeight = height;
    inputFourcc = fourcc;
    macroblockSize = mbSize;
    macroblockColumns = width / mbSize;
    macroblockRows = height / mbSize;
    return 1;
}

uint32_t CInputVideo::PushInputData(void* frame, uint32_t length, uint32_t number) {
    {
        std::unique_lock lock(offerMutex_);
        // A frame offered without waiting (the end of the stream) may not have been taken yet.
        offerChanged_.wait(lock, [&] { return offer_ == Offer::Idle || offer_ == Offer::Closed; });
        // Closed ends the wait as well, since no stage thread would be left to free the slot.
        if (offer_ == Offer::Closed) return 0;
        framePointer = static_cast<const uint8_t*>(frame);
        frameLength = length;
        frameNumber = number;
        offer_ = Offer::Offered;
    }
    // This push is only a wake-up; the frame itself travels in the hand-over fields. If it fails,
    // the offer is withdrawn, unless the stage has already moved it on.
    if (!CModule::PushInputData(nullptr, 0, 0)) {
        std::lock_guard lock(offerMutex_);
        if (offer_ == Offer::Offered) offer_ = Offer::Idle;
        offerChanged_.notify_all();
        return 0;
    }
    // A null frame with a nonzero length does wait: its answer comes after the stage has tried to
    // pass the end on.
    if (!frame && !length) return 1;

    // Not FetchInputData: the stage's state is the stage thread's to set.
    void* data = nullptr;
    uint32_t dataLength = 0;
    const uint32_t result = inputFifo[1].Pop(&data, &dataLength, nullptr);
    std::free(data);

    // Woken by a stop, the stage may not have taken the frame yet, or may still read it.
    std::unique_lock lock(offerMutex_);
    // After a normal conversion these steps change nothing, because FinishOffer has run before the
    // answer is sent. After a stop, an untouched offer is withdrawn so that TakeOffer finds none.
    if (offer_ == Offer::Offered) offer_ = Offer::Idle;
    offerChanged_.wait(lock, [&] { return offer_ != Offer::Converting; });
    offerChanged_.notify_all();
    return result;
}

// Offered becomes Converting in one locked step. From here until FinishOffer the host can't
// withdraw the frame, and the stage may read it.
bool CInputVideo::TakeOffer() {
    std::lock_guard lock(offerMutex_);
    if (offer_ != Offer::Offered) return false;
    offer_ = Offer::Converting;
    return true;
}

// The notification serves both kinds of waiter: a push that needs a free slot and one that waits
// to get its buffer back.
void CInputVideo::FinishOffer() {
    std::lock_guard lock(offerMutex_);
    if (offer_ == Offer::Converting) offer_ = Offer::Idle;
    offerChanged_.notify_all();
}

// An empty block is the answer that the waiting push pops. It must follow FinishOffer, so that the
// host finds its frame released.
void CInputVideo::ReleaseHost() {
    inputFifo[1].Push(nullptr, 0, 0);
}

// outputPicture points into outputBuffer, so the two are set and cleared together.
uint32_t CInputVideo::CreateOutputBuffer() {
    outputBuffer = videoFrameCreate(pictureWidth, pictureHeight, macroblockSize);
    if (!outputBuffer) {
        outputPicture = nullptr;
        PrintError("Failed to allocate buffer for output data buffer.");
        Fail(ERROR_MEMORY);
        return 0;
    }
    outputPicture = outputBuffer->picture();
    return 1;
}

// RGB rows are read from the bottom up. MainLoop has already refused codes without a case here, so
// the default is not reached from there.
void CInputVideo::ConvertFrame(const FrameLayout& layout) {
    switch (inputFourcc) {
        case FOURCC_RGB:
            rgb2yuv_mmx(framePointer, outputPicture, true, layout.bytesPerPixel, layout.stride);
            break;
        case FOURCC_I420:
        case FOURCC_IYUV:
        case FOURCC_YV12:
            planarToPicture(framePointer, outputPicture, inputFourcc);
            break;
        case FOURCC_YUY2:
            yuy2_yuv420_sse(framePointer, outputPicture, doubleLine);
            break;
        case FOURCC_UYVY:
            uyvy_yuv420_sse(framePointer, outputPicture, doubleLine);
            break;
        default:
            break;
    }
}

void CInputVideo::MainLoop() {
    if (!inputFifo[0].Create(2, 0) || !inputFifo[1].Create(2, 0)) {
        PrintError("Failed to create semaphores for the input data buffers.");
        Fail(ERROR_SEMAPHORE);
        inputFifo[0].Close();
        inputFifo[1].Close();
        return;
    }
    UpdateStatus(STATE_RUNNING);
    nextFlags_ = PICTURE_FIRST_FRAME | PICTURE_NEW_GOP;
    refusedFrames_ = 0;
    {
        // Opened only once both inputs exist, and before the start is signalled, so that a host
        // that waits for the start is not turned away.
        std::lock_guard lock(offerMutex_);
        offer_ = Offer::Idle;
    }
    SignalStarted();

    while (State() == STATE_RUNNING) {
        void* signal = nullptr;
        uint32_t signalLength = 0;
        if (!FetchInputData(&signal, &signalLength, 0)) break;
        std::free(signal);
        if (!TakeOffer()) continue;  // withdrawn by a host that a stop woke

        if (!framePointer) {
            FinishOffer();
            // The null block passes the end of the stream on; the run counts as finished only if
            // it was taken.
            if (TransmitOutputData(nullptr, 0)) UpdateStatus(STATE_FINISHED);
            ReleaseHost();
            break;
        }
        if (!isSupportedFourcc(inputFourcc)) {
            FinishOffer();
            ReleaseHost();
            PrintError("Unsupported four character code \"%c%c%c%c\".", static_cast<char>(inputFourcc),
                       static_cast<char>(inputFourcc >> 8), static_cast<char>(inputFourcc >> 16),
                       static_cast<char>(inputFourcc >> 24));
            Fail(ERROR_PROCESSING);
            break;
        }
        const FrameLayout layout =
            checkFrameLength(inputFourcc, pictureWidth, pictureHeight, doubleLine, frameLength);
        if (!layout.valid) {
            // Copied first, because after FinishOffer the host may overwrite both fields with its
            // next frame.
            const uint32_t number = frameNumber, length = frameLength;
            FinishOffer();
            ReleaseHost();
            // Reported once per run; the run goes on without the frame, which the GOP stage
            // then fills like any other missing number.
            if (refusedFrames_++ == 0) {
                char format[5];
                fourccText(inputFourcc, format);
                if (inputFourcc == FOURCC_RGB) {
                    PrintError(
                        "Frame %u is dropped: its %u bytes are not %u lines of 3 or 4 bytes per pixel for a "
                        "width of %u.",
                        number, length, pictureHeight, pictureWidth);
                } else {
                    PrintError("Frame %u is dropped: it has %u bytes, but a %ux%u %s frame has %u.", number,
                               length, pictureWidth, layout.lines, format, layout.expectedLength);
                }
            }
            continue;
        }
        if (!CreateOutputBuffer()) {
            FinishOffer();
            ReleaseHost();
            break;
        }
        // The start flags go to the first frame that is converted, not the first one pushed. If
        // frame 0 is dropped for its length, frame 1 carries them.
        outputPicture->flags = nextFlags_;
        outputPicture->frameNumber = frameNumber;
        ConvertFrame(layout);
        nextFlags_ = 0;
        FinishOffer();
        ReleaseHost();  // the host's push returns before the block goes on

        // The members are cleared before the block is handed on, so that the cleanup after the
        // loop can't free it.
        VideoFrameBuffer* block = outputBuffer;
        outputBuffer = nullptr;
        outputPicture = nullptr;
        if (!TransmitOutputData(block, block->totalSize)) break;  // the state says why
    }

    {
        // Closing comes before the inputs go: a host waiting for a free slot wakes and returns 0,
        // and later pushes are refused until the next run.
        std::lock_guard lock(offerMutex_);
        offer_ = Offer::Closed;
        offerChanged_.notify_all();
    }
    inputFifo[0].Close();
    inputFifo[1].Close();
    std::free(outputBuffer);
    outputBuffer = nullptr;
    outputPicture = nullptr;
}

}  // namespace quenmark
