#pragma once
// How the top object makes and configures the eight stages of a run. The production factory
// binds the real stages; tests put small stages of their own in their place.

#include <cstdint>

#include "videoEncoder/VideoEncoderSettings.h"

namespace quenmark {

class CModule;

// The stages in the order of the child list.
enum class Stage : uint32_t {
    InputVideo = 0,
    RealtimeGOP = 1,
    MotionRealtime = 2,
    EncodeMpegVideo = 3,
    ReorderAudio = 4,
    EncodeAudio = 5,
    EncodeSystem = 6,
    WriteStream = 7,
};
inline constexpr uint32_t kStageCount = 8;

// The host's output hook as the system stage receives it: non-zero = the chunk was taken.
using OutputFunction = int (*)(void* data, unsigned int length, void* user);

class StageFactory {
  public:
    virtual ~StageFactory() = default;

    // Allocates one stage (the reduced 4x4 variant where one exists and reduced is set);
    // null when it cannot.
    virtual CModule* Create(Stage stage, bool reduced) = 0;

    [[nodiscard]] virtual uint32_t ConfigureInputVideo(CModule& stage, uint32_t doubleLine, uint32_t width,
                                                       uint32_t height, uint32_t fourcc,
                                                       uint32_t macroblockSize) = 0;
    [[nodiscard]] virtual uint32_t ConfigureGOP(CModule& stage, uint32_t gopM, uint32_t gopN,
                                                uint32_t gopSize, uint32_t sequenceHeaderPeriod) = 0;
    [[nodiscard]] virtual uint32_t ConfigureMotion(CModule& stage, uint32_t width, uint32_t height,
                                                   uint32_t mpegStandard, uint32_t searchMethod,
                                                   uint32_t searchParameter) = 0;
    [[nodiscard]] virtual uint32_t ConfigureVideoEncoder(CModule& stage,
                                                         const VideoEncoderSettings& settings) = 0;
    [[nodiscard]] virtual uint32_t ConfigureAudioEncoder(CModule& stage, uint32_t bitRateIndex,
                                                         uint32_t samplingIndex, uint32_t mode,
                                                         uint32_t protectionBit, uint32_t allocation) = 0;
    // Hands the host's output hook to the multiplexer of mpegStandard.
    virtual void SetSystemOutput(CModule& stage, uint32_t mpegStandard, OutputFunction output,
                                 void* user) = 0;
    [[nodiscard]] virtual uint32_t ConfigureSystem(CModule& stage, const char* outputPath,
                                                   uint32_t mpegStandard, uint32_t vcdFlag,
                                                   uint32_t nullByteFlag) = 0;
    [[nodiscard]] virtual uint32_t ConfigureWriteStream(CModule& stage, const char* outputPath,
                                                        uint32_t vbrEncodingPass) = 0;

    // Hands one frame to the video input stage; returns once it is converted.
    [[nodiscard]] virtual uint32_t PushVideo(CModule& stage, void* frame, uint32_t length,
                                             uint32_t frameNumber) = 0;
};

// The real stages of the library.
StageFactory& productionStages();

}  // namespace quenmark
