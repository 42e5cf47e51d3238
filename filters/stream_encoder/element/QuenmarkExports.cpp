/*
 * Fills the function table a run calls the encoder library through, in the order of
 * EncoderLibrary's fields.
 */
#include "EncoderLibrary.h"

namespace ferrolite {

EncoderLibrary QuenmarkExports() {
    return {QuenmarkSetConfig,
            QuenmarkSetCallbackOnOutputData,
            QuenmarkSetCallbackOnEnd,
            QuenmarkStart,
            QuenmarkStop,
            QuenmarkRunning,
            QuenmarkPushVideoData,
            QuenmarkPushAudioData};
}

}  // namespace ferrolite
