// The real stages of the library behind the stage factory.
#include <new>

#include "CEncodeAudio/CEncodeAudio.h"
#include "CEncodeMpegVideo/CEncodeMpegVideo.h"
#include "CEncodeMpegVideo/CEncodeMpegVideo4x4.h"
#include "CEncodeSystem/CEncodeSystem.h"
#include "CInputVideo/CInputVideo.h"
#include "CModule/CModule.h"
#include "CMotionRealtime/CMotionRealtime.h"
#include "CRealtimeGOP/CRealtimeGOP.h"
#include "CRealtimeMpeg/StageFactory.h"
#include "CReorderAudio/CReorderAudio.h"
#include "CWriteStream/CWriteStream.h"

namespace quenmark {

namespace {

// Each method casts the stage without a check to the class that Create makes for that role, so
// passing a stage of another role is undefined behaviour. The class has no data, and one instance
// can serve every encoder.
class ProductionStages final : public StageFactory {
  public:
    // The caller takes over the new object. A failed allocation gives null instead of an
    // exception, which CreateChildren turns into ERROR_MEMORY.
    CModule* Create(Stage stage, bool reduced) override {
        switch (stage) {
            case Stage::InputVideo:
                return new (std::nothrow) CInputVideo();
            case Stage::RealtimeGOP:
                return new (std::nothrow) CRealtimeGOP();
            case Stage::MotionRealtime:
                // The same flag picks the 4x4 variant of both motion search and video coding, and
                // CreateChildren gives the input stage a macroblock size of 8 instead of 16 with
                // it. The three have to change together.
                if (reduced) return new (std::nothrow) CMotionRealtime4x4();
                return new (std::nothrow) CMotionRealtime8x8();
            case Stage::EncodeMpegVideo:
                if (reduced) return new (std::nothrow) CEncodeMpegVideo4x4();
                return new (std::nothrow) CEncodeMpegVideo8x8();
            case Stage::ReorderAudio:
                return new (std::nothrow) CReorderAudio();
            case Stage::EncodeAudio:
                return new (std::nothrow) CEncodeAudio();
            case Stage::EncodeSystem:
                return new (std::nothrow) CEncodeSystem();
            case Stage::WriteStream:
                return new (std::nothrow) CWriteStream();
        }
        // Reached only for a value outside the cases above. With no default label, compilers can
        // warn about an enumerator that lacks a case.
        return nullptr;
    }

    uint32_t ConfigureInputVideo(CModule& stage, uint32_t doubleLine, uint32_t width, uint32_t height,
                                 uint32_t fourcc, uint32_t macroblockSize) override {
        auto& input = static_cast<CInputVideo&>(stage);
        // Set ahead of SetConfiguration, so it is in place when the size is handled. The height
        // given is already the coded one: 240 pushed lines arrive as 480 with doubleLine 1.
        input.doubleLine = doubleLine;
        return input.SetConfiguration(width, height, fourcc, macroblockSize);
    }
    uint32_t ConfigureGOP(CModule& stage, uint32_t gopM, uint32_t gopN, uint32_t gopSize,
                          uint32_t sequenceHeaderPeriod) override {
        return static_cast<CRealtimeGOP&>(stage).SetConfiguration(gopM, gopN, gopSize, sequenceHeaderPeriod);
    }
    uint32_t ConfigureMotion(CModule& stage, uint32_t width, uint32_t height, uint32_t mpegStandard,
                             uint32_t searchMethod, uint32_t searchParameter) override {
        // The cast goes to the common base, so one call serves both the 4x4 and the 8x8 variant.
        return static_cast<CMotionRealtime&>(stage).SetConfiguration(width, height, mpegStandard,
                                                                     searchMethod, searchParameter);
    }

    uint32_t ConfigureVideoEncoder(CModule& stage, const VideoEncoderSettings& settings) override {
        return static_cast<CEncodeMpegVideo&>(stage).SetConfiguration(settings);
    }

    uint32_t ConfigureAudioEncoder(CModule& stage, uint32_t bitRateIndex, uint32_t samplingIndex,
                                   uint32_t mode, uint32_t protectionBit, uint32_t allocation) override {
        // The casts to int lose nothing for the values CreateChildren passes: a rate index of 1 to
        // 14, a sampling index of 0 to 2, and 0 or 1 for the rest.
        return static_cast<CEncodeAudio&>(stage).SetConfiguration(
            static_cast<int>(bitRateIndex), static_cast<int>(samplingIndex), static_cast<int>(mode),
            static_cast<int>(protectionBit), static_cast<int>(allocation));
    }
    // One stage holds both multiplexers and hands the hook to the one of the run's standard.
    void SetSystemOutput(CModule& stage, uint32_t, OutputFunction output, void* user) override {
        static_cast<CEncodeSystem&>(stage).SetOutputHook(output, user);
    }
    uint32_t ConfigureSystem(CModule& stage, const char* outputPath, uint32_t mpegStandard, uint32_t vcdFlag,
                             uint32_t nullByteFlag) override {
        return static_cast<CEncodeSystem&>(stage).SetConfiguration(outputPath, mpegStandard, vcdFlag,
                                                                   nullByteFlag);
    }

    uint32_t ConfigureWriteStream(CModule& stage, const char* outputPath, uint32_t pass) override {
        return static_cast<CWriteStream&>(stage).SetConfiguration(outputPath, pass);
    }

    uint32_t PushVideo(CModule& stage, void* frame, uint32_t length, uint32_t frameNumber) override {
        // Called on the concrete class with the frame number, on the host's thread, while the
        // caller holds a use on the stage.
        return static_cast<CInputVideo&>(stage).PushInputData(frame, length, frameNumber);
    }
};

}  // namespace

StageFactory& productionStages() {
    // Built on the first call, which the language makes thread-safe, and kept until the program
    // ends, so the reference held by each encoder stays valid.
    static ProductionStages stages;
    return stages;
}

}  // namespace quenmark
