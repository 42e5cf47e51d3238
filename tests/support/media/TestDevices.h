#pragma once
// Devices of our own for graph tests (no device code): a live video capture device (the test video
// source, with an analog video input), a live 44.1 kHz audio capture device, and an analog tuner and
// crossbar whose pins carry no data.

namespace testsupport {

inline constexpr const char* kTestVideoCapture = "Test Video Capture";
inline constexpr const char* kTestAudioCapture = "Test Audio Capture";
inline constexpr const char* kTestTuner = "Test TV Tuner";
inline constexpr const char* kTestCrossbar = "Test Crossbar";

void RegisterTestDevices();

}  // namespace testsupport
