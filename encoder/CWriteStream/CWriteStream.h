#pragma once
// The last stage for elementary streams: writes every block it receives, in order, to the
// output file.

#include <cstdint>

#include "CModule/CModule.h"

class CWriteStream : public CModule {
  public:
    CWriteStream();

    // Creates (truncates) the file once as a check. 1 stored, 0 refused.
    uint32_t SetConfiguration(const char* path, uint32_t vbrEncodingPass);

  protected:
    void MainLoop() override;

  private:
    char outputPath[260] = "";
    uint32_t vbrEncodingPass = 0;
};
