// The real stages of the library behind the stage factory.
#include <new>

#include "CEncodeAudio/CEncodeAudio.h"
#include "CEncodeMpegVideo/CEncodeMpegVideo.h"
#include "CEncodeSystem/CEncodeSystem.h"
#include "CModule/CModule.h"
#include "CRealtimeMpeg/StageFactory.h"
#include "CReorderAudio/CReorderAudio.h"
#include "CWriteStream/CWriteStream.h"

namespace {

class ProductionStages final : public StageFactory {
  public:
    CModule* Create(Stage stage, bool /*reduced*/) override {
        switch (stage) {
            case Stage::EncodeMpegVideo:
                return new (std::nothrow) CEncodeMpegVideo();
            case Stage::ReorderAudio:
                return new (std::nothrow) CReorderAudio();
            case Stage::EncodeAudio:
                return new (std::nothrow) CEncodeAudio();
            case Stage::EncodeSystem:
                return new (std::nothrow) CEncodeSystem();
            case Stage::WriteStream:
                return new (std::nothrow) CWriteStream();
            default:
                return nullptr;  // not part of this build yet
        }
    }

    uint32_t ConfigureInputVideo(CModule&, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {
        return 0;
    }
    uint32_t ConfigureGOP(CModule&, uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    uint32_t ConfigureMotion(CModule&, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {
        return 0;
    }

    uint32_t ConfigureVideoEncoder(CModule& stage, const VideoEncoderSettings& v) override {
        return static_cast<CEncodeMpegVideo&>(stage).SetConfiguration(
            v.mpegStandard, v.progressiveSequence, v.progressiveFrame, v.topFieldFirst, v.bitRate,
            v.upperBitRate, v.aspectRatioCode, v.frameRateCode, v.dropFrameFlag, v.mpeg1PictureOption1,
            v.mpeg1PictureOption2, v.intraDcPrecision, v.intraVlcFormat, v.intraMatrixSelection,
            v.nonIntraMatrixSelection, v.qScaleType, v.vbvBufferSize, v.vbvLowWaterMark, v.vbvHighWaterMark,
            v.vbvTarget, v.vbvStartValue, v.lookAheadPictures, v.alternateScan, v.reserved24, v.reserved25,
            v.fixedQuantiser, v.fileName, v.reserved28, v.reserved29, v.reserved30, v.reserved31,
            v.reserved32);
    }

    uint32_t ConfigureAudioEncoder(CModule& stage, uint32_t bitRateIndex, uint32_t samplingIndex,
                                   uint32_t mode, uint32_t protectionBit, uint32_t allocation) override {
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

    uint32_t PushVideo(CModule&, void*, uint32_t, uint32_t) override { return 0; }
};

}  // namespace

StageFactory& productionStages() {
    static ProductionStages stages;
    return stages;
}
