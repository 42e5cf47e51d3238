#ifndef QUENMARK_H
#define QUENMARK_H
/* The encoder library's whole interface: twelve functions and three callback types.
 * One encoder exists per process. Call order of one run: QuenmarkSetConfig (until it returns 1),
 * QuenmarkSetFilenames, the callbacks, QuenmarkStart; then frames and audio blocks, then a null
 * push on each input in use. The end callback reports 2 finished, 4 stopped or 8 error. */

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*QuenmarkCallbackOnEnd)(int finalState, void* user);
/* Non-zero = the chunk was taken; 0 ends the run with an error. The data is valid only during the call. */
typedef int (*QuenmarkCallbackOnOutputData)(void* data, unsigned int length, void* user);
typedef void (*QuenmarkCallbackOnStatus)(unsigned int state);

unsigned int QuenmarkGetDroppedPictureNumber(void);
unsigned int QuenmarkGetEncodedPictureNumber(void);
void QuenmarkPushAudioData(void* pcm, unsigned int length);
void QuenmarkPushVideoData(void* frame, unsigned int length, unsigned int frameNumber);
unsigned int QuenmarkRunning(void);
void QuenmarkSetCallbackOnEnd(QuenmarkCallbackOnEnd callback, void* user);
void QuenmarkSetCallbackOnOutputData(QuenmarkCallbackOnOutputData callback, void* user);
void QuenmarkSetCallbackOnStatus(QuenmarkCallbackOnStatus callback);
unsigned int QuenmarkSetConfig(unsigned int mpegStandard, unsigned int streamType, unsigned int videoLines,
                               unsigned int pictureWidth, unsigned int pictureHeight,
                               unsigned int inputFourcc, unsigned int videoBitRate, unsigned int audioBitRate,
                               unsigned int audioSamplingRate, unsigned int dctMode,
                               unsigned int fixedQuantiser, unsigned int searchMethod,
                               unsigned int searchParameter, unsigned int doubleLine, unsigned int fdctMode);
void QuenmarkSetFilenames(const char* outputPath, const char* logPath);
unsigned int QuenmarkStart(void);
void QuenmarkStop(void);

#ifdef __cplusplus
}
#endif

#endif
