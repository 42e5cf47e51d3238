// The twelve exported functions, and the top object they work on.
#include <atomic>
#include <new>

#include "api/library.h"
#include "api/quenmark.h"
#include "messagebox/MessageBox.h"

namespace quenmark {

namespace {

// Null except between a successful quenmarkAttach and the next quenmarkDetach; the exports then
// return 0 or do nothing. Each export copies it into a local once, so that its null test and its
// call see the same pointer.
std::atomic<CRealtimeMpeg*> topObject{nullptr};

constexpr uint32_t kSystemModal = 0x1000;

void loadError(const char* text) {
    platform::messageBox("DLL Runtime Error", text, platform::MB_OK | platform::MB_ICONERROR | kSystemModal);
}

}  // namespace

// Works in a fixed order: old object gone, processor checked, callbacks cleared, new object
// published last. After a refusal topObject is null, since the detach at the top has already
// emptied it.
bool quenmarkAttach(const platform::CpuFeatures& cpu, StageFactory& stages) {
    quenmarkDetach();
    // The flags count whatever the vendor: a processor that has them can run the kernels.
    if (!cpu.mmx) {
        loadError("This CPU does not support MMX technology.");
        return false;
    }
    if (!cpu.sse) {
        loadError("This CPU does not support SSE technology.");
        return false;
    }
    // The callbacks are static and outlive any one object, so they are reset before a new encoder
    // can use them.
    CRealtimeMpeg::ClearCallbacks();
    // The nothrow form turns a failed allocation of the object into null, which the test below can
    // report in a message box.
    auto* top = new (std::nothrow) CRealtimeMpeg(stages);
    if (!top) {
        loadError("Failed to create DV to MPEG conversion object.");
        return false;
    }
    topObject = top;
    return true;
}

void quenmarkDetach() {
    // The exchange takes the object and empties topObject in one step, so of two calls only one
    // gets to delete it, and later exports find null.
    CRealtimeMpeg* top = topObject.exchange(nullptr);
    if (!top) return;
    // The run has to be over before the delete, because its threads work on this object.
    top->StopAndWait();
    delete top;
    // Cleared last, so the callbacks remain set while the run winds down.
    CRealtimeMpeg::ClearCallbacks();
}

CRealtimeMpeg* quenmarkTopObject() {
    return topObject.load();
}

}  // namespace quenmark

// The C interface: names and types exactly as quenmark.h gives them.
using quenmark::CRealtimeMpeg;
using quenmark::topObject;

extern "C" {

__attribute__((visibility("default"))) unsigned int QuenmarkGetDroppedPictureNumber(void) {
    CRealtimeMpeg* top = topObject;
    return top ? top->DroppedPictures() : 0;
}

__attribute__((visibility("default"))) unsigned int QuenmarkGetEncodedPictureNumber(void) {
    CRealtimeMpeg* top = topObject;
    return top ? top->CodedPictures() : 0;
}

// A null pcm is passed on like any other push, as it marks the end of the audio input.
__attribute__((visibility("default"))) void QuenmarkPushAudioData(void* pcm, unsigned int length) {
    if (CRealtimeMpeg* top = topObject) top->PushAudioData(pcm, length);
}

__attribute__((visibility("default"))) void QuenmarkPushVideoData(void* frame, unsigned int length,
                                                                  unsigned int frameNumber) {
    if (CRealtimeMpeg* top = topObject) top->PushVideoData(frame, length, frameNumber);
}

__attribute__((visibility("default"))) unsigned int QuenmarkRunning(void) {
    CRealtimeMpeg* top = topObject;
    // The && binds tighter than the ?:, so a missing object and an idle one both give 0.
    return top && top->IsRunning() ? 1 : 0;
}

__attribute__((visibility("default"))) void QuenmarkSetCallbackOnEnd(QuenmarkCallbackOnEnd callback,
                                                                     void* user) {
    if (CRealtimeMpeg* top = topObject) top->SetCallbackOnEnd(callback, user);
}

__attribute__((visibility("default"))) void QuenmarkSetCallbackOnOutputData(
    QuenmarkCallbackOnOutputData callback, void* user) {
    if (CRealtimeMpeg* top = topObject) top->SetCallbackOnOutputData(callback, user);
}

__attribute__((visibility("default"))) void QuenmarkSetCallbackOnStatus(QuenmarkCallbackOnStatus callback) {
    if (CRealtimeMpeg* top = topObject) top->SetCallbackOnStatus(callback);
}

// Passes all fifteen values on in the same order. The 0 for a missing object looks to the host
// like a refused configuration.
__attribute__((visibility("default"))) unsigned int QuenmarkSetConfig(
    unsigned int mpegStandard, unsigned int streamType, unsigned int videoLines, unsigned int pictureWidth,
    unsigned int pictureHeight, unsigned int inputFourcc, unsigned int videoBitRate,
    unsigned int audioBitRate, unsigned int audioSamplingRate, unsigned int dctMode,
    unsigned int fixedQuantiser, unsigned int searchMethod, unsigned int searchParameter,
    unsigned int doubleLine, unsigned int fdctMode) {
    CRealtimeMpeg* top = topObject;
    if (!top) return 0;
    return top->SetConfig(mpegStandard, streamType, videoLines, pictureWidth, pictureHeight, inputFourcc,
                          videoBitRate, audioBitRate, audioSamplingRate, dctMode, fixedQuantiser,
                          searchMethod, searchParameter, doubleLine, fdctMode);
}

__attribute__((visibility("default"))) void QuenmarkSetFilenames(const char* outputPath,
                                                                 const char* logPath) {
    if (CRealtimeMpeg* top = topObject) top->SetFilenames(outputPath, logPath);
}

__attribute__((visibility("default"))) unsigned int QuenmarkStart(void) {
    CRealtimeMpeg* top = topObject;
    return top ? top->StartLoop() : 0;
}

__attribute__((visibility("default"))) void QuenmarkStop(void) {
    if (CRealtimeMpeg* top = topObject) top->Stop();
}

}  // extern "C"
