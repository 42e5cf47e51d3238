#pragma once
// "MPEG System Encoder Module": the last stage of a system stream run. Coded pictures arrive on
// input 0 and Layer II frames on input 1; the stage interleaves them into an MPEG-1 system
// stream or an MPEG-2 program stream and hands each pack to the output hook, or, without one,
// writes it to the output file.

#include <cstdint>

#include "CModule/CModule.h"
#include "mpeg1System/SystemMux.h"

namespace quenmark {

class CEncodeSystem : public CModule {
  public:
    explicit CEncodeSystem(const char* moduleName = "MPEG System Encoder Module");
    // The thread uses the multiplexers: it must end before they go.
    ~CEncodeSystem() override { StopAndWait(); }

    // path: the output file ("" = none); mpegStandard 1 (system stream) or 2 (program stream).
    // Refuses while running, when the file cannot be created, or for another standard.
    [[nodiscard]] uint32_t SetConfiguration(const char* path, uint32_t mpegStandard, uint32_t vcdFlag,
                                            uint32_t audioNullByteFlag);

    // Set before the start; with a hook the packs go to it and the file (if any) stays empty.
    // The hook receives (pack, length, user) and returns 0 when it could not take the pack.
    void SetOutputHook(MuxOutputHook hook, void* user);

  protected:
    void MainLoop() override;

  private:
    char outputPath[260] = "";
    uint32_t mpegStandard = 0;
    // False after a refused configuration: the refusal has said why, the run only fails.
    bool configured = false;
    uint32_t vcdFlag = 0;
    uint32_t audioNullByteFlag = 0;
    MuxOutputHook outputHook = nullptr;
    void* outputHookUser = nullptr;
    // The two multiplexers keep separate buffers; only the one a run uses is allocated.
    SystemMux mpeg1Mux;
    SystemMux mpeg2Mux;
};

}  // namespace quenmark
