// All cores busy during a recording with load adaptation on: the stream stays valid and every frame
// the card gave is either coded or counted as dropped. Then a hundred record/stop cycles and a
// thousand channel changes during the preview give back every thread and descriptor.

#include <set>
#include <thread>

#include "Judges.h"
#include "RecordingRig.h"
#include "ThreadCount.h"
#include "platform/ChildProcess.h"
#include "platform/ScopedEnv.h"

namespace faultstest {
namespace {

using namespace std::chrono_literals;
using namespace tvapi;

using LoadAndCycles = brisklettest::RecordingTest;

TEST_F(LoadAndCycles, AllCoresBusyDropFramesByTheEncodersRuleAndCountThem) {
    platform::ScopedEnv measured("PELLIX_CPU_LOAD", nullptr);  // the real load, so adaptation acts
    std::vector<std::unique_ptr<testsupport::ChildProcess>> load;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        load.push_back(std::make_unique<testsupport::ChildProcess>("/bin/sh", std::vector<std::string>{
                                                                                  "-c", "while :; do :; done"}));
    // The recording may go down to 10 frames a second (the machine's "MinFrameRate"; without it the
    // TV API keeps 30 and the rule never acts), and busy loops on every core read 99 or 100 percent
    // depending on the machine, so the encoder's bound is 90 rather than "over 99".
    {
        platform::HKEY common = nullptr;
        ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrelle\\Pellix\\Common", 0,
                                           platform::KEY_ALL_ACCESS, &common, nullptr),
                  platform::ERROR_SUCCESS);
        const uint32_t minRate = 10;
        EXPECT_EQ(platform::RegSetValueEx(common, "MinFrameRate", platform::REG_DWORD,
                                          reinterpret_cast<const uint8_t*>(&minRate), sizeof minRate),
                  platform::ERROR_SUCCESS);
        platform::RegCloseKey(common);
    }
    {
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, brisklettest::kEncoderKey, 0,
                                           platform::KEY_ALL_ACCESS, &key, nullptr),
                  platform::ERROR_SUCCESS);
        const uint32_t bound = 90;
        EXPECT_EQ(platform::RegSetValueEx(key, "CPUMaxUsage", platform::REG_DWORD,
                                          reinterpret_cast<const uint8_t*>(&bound), sizeof bound),
                  platform::ERROR_SUCCESS);
        platform::RegCloseKey(key);
    }
    ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), CAPTURE_MODE_720X480, 0), TVAPI_OK);
    ASSERT_EQ(StartPreview(&handle), TVAPI_OK);
    ASSERT_EQ(StartCaptureToHDD(&handle, file().c_str(), 4000, 224000, 2, 0, 0), TVAPI_OK);
    std::this_thread::sleep_for(20s);
    ASSERT_EQ(StopCaptureToHDD(&handle, 0, 2), TVAPI_OK);
    load.clear();  // killed

    EXPECT_EQ(DecodeErrors(file()), "");
    const std::vector<Picture> pictures = Pictures(file());
    ASSERT_GT(pictures.size(), 300u);
    std::set<uint32_t> distinct;
    for (const Picture& p : pictures) distinct.insert(p.frame);
    const auto sum = encoderValue("SumFrame"), dropped = encoderValue("DroopedFrame");
    ASSERT_TRUE(sum && dropped);
    const size_t pushed = *sum - *dropped;
    EXPECT_GT(*dropped, 0u) << "the encoder skipped frames under the load (load " << encoderValue("AveCPUInfo").value_or(0)
                            << "% on average, at most " << encoderValue("MaxCPUInfo").value_or(0) << "%)";
    EXPECT_LE(distinct.size(), pushed);
    EXPECT_GE(distinct.size() + 3, pushed) << "every coded frame is in the file";
    const uint32_t delivered = pictures.back().frame - pictures.front().frame + 1;
    EXPECT_NEAR(static_cast<double>(*sum), delivered, 3) << "every frame the card gave is numbered";
}

TEST_F(LoadAndCycles, RecordStopCyclesAndChannelChangesGiveBackThreadsAndDescriptors) {
    ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), CAPTURE_MODE_720X480, 0), TVAPI_OK);
    ASSERT_EQ(StartPreview(&handle), TVAPI_OK);
    // Ten cycles first, so that what lives on per process (pools, the settings stores' handles of
    // the pool's threads) is made.
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(StartCaptureToHDD(&handle, file().c_str(), 4000, 224000, 2, 0, 0), TVAPI_OK);
        std::this_thread::sleep_for(50ms);
        ASSERT_EQ(StopCaptureToHDD(&handle, 0, 2), TVAPI_OK);
    }
    const int threads = testsupport::IdleThreadCount(), descriptors = OpenDescriptors();
    const std::string atStart = DescriptorList();
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(StartCaptureToHDD(&handle, file().c_str(), 4000, 224000, 2, 0, 0), TVAPI_OK) << i;
        std::this_thread::sleep_for(50ms);
        ASSERT_EQ(StopCaptureToHDD(&handle, 0, 2), TVAPI_OK) << i;
    }
    EXPECT_LE(testsupport::SettledThreadCount(threads), threads) << "after the record/stop cycles";
    EXPECT_EQ(OpenDescriptors(), descriptors) << "after the record/stop cycles\n" << DescriptorList();
    constexpr int kChannels[] = {1, 3, 4, 6, 8, 10, 12, 16};
    for (int i = 0; i < 1000; ++i) {
        const int channel = kChannels[i % 8];
        ASSERT_EQ(SetChannel_C(&handle, channel, channel), TVAPI_OK) << i;
    }
    const int64_t before = frames();
    EXPECT_TRUE(testsupport::pollFor([&] { return frames() > before + 3; }, 5s)) << "the preview runs on";
    EXPECT_LE(testsupport::SettledThreadCount(threads), threads) << "after the channel changes";
    EXPECT_EQ(OpenDescriptors(), descriptors) << "after the channel changes\n" << DescriptorList() << "at the start\n"
                                               << atStart;
}

}  // namespace
}  // namespace faultstest
