#pragma once
// The system calls the V4L2 backend makes, through a table that tests replace with a fake device.
// The streams themselves go through v4l2src, which opens the device on its own descriptor.

#include <string>

namespace devices {

struct V4l2SystemCalls {
    int (*open)(const char* path, int flags);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void* argument);
};

// The table in use: the real calls unless a test installed its own.
V4l2SystemCalls CurrentV4l2SystemCalls();
void SetV4l2SystemCalls(const V4l2SystemCalls& calls);
void ResetV4l2SystemCalls();

// The element the capture filter streams from ("v4l2src", given the device path); tests stream
// from a source of their own with the same bin around it.
std::string V4l2StreamFactory();
void SetV4l2StreamFactory(const char* factory);

}  // namespace devices
