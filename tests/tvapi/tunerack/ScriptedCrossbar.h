#pragma once
// A crossbar device of a test's own layout ("Scripted Crossbar"): its pins' physical types (a pin
// may be unreadable), which routes it refuses, and a log of every route made. One instance per
// process; the device filter answers it.

#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "IAMCrossbar.h"

namespace testsupport {

inline constexpr const char* kScriptedCrossbar = "Scripted Crossbar";

class ScriptedCrossbar : public devices::IAMCrossbar {
  public:
    static constexpr media::GUID IID = devices::IAMCrossbar::IID;
    static constexpr devices::PhysicalConnectorType kUnreadable = devices::PhysicalConnectorType(-1);

    // Registers the device (once) and gives the process's instance, set to `inputs` and `outputs`.
    static ScriptedCrossbar& Install(std::vector<devices::PhysicalConnectorType> inputs,
                                     std::vector<devices::PhysicalConnectorType> outputs);

    // (output, input) of every route made, in order.
    std::vector<std::pair<int32_t, int32_t>> Routes() const;
    void ClearRoutes();
    void RefuseRoutesTo(int32_t input);
    // What the video output (or another) is routed to now, without a route being logged.
    void SetRouted(int32_t output, int32_t input);

    devices::HRESULT get_PinCounts(int32_t* outputs, int32_t* inputs) override;
    devices::HRESULT CanRoute(int32_t output, int32_t input) override;
    devices::HRESULT Route(int32_t output, int32_t input) override;
    devices::HRESULT get_IsRoutedTo(int32_t output, int32_t* input) override;
    devices::HRESULT get_CrossbarPinInfo(devices::BOOL isInput, int32_t index, int32_t* related,
                                         devices::PhysicalConnectorType* type) override;

  private:
    mutable std::mutex mutex_;
    std::vector<devices::PhysicalConnectorType> inputs_, outputs_;
    std::set<int32_t> refused_;
    std::vector<std::pair<int32_t, int32_t>> routes_;
    std::vector<int32_t> routed_;
};

}  // namespace testsupport
