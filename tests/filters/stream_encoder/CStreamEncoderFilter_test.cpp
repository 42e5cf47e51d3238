// The filter's interfaces: identity, pages, the property bag, null out pointers, statistics, the
// server's class ids, and what happens when the store cannot be written.
#include "CStreamEncoderFilter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "CEncoderPropertyPage.h"
#include "EncoderStore.h"
#include "StreamEncoderServer.h"
#include "support/Waits.h"

using namespace ferrolite;
using ferrolite::testing::EncoderStore;
using ferrolite::testing::ReportRecorder;

namespace {

// A bag whose Read fails and counts its calls, so a test can tell that Load asked it for nothing.
// Write keeps the last value per name: a second Save replaces the first one's entry instead of
// adding another.
struct RecordingBag final : IPropertyBag {
    HRESULT Read(const char*, VARIANT*) override {
        ++reads;
        return E_FAIL;
    }
    HRESULT Write(const char* name, const VARIANT* value) override {
        // A plain struct copy is enough for the VT_I4 values saved here, which own no memory.
        written[name] = *value;
        return S_OK;
    }
    std::map<std::string, VARIANT> written;
    int reads = 0;
};

}  // namespace

TEST(CStreamEncoderFilter, AnswersItsInterfacesWithOneIdentity) {
    CStreamEncoderFilter filter;
    void* config = nullptr;
    void* unknown = nullptr;
    void* pages = nullptr;
    void* bag = nullptr;
    void* persist = nullptr;
    EXPECT_EQ(filter.QueryInterface(IID_IStreamEncoderConfig, &config), S_OK);
    EXPECT_EQ(filter.QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(filter.QueryInterface(IID_ISpecifyPropertyPages, &pages), S_OK);
    EXPECT_EQ(filter.QueryInterface(IID_IPersistPropertyBag, &bag), S_OK);
    EXPECT_EQ(filter.QueryInterface(IID_IPersist, &persist), S_OK);
    EXPECT_EQ(config, static_cast<IStreamEncoderConfig*>(&filter));
    // COM compares objects by their IUnknown pointer, so this request must give one fixed address;
    // the filter answers it with its IStreamEncoderConfig base.
    EXPECT_EQ(unknown, config);
    EXPECT_EQ(pages, static_cast<ISpecifyPropertyPages*>(&filter));
    EXPECT_EQ(bag, static_cast<IPersistPropertyBag*>(&filter));
    // The inner cast names the path: the IPersist expected is the one inside IPersistPropertyBag,
    // with that base's address.
    EXPECT_EQ(persist, static_cast<IPersist*>(static_cast<IPersistPropertyBag*>(&filter)));

    // Starts non-null, so the null check below proves that the refused call cleared the pointer.
    // The id asked for is a class id, which is no interface.
    void* other = &filter;
    EXPECT_EQ(filter.QueryInterface(CLSID_StreamEncoder, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(filter.QueryInterface(IID_IStreamEncoderConfig, nullptr), E_POINTER);
}

TEST(CStreamEncoderFilter, GetPagesNamesTheEncoderPage) {
    CStreamEncoderFilter filter;
    // Two wrong entries are put in first: a size of 1 afterwards shows that GetPages replaces the
    // contents and does not append.
    std::vector<CLSID> pages{CLSID_StreamEncoder, CLSID_StreamEncoder};
    EXPECT_EQ(filter.GetPages(&pages), S_OK);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], CLSID_StreamEncoderPropertyPage);
    EXPECT_EQ(filter.GetPages(nullptr), E_POINTER);
}

// Save writes the constructor's 4000 even when the store holds another rate that was never read.
TEST(CStreamEncoderFilter, SaveWritesTheBitRateInMemory) {
    EncoderStore store;
    store.Put("VideoBitRate", 6000);
    CStreamEncoderFilter filter;
    CLSID clsid{};
    EXPECT_EQ(filter.GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_StreamEncoder);
    EXPECT_EQ(filter.GetClassID(nullptr), E_POINTER);

    RecordingBag bag;
    EXPECT_EQ(filter.InitNew(), S_OK);
    EXPECT_EQ(filter.Load(&bag), S_OK);
    // InitNew and Load both succeed without consulting the bag, so a saved BitRate is not taken
    // back in through Load.
    EXPECT_EQ(bag.reads, 0);
    EXPECT_EQ(filter.Save(&bag, true, true), S_OK);
    ASSERT_EQ(bag.written.size(), 1u);
    EXPECT_EQ(bag.written.at("BitRate").vt, VT_I4);
    EXPECT_EQ(bag.written.at("BitRate").lVal, 4000);

    uint32_t kbps = 0;
    // The getter is what brings the store's 6000 into memory; the Save after it writes 6000 where
    // the one before wrote 4000. Both flags are false this time, and the value is written all the
    // same.
    EXPECT_EQ(filter.GetDataRate(&kbps), S_OK);
    EXPECT_EQ(filter.Save(&bag, false, false), S_OK);
    EXPECT_EQ(bag.written.at("BitRate").lVal, 6000);
    // A setter changes the value in memory itself, so Save sees 5000 with no getter call in
    // between.
    EXPECT_EQ(filter.SetDataRate(5000), S_OK);
    EXPECT_EQ(filter.Save(&bag, false, false), S_OK);
    EXPECT_EQ(bag.written.at("BitRate").lVal, 5000);
    EXPECT_EQ(filter.Save(nullptr, false, false), E_POINTER);
}

// Every getter refuses a null out pointer before it touches the store; GetAudioRate checks both.
TEST(CStreamEncoderFilter, NullOutPointersGiveEPointerAndChangeNothing) {
    EncoderStore store;
    CStreamEncoderFilter filter;
    using Getter = HRESULT (IStreamEncoderConfig::*)(uint32_t*);
    const Getter getters[] = {
        &IStreamEncoderConfig::GetDataRate,     &IStreamEncoderConfig::GetDCT,
        &IStreamEncoderConfig::GetMpegFDCTMode, &IStreamEncoderConfig::GetVideoTimeStampFlg,
        &IStreamEncoderConfig::GetAudioSyncFlg, &IStreamEncoderConfig::GetMpegType,
        &IStreamEncoderConfig::GetMpegQuality,  &IStreamEncoderConfig::GetFrameMaxRate,
        &IStreamEncoderConfig::GetFrameMinRate, &IStreamEncoderConfig::GetFrameRate};
    IStreamEncoderConfig& config = filter;
    for (Getter get : getters)
        EXPECT_EQ((config.*get)(nullptr), E_POINTER);
    // The 7s are markers: when one pointer is null, the valid one must not be written either, so a
    // caller never gets half an answer.
    uint32_t rate = 7, channels = 7;
    EXPECT_EQ(filter.GetAudioRate(nullptr, &channels), E_POINTER);
    EXPECT_EQ(filter.GetAudioRate(&rate, nullptr), E_POINTER);
    EXPECT_EQ(filter.GetAudioRate(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(rate, 7u);
    EXPECT_EQ(channels, 7u);
    // A getter writes its value to the store when none is held there, as GetDataRate does in the
    // last test. An empty store therefore shows that the null check came first.
    EXPECT_TRUE(store.ValueLines().empty());
    EXPECT_EQ(filter.Settings(), EncoderSettingValues{});
}

TEST(CStreamEncoderFilter, ANewFilterHoldsTheCreationValues) {
    EncoderStore store;
    CStreamEncoderFilter filter;
    const EncoderSettingValues v = filter.Settings();
    EXPECT_EQ(v.videoBitRate, 4000u);
    EXPECT_EQ(v.fdct, 0u);
    EXPECT_EQ(v.doubleLine, 0u);
    EXPECT_TRUE(store.ValueLines().empty());  // creating reads, never writes
}

TEST(CStreamEncoderFilter, WriteStatisticsWritesTheNineValuesInOrderAsLow32Bits) {
    EncoderStore store;
    CStreamEncoderFilter filter;
    EncoderRunStatistics run;
    run.frameNumber = 0x100000000LL + 900;  // beyond 32 bits: the low part is stored
    // DroopedFrame is frameNumber less pushedFrames, cut to 32 bits: 0x100000000 + 900 - 600
    // leaves 300.
    run.pushedFrames = 600;
    run.firstVideoTime = 10'000'000;
    run.previousVideoTime = 10'000'000 + 30 * 10'000'000LL + 5'000'000;  // 30.5 s: 30 whole seconds
    run.frameRateMax = 30;
    run.frameRateMin = 10;
    run.cpuMax = 95;
    run.cpuMin = 40;
    // Averages are whole-number divisions: 700 / 9 gives 77 for AveCPUInfo, and 600 pushed frames
    // over 30 whole seconds give 20 for AverageFrameRateInfo.
    run.cpuSum = 700;
    run.cpuCount = 9;
    filter.WriteStatistics(run);
    EXPECT_EQ(store.ValueLines(), (std::vector<std::string>{
                                      "\"SumFrame\"=dword:900",
                                      "\"DroopedFrame\"=dword:300",
                                      "\"SumTime\"=dword:30",
                                      "\"MaxFrameRateInfo\"=dword:30",
                                      "\"MiniFrameRateInfo\"=dword:10",
                                      "\"AverageFrameRateInfo\"=dword:20",
                                      "\"MaxCPUInfo\"=dword:95",
                                      "\"MinCPUInfo\"=dword:40",
                                      "\"AveCPUInfo\"=dword:77",
                                  }));

    // A run too short for a whole second, and one without load samples.
    EncoderRunStatistics shortRun;
    shortRun.frameNumber = 5;
    shortRun.pushedFrames = 5;
    // One 100 ns unit short of a second, so SumTime is 0. The average rate would divide by that
    // and must come out as 0 instead.
    shortRun.previousVideoTime = 9'999'999;
    filter.WriteStatistics(shortRun);
    EXPECT_EQ(store.Held("SumTime"), 0u);
    EXPECT_EQ(store.Held("AverageFrameRateInfo"), 0u);
    EXPECT_EQ(store.Held("AveCPUInfo"), 0u);
    // With no load samples the minimum keeps its starting value of 100, while the average is
    // stored as 0.
    EXPECT_EQ(store.Held("MinCPUInfo"), 100u);
    EXPECT_EQ(store.Held("DroopedFrame"), 0u);
}

TEST(StreamEncoderServer, MakesTheFilterAndThePageByClassId) {
    ASSERT_EQ(kServerTemplates.size(), 2u);
    EXPECT_STREQ(kServerTemplates[0].name, "Vantrelle MPEG-2 Stream Encoder");
    EXPECT_STREQ(kServerTemplates[1].name, "Configuration");

    EncoderStore store;
    auto filter = CreateInstance(CLSID_StreamEncoder);
    ASSERT_TRUE(filter);
    void* config = nullptr;
    // The void pointer holds an IStreamEncoderConfig address, so it may be cast back to that type
    // only. SetDCT then reaches the store, which shows that the instance made by class id is a
    // working filter.
    ASSERT_EQ(filter->QueryInterface(IID_IStreamEncoderConfig, &config), S_OK);
    EXPECT_EQ(static_cast<IStreamEncoderConfig*>(config)->SetDCT(1), S_OK);
    EXPECT_EQ(store.Held("DCT"), 1u);

    auto page = CreateInstance(CLSID_StreamEncoderPropertyPage);
    ASSERT_TRUE(page);
    EXPECT_NE(dynamic_cast<CEncoderPropertyPage*>(page.get()), nullptr);
    // An id that names no class of the server gives a null pointer.
    EXPECT_EQ(CreateInstance(IID_IStreamEncoderConfig), nullptr);
}

namespace {

// Holds the user store's write lock on a thread of its own until released, as another process
// in the middle of a long write would.
class StoreLocker {
  public:
    // Returns once the lock is held, so a write made after construction is sure to meet it. The
    // lock lasts as long as the transaction's callback, which waits on the other thread for
    // released_.
    StoreLocker() {
        thread_ = std::thread([this] {
            platform::RegRunInTransaction(platform::HKEY_CURRENT_USER, [this] {
                state_.change([this] { held_ = true; });
                state_.waitFor([this] { return released_; });
                return platform::ERROR_SUCCESS;
            });
        });
        // ADD_FAILURE, because GoogleTest's fatal assertions return from the function and cannot
        // be used in a constructor.
        if (!state_.waitFor([this] { return held_; }))
            ADD_FAILURE() << "the store's write lock was never taken";
    }
    ~StoreLocker() { Release(); }
    // Joining means the transaction is over when this returns, so the store can be written again.
    // May be called twice, by the test and then by the destructor: the joinable check skips the
    // second join.
    void Release() {
        state_.change([this] { released_ = true; });
        if (thread_.joinable()) thread_.join();
    }

  private:
    // Both flags are changed and tested through this object, since the test's thread and the
    // locking thread share them.
    testsupport::Waitable state_;
    bool held_ = false, released_ = false;
    std::thread thread_;
};

// Shortens the registry's busy wait for one scope and puts the former value back. Without it, each
// try against a held lock would last the usual wait, and the test's time limit might not hold.
class ShortBusyWait {
  public:
    ShortBusyWait() : saved_(platform::setRegistryBusyTimeout(20)) {}
    ~ShortBusyWait() { platform::setRegistryBusyTimeout(saved_); }

  private:
    uint32_t saved_;
};

}  // namespace

// A write that keeps failing is tried a bounded number of times, then reported with key, value
// and error; the batch tries no further writes and the caller goes on.
TEST(EncoderSettingsKey, AFailingWriteIsTriedABoundedNumberOfTimesThenReported) {
    EncoderStore store;
    ShortBusyWait shortWait;
    ReportRecorder reports;
    const SettingsReport sink = reports.Sink();
    EncoderSettingsKey key(sink);
    // Taken after the key is built, so that only the writes meet the lock.
    StoreLocker locker;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(key.Write("DCT", 1));
    EXPECT_FALSE(key.Write("MpegQuality", 2));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    locker.Release();
    const auto texts = reports.Texts();
    // The second write gets its own report although it was not tried, with the error of the first.
    // The texts were copied before the third write below, which is not counted here.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0],
              "HKEY_CURRENT_USER\\Software\\Vantrelle\\MPEG-2 Stream Encoder: \"DCT\" = 1 was not written "
              "(error 170); the value in memory is used");
    EXPECT_NE(texts[1].find("\"MpegQuality\" = 2 was not written (error 170)"), std::string::npos);
    EXPECT_EQ(store.Held("DCT"), std::nullopt);
    // The lock is already released, so this refusal comes from the failure the key remembers, not
    // from the store.
    EXPECT_TRUE(key.Write("DCT", 1) == false);  // the batch stays failed
    EncoderSettingsKey next(sink);
    EXPECT_TRUE(next.Write("DCT", 1));  // a new batch tries again
    EXPECT_EQ(store.Held("DCT"), 1u);
}

// While the store cannot be written the filter keeps working from memory and says what it lost.
TEST(CStreamEncoderFilter, AnUnwritableStoreIsReportedAndTheValuesInMemoryAreUsed) {
    EncoderStore store;
    ShortBusyWait shortWait;
    ReportRecorder reports;
    CStreamEncoderFilter filter(reports.Sink());
    {
        StoreLocker locker;
        EXPECT_EQ(filter.SetDCT(1), S_OK);
        // The setter converts before it stores: 1 becomes 15, and both the value in memory and the
        // report carry the 15.
        EXPECT_EQ(filter.SetFrameMaxRate(1), S_OK);
        EXPECT_EQ(filter.Settings().dct, 1u);
        EXPECT_EQ(filter.Settings().frameMaxRate, 15u);
        uint32_t kbps = 0;
        // The store holds no VideoBitRate, so the getter answers with the 4000 in memory and tries
        // to write it. That failed write is the third report.
        EXPECT_EQ(filter.GetDataRate(&kbps), S_OK);
        EXPECT_EQ(kbps, 4000u);
        const EncoderSettingValues run = filter.ReadSettings();
        EXPECT_EQ(run.mpegType, 2u);
    }
    const auto texts = reports.Texts();
    // At least three, not exactly: ReadSettings also runs under the lock and may add reports of
    // its own. The first three are fixed by the order of the calls above.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_NE(texts[0].find("\"DCT\" = 1 was not written"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("\"FrameMaxRate\" = 15 was not written"), std::string::npos) << texts[1];
    EXPECT_NE(texts[2].find("\"VideoBitRate\" = 4000 was not written"), std::string::npos) << texts[2];
    // The lock is gone by now, and still nothing is there: values that could not be written are
    // not written later by themselves.
    EXPECT_TRUE(store.ValueLines().empty());
}
