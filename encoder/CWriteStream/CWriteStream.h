#pragma once
// The last stage for elementary streams: writes every block it receives, in order, to the
// output file.

#include <cstdint>

#include "CModule/CModule.h"

namespace quenmark {

class CWriteStream : public CModule {
  public:
    CWriteStream();

    // Creates (truncates) the file once as a check. 1 stored, 0 refused.
    [[nodiscard]] uint32_t SetConfiguration(const char* path, uint32_t vbrEncodingPass);

  protected:
    void MainLoop() override;

  private:
    char outputPath[260] = "";
    uint32_t vbrEncodingPass = 0;
};

}  // namespace quenmark
