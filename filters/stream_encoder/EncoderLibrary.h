#pragma once
// The eight encoder library calls a run uses, as a table: the plug-in fills it with the library's
// exports, tests with a fake.

#include "quenmark.h"

namespace ferrolite {

struct EncoderLibrary {
    unsigned int (*setConfig)(unsigned int, unsigned int, unsigned int, unsigned int, unsigned int,
                              unsigned int, unsigned int, unsigned int, unsigned int, unsigned int,
                              unsigned int, unsigned int, unsigned int, unsigned int, unsigned int);
    void (*setCallbackOnOutputData)(QuenmarkCallbackOnOutputData, void*);
    void (*setCallbackOnEnd)(QuenmarkCallbackOnEnd, void*);
    unsigned int (*start)();
    void (*stop)();
    unsigned int (*running)();
    void (*pushVideoData)(void*, unsigned int, unsigned int);
    void (*pushAudioData)(void*, unsigned int);
};

// The exports of libquenmark.so (defined only where it is linked).
EncoderLibrary QuenmarkExports();

}  // namespace ferrolite
