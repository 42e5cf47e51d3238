#pragma once
// The library's one encoder: created when the library is loaded, stopped, joined and destroyed
// when it is unloaded. Without it every export does nothing and returns 0.

#include "CRealtimeMpeg/CRealtimeMpeg.h"
#include "CRealtimeMpeg/StageFactory.h"
#include "cpu/CpuFeatures.h"

namespace quenmark {

// The processor check and the creation of the top object. False (with its message box) when
// the processor lacks MMX or SSE or the object cannot be made; the exports then do nothing.
[[nodiscard]] bool quenmarkAttach(const platform::CpuFeatures& cpu,
                                  StageFactory& stages = productionStages());
// Stops the run if any, joins the monitor and destroys the top object.
void quenmarkDetach();

CRealtimeMpeg* quenmarkTopObject();

}  // namespace quenmark
