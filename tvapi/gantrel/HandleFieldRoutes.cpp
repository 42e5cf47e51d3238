// The routes that keep the handle up to date: the mode read, the channel and input stored when the
// library's call succeeds, and the frequency tables reset after a scan.
#include "Brisklet.h"
#include "FrequencyFile.h"
#include "Gantrel.h"
#include "Glancer.h"
#include "Holdspool.h"
#include "RouteTargets.h"

namespace gantrel {

using namespace tvapi;

uint32_t CurrentMode(tag_TVAPI_HANDLE* handle, int32_t* mode) {
    if (mode == nullptr) return TVAPI_ERR_NULL_POINTER;
    *mode = handle->nMode;
    return TVAPI_OK;
}

uint32_t SwitchInput_S(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE input) {
    const uint32_t rc = SetInputMode_S(handle, input);
    if (rc == TVAPI_OK) handle->nInputMode = input;
    return rc;
}

uint32_t SwitchInput_T(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE input) {
    const uint32_t rc = SetInputMode_T(handle, input);
    if (rc == TVAPI_OK) handle->nInputMode = input;
    return rc;
}

namespace {

uint32_t keepChannel(tag_TVAPI_HANDLE* handle, uint32_t rc, int32_t dispChannel, int32_t channel) {
    if (rc == TVAPI_OK) {
        handle->nDispChannel = dispChannel;
        handle->nChannel = channel;
    }
    return rc;
}

}  // namespace

uint32_t Tune_C(tag_TVAPI_HANDLE* handle, int32_t dispChannel, int32_t channel) {
    return keepChannel(handle, SetChannel_C(handle, dispChannel, channel), dispChannel, channel);
}
uint32_t Tune_T(tag_TVAPI_HANDLE* handle, int32_t dispChannel, int32_t channel) {
    return keepChannel(handle, SetChannel_T(handle, channel), dispChannel, channel);
}

// The found channels are tuned from the reset tables: antenna by channel number, cable by the
// built-in carriers.
uint32_t ScanAndReset_C(tag_TVAPI_HANDLE* handle, uint32_t* list, uint32_t* count, _INPUT_SOURCE input,
                        int32_t useOffset) {
    const uint32_t rc = AutoTuning_C(handle, list, count, input, useOffset);
    if (rc == TVAPI_OK) {
        StoreTables(handle, DefaultTables());
        SaveFrequencyTable(handle);
    }
    return rc;
}

// Not saved here: the scan may yet be cancelled, or its dialog closed with cancel, and the host then
// reloads the file to get the fine-tuned carriers back. The host's save, or the save when the
// handle is freed, writes the reset tables.
uint32_t ScanThreadAndReset_C(tag_TVAPI_HANDLE* handle, uint32_t* list, uint32_t* count, _INPUT_SOURCE input,
                              HWND notify, UINT message, HANDLE* thread, int32_t useOffset) {
    const uint32_t rc = AutoTuningEx_C(handle, list, count, input, notify, message, thread, useOffset);
    if (rc == TVAPI_OK) StoreTables(handle, DefaultTables());
    return rc;
}

}  // namespace gantrel
