#pragma once
// The MPEG-2 library the recorders call for thumbnails: I-pictures spread over a recording, written
// next to it as 24-bit bottom-up BMP files "<path without .mpg>_<n>.bmp" (n from 0), where the
// recorded-programme view and the main program look for them.
//
// Every call is safe from any thread; each thread has its own open file. A damaged or truncated
// file gives a failure result, never a crash.

#include <cstdint>

extern "C" {

// 0 (nothing to set up; kept for the callers' order of calls).
int32_t MPEG_InitVideoDecoder(void);
// 1 when the file opened and holds a video stream, else 0.
int32_t MPEG_FileOpen(const char* file);
// Frames of the file this thread opened (from its duration and frame rate); 0 when none is open.
int32_t MPEG_GetVideoAttrTotalFrame(void);
// I-pictures at start, start + interval, ... up to (not including) total, in milliseconds.
// Returns the number of pictures written, or -1 when none could be written.
int32_t MPEG_Get_Ipicture(const char* file, int32_t startMs, int32_t totalMs, int32_t intervalMs);
// `count` I-pictures spread evenly over start..total milliseconds; result as above.
int32_t MPEG_Get_Ipicture2(const char* file, int32_t startMs, int32_t totalMs, int32_t count);
// Closes this thread's file; 0.
int32_t MPEG_FileClose(void);
// 0.
int32_t MPEG_FinalizeVideoDecoder(void);
}
