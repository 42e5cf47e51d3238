// Every setting with a missing, an invalid and a valid stored value, read at a stream start and
// through its getter: what is returned, what the filter keeps in memory and what the store holds
// afterwards. The two paths repair differently on purpose.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CStreamEncoderFilter.h"
#include "EncoderStore.h"

using namespace ferrolite;
using ferrolite::testing::EncoderStore;

namespace {

using Stored = std::optional<uint32_t>;
// As `stored` it means the value is not put before the case runs. As `after` it means the store
// must still lack the value, as for "AudioChannelCount" after a stream start.
constexpr Stored kMissing = std::nullopt;

// Start goes through ReadSettings, which repairs all the settings it reads in one call. Getter
// goes through the single getter named in the access table. The path is part of each row because
// one stored value can be repaired two ways: a stored DCT of 7 becomes 0 at a start and 1 through
// GetDCT.
enum class Path { Start, Getter };

// One row of the table. The three results are kept apart because they can all differ from the
// stored value and from each other. A "FrameRate" of 20 read by its getter returns index 1 while
// memory and store hold 20. An "AudioBitRate" of 50000 at a start is used as 224000 while the
// store keeps 50000.
struct Case {
    const char* name;
    Stored stored;  // before the case
    Path path;
    uint32_t returned;      // the getter's out value (an index for the frame rates); at start the run's copy
    uint32_t memory;        // the filter's value afterwards
    Stored after;           // the store afterwards
    // Zero leaves the baseline's two channels in place. The count decides which audio rates are
    // valid: 32000 is kept with one channel and replaced by 224000 with two. Rows about the
    // channel count itself use `stored` instead.
    uint32_t channels = 0;  // "AudioChannelCount" stored first when not 0
};

// Joins a stored name to its field and its getter. The field is a pointer to member so that one
// entry can check both the copy returned by ReadSettings and the filter's own values from
// Settings().
struct Access {
    uint32_t EncoderSettingValues::*field;
    std::function<uint32_t(CStreamEncoderFilter&)> get;  // null: the setting has no getter
};

// The getter is a template argument, so each instantiation is a plain function with the signature
// that Access::get takes. It suits getters with a single out value; GetAudioRate has two and needs
// the wrappers below.
template <HRESULT (IStreamEncoderConfig::*Get)(uint32_t*)>
uint32_t through(CStreamEncoderFilter& filter) {
    // No row expects this value, so a getter that returns S_OK without writing its out value fails
    // the comparison.
    uint32_t value = 0xDEADBEEF;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one.
    EXPECT_EQ((filter.*Get)(&value), S_OK);
    return value;
}

uint32_t audioRate(CStreamEncoderFilter& filter) {
    uint32_t rate = 0, channels = 0;
    EXPECT_EQ(filter.GetAudioRate(&rate, &channels), S_OK);
    return rate;
}

// The same call as in audioRate, so a channel count row also runs the check of the audio bit rate.
// With one channel the baseline's 224000 is not a mono rate, but its replacement is 224000 again,
// so the dump of the store does not change.
uint32_t audioChannels(CStreamEncoderFilter& filter) {
    uint32_t rate = 0, channels = 0;
    EXPECT_EQ(filter.GetAudioRate(&rate, &channels), S_OK);
    return channels;
}

// The table is built at the first call and lives until the program ends, so references to its
// entries stay valid. A new setting needs an entry here before a row can name it. A null getter
// marks a setting that can be tested at a start but not through a getter.
const std::map<std::string, Access>& accessByName() {
    using V = EncoderSettingValues;
    using C = IStreamEncoderConfig;
    static const std::map<std::string, Access> table{
        {"VideoBitRate", {&V::videoBitRate, through<&C::GetDataRate>}},
        {"AudioBitRate", {&V::audioBitRate, audioRate}},
        {"AudioChannelCount", {&V::audioChannelCount, audioChannels}},
        {"DCT", {&V::dct, through<&C::GetDCT>}},
        {"VideoTimeStampFlg", {&V::videoTimeStamp, through<&C::GetVideoTimeStampFlg>}},
        {"AudioSyncFlg", {&V::audioSync, through<&C::GetAudioSyncFlg>}},
        {"AudioSyncOverFrame", {&V::audioSyncOverFrame, nullptr}},
        {"MpegTypeFlg", {&V::mpegType, through<&C::GetMpegType>}},
        {"MpegQuality", {&V::mpegQuality, through<&C::GetMpegQuality>}},
        {"FrameRate", {&V::frameRate, through<&C::GetFrameRate>}},
        {"FrameMaxRate", {&V::frameMaxRate, through<&C::GetFrameMaxRate>}},
        {"FrameMinRate", {&V::frameMinRate, through<&C::GetFrameMinRate>}},
        {"CPUCheckWatchTime", {&V::cpuCheckWatchTime, nullptr}},
        {"CPUCheckTime", {&V::cpuCheckTime, nullptr}},
        {"CPUMaxUsage", {&V::cpuMaxUsage, nullptr}},
        {"CPUMinUsage", {&V::cpuMinUsage, nullptr}},
    };
    return table;
}

constexpr Path S = Path::Start;
constexpr Path G = Path::Getter;

// clang-format off
const Case kCases[] = {
    // name                 stored     path returned memory   after
    {"VideoBitRate",        kMissing,   S, 4000,   4000,   4000},
    {"VideoBitRate",        0,          S, 4000,   4000,   4000},
    {"VideoBitRate",        0x80000000, S, 4000,   4000,   4000},  // negative as a signed value
    {"VideoBitRate",        6000,       S, 6000,   6000,   6000},
    {"VideoBitRate",        kMissing,   G, 4000,   4000,   4000},
    {"VideoBitRate",        0,          G, 4000,   4000,   4000},
    {"VideoBitRate",        0x80000000, G, 0x80000000, 0x80000000, 0x80000000},
    {"VideoBitRate",        6000,       G, 6000,   6000,   6000},

    {"AudioBitRate",        kMissing,   S, 224000, 224000, 224000},
    {"AudioBitRate",        50000,      S, 224000, 224000, 50000},   // replaced in memory only
    {"AudioBitRate",        32000,      S, 224000, 224000, 32000},   // a mono rate with two channels
    {"AudioBitRate",        32000,      S, 32000,  32000,  32000, 1},
    {"AudioBitRate",        384000,     S, 384000, 384000, 384000},
    {"AudioBitRate",        kMissing,   G, 224000, 224000, 224000},
    {"AudioBitRate",        50000,      G, 224000, 224000, 224000},
    {"AudioBitRate",        32000,      G, 224000, 224000, 224000},
    {"AudioBitRate",        32000,      G, 32000,  32000,  32000, 1},
    {"AudioBitRate",        224000,     G, 224000, 224000, 224000, 1},  // rewritten, still not a mono rate
    {"AudioBitRate",        384000,     G, 384000, 384000, 384000},

    {"AudioChannelCount",   kMissing,   S, 2,      2,      kMissing},  // not read at start
    {"AudioChannelCount",   kMissing,   G, 2,      2,      2},
    {"AudioChannelCount",   0,          G, 0,      0,      0},
    {"AudioChannelCount",   1,          G, 1,      1,      1},

    {"DCT",                 kMissing,   S, 0,      0,      0},
    {"DCT",                 7,          S, 0,      0,      0},
    {"DCT",                 1,          S, 1,      1,      1},
    {"DCT",                 kMissing,   G, 1,      1,      1},
    {"DCT",                 7,          G, 1,      1,      1},
    {"DCT",                 0,          G, 0,      0,      0},

    {"VideoTimeStampFlg",   kMissing,   S, 0,      0,      0},
    {"VideoTimeStampFlg",   5,          S, 5,      5,      5},  // kept: only a missing value is replaced
    {"VideoTimeStampFlg",   1,          S, 1,      1,      1},
    {"VideoTimeStampFlg",   kMissing,   G, 1,      1,      1},
    {"VideoTimeStampFlg",   5,          G, 1,      1,      1},
    {"VideoTimeStampFlg",   0,          G, 0,      0,      0},

    {"AudioSyncFlg",        kMissing,   S, 1,      1,      1},
    {"AudioSyncFlg",        7,          S, 7,      7,      7},
    {"AudioSyncFlg",        0,          S, 0,      0,      0},
    {"AudioSyncFlg",        kMissing,   G, 1,      1,      1},
    {"AudioSyncFlg",        7,          G, 7,      7,      7},
    {"AudioSyncFlg",        0,          G, 0,      0,      0},

    {"AudioSyncOverFrame",  kMissing,   S, 1,      1,      1},
    {"AudioSyncOverFrame",  0,          S, 0,      0,      0},
    {"AudioSyncOverFrame",  4,          S, 4,      4,      4},

    {"MpegTypeFlg",         kMissing,   S, 2,      2,      2},
    {"MpegTypeFlg",         3,          S, 2,      2,      2},
    {"MpegTypeFlg",         1,          S, 1,      1,      1},
    {"MpegTypeFlg",         kMissing,   G, 2,      2,      2},
    {"MpegTypeFlg",         0,          G, 2,      2,      2},
    {"MpegTypeFlg",         1,          G, 1,      1,      1},

    {"MpegQuality",         kMissing,   S, 0,      0,      0},
    {"MpegQuality",         1,          S, 0,      0,      0},
    {"MpegQuality",         2,          S, 2,      2,      2},
    {"MpegQuality",         kMissing,   G, 0,      0,      0},
    {"MpegQuality",         1,          G, 0,      0,      0},
    {"MpegQuality",         2,          G, 2,      2,      2},

    {"FrameRate",           kMissing,   S, 30,     30,     30},
    {"FrameRate",           45,         S, 30,     30,     30},
    {"FrameRate",           0,          S, 1,      1,      1},
    {"FrameRate",           20,         S, 20,     20,     20},
    {"FrameRate",           kMissing,   G, 0,      30,     30},
    {"FrameRate",           45,         G, 0,      30,     30},
    {"FrameRate",           0,          G, 9,      1,      1},
    {"FrameRate",           20,         G, 1,      20,     20},
    {"FrameRate",           8,          G, 3,      8,      8},

    {"FrameMaxRate",        kMissing,   S, 30,     30,     30},
    {"FrameMaxRate",        31,         S, 30,     30,     30},
    {"FrameMaxRate",        20,         S, 20,     20,     20},
    {"FrameMaxRate",        kMissing,   G, 0,      30,     30},
    {"FrameMaxRate",        31,         G, 0,      30,     30},
    {"FrameMaxRate",        20,         G, 1,      20,     20},
    {"FrameMaxRate",        0,          G, 9,      0,      0},  // kept; reads as the lowest index

    {"FrameMinRate",        kMissing,   S, 3,      3,      3},
    {"FrameMinRate",        0,          S, 1,      1,      1},
    {"FrameMinRate",        10,         S, 10,     10,     10},
    {"FrameMinRate",        kMissing,   G, 7,      3,      3},
    {"FrameMinRate",        0,          G, 9,      1,      1},
    {"FrameMinRate",        50,         G, 0,      50,     50},  // no upper bound
    {"FrameMinRate",        12,         G, 2,      12,     12},

    {"CPUCheckWatchTime",   kMissing,   S, 25,     25,     25},
    {"CPUCheckWatchTime",   40,         S, 40,     40,     40},
    {"CPUCheckTime",        kMissing,   S, 250,    250,    250},
    {"CPUCheckTime",        500,        S, 500,    500,    500},
    {"CPUMaxUsage",         kMissing,   S, 99,     99,     99},
    {"CPUMaxUsage",         100,        S, 99,     99,     99},
    {"CPUMaxUsage",         90,         S, 90,     90,     90},
    {"CPUMinUsage",         kMissing,   S, 80,     80,     80},
    {"CPUMinUsage",         0,          S, 1,      1,      1},
    {"CPUMinUsage",         50,         S, 50,     50,     50},
};
// clang-format on

// Valid values of everything a start or a getter reads, stored before each case but the case's
// own value: whatever the case writes beyond its own value shows in the dump.
const std::vector<std::pair<std::string, uint32_t>> kBaseline{
    {"AudioChannelCount", 2}, {"VideoTimeStampFlg", 0},  {"AudioSyncOverFrame", 1}, {"AudioSyncFlg", 1},
    {"MpegTypeFlg", 2},       {"MpegQuality", 0},        {"FrameRate", 30},         {"FrameMaxRate", 30},
    {"FrameMinRate", 3},      {"CPUCheckWatchTime", 25}, {"CPUCheckTime", 250},     {"CPUMaxUsage", 99},
    {"CPUMinUsage", 80},      {"VideoBitRate", 4000},    {"AudioBitRate", 224000},  {"DCT", 0},
};

// Formats a value as ValueLines does, with the number in decimal: 4000 for "VideoBitRate" gives
// "VideoBitRate"=dword:4000. Whole lines are compared, so both forms have to match exactly.
std::string line(const std::string& name, uint32_t value) {
    return "\"" + name + "\"=dword:" + std::to_string(value);
}

// Names the row in a failure message. The name and stored value are not enough: "AudioBitRate"
// with 32000 stands in four rows that differ in path and channel count.
std::string describe(const Case& c) {
    return std::string(c.name) + " stored " + (c.stored ? std::to_string(*c.stored) : "missing") +
           (c.path == Path::Start ? " at start" : " through the getter") +
           (c.channels ? ", " + std::to_string(c.channels) + " channel(s)" : "");
}

}  // namespace

// Runs each row on a store and a filter of its own, so no repair carries over to the next row. For
// DCT stored as 7 at a start, the run's copy, the memory and the store must all show 0, and the
// other lines of the store must be as they were put.
TEST(StreamEncoderSettings, EverySettingRepairedByItsPath) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(describe(c));
        // at() throws for a name without an entry, so a misspelt row cannot pass unnoticed.
        const Access& access = accessByName().at(c.name);
        // Calling an empty std::function throws, so a getter row for a setting without a getter
        // stops here with a message. The assertion leaves the whole test, and later rows do not
        // run.
        ASSERT_TRUE(c.path == Path::Start || access.get) << "no getter";
        EncoderStore store;
        // Kept in the order of insertion, since the dump of the store is compared line by line in
        // order.
        std::vector<std::pair<std::string, uint32_t>> before;
        for (const auto& [name, value] : kBaseline) {
            // The case's own baseline value is left out, or a row with a missing value would find
            // a valid one.
            if (name == c.name) continue;
            // The && binds tighter than the ?:, so the row's count replaces the value for
            // "AudioChannelCount" alone, and then just when it is not 0.
            before.emplace_back(name, name == "AudioChannelCount" && c.channels ? c.channels : value);
        }
        // The case's value goes in last. Whether it is repaired in place or written for the first
        // time, its line then ends the dump, so one expected order serves both.
        if (c.stored) before.emplace_back(c.name, *c.stored);
        // The store is filled before the filter is made, because a new filter takes its frame
        // rates from the store at creation.
        store.PutAll(before);
        CStreamEncoderFilter filter;

        if (c.path == Path::Start) {
            // A start reads the other settings too. Their baseline values are valid, so a repair
            // seen here belongs to the case.
            const EncoderSettingValues run = filter.ReadSettings();
            EXPECT_EQ(run.*access.field, c.returned);
        } else {
            EXPECT_EQ(access.get(filter), c.returned);
        }
        // Memory is checked apart from the returned value, since the frame rate getters return an
        // index: a "FrameMinRate" of 50 returns 0 but stays 50 in memory.
        EXPECT_EQ(filter.Settings().*access.field, c.memory);
        EXPECT_EQ(store.Held(c.name), c.after);
        // Nothing else was written.
        std::vector<std::string> expected;
        // Built from `before` and not from kBaseline, so that it carries the row's own channel
        // count.
        for (const auto& [name, value] : before)
            if (name != c.name) expected.push_back(line(name, value));
        // A row that expects the value to stay missing adds no line, so a value written by mistake
        // shows up as an extra one.
        if (c.after) expected.push_back(line(c.name, *c.after));
        EXPECT_EQ(store.ValueLines(), expected);
    }
}

// Every value of the key is a REG_DWORD: one of another type counts as missing and is replaced.
TEST(StreamEncoderSettings, AValueOfAnotherTypeIsReplacedByItsDefault) {
    EncoderStore store;
    // One byte of text, without the terminating null. The getter's default is 1, so a result of 1
    // shows that the text "0" was not taken as the number 0.
    store.PutRaw("DCT", platform::REG_SZ, "0", 1);
    // Eight bytes, so this value differs from a DWORD in size as well as in type.
    const uint64_t wide = 0;
    store.PutRaw("MpegQuality", platform::REG_BINARY, &wide, sizeof wide);
    CStreamEncoderFilter filter;
    // Neither default is 9, so an out value left unwritten fails the checks below.
    uint32_t dct = 9, quality = 9;
    EXPECT_EQ(filter.GetDCT(&dct), S_OK);
    EXPECT_EQ(filter.GetMpegQuality(&quality), S_OK);
    EXPECT_EQ(dct, 1u);
    EXPECT_EQ(quality, 0u);
    EXPECT_EQ(store.Held("DCT"), 1u);
    EXPECT_EQ(store.Held("MpegQuality"), 0u);
}

// On an empty store a stream start writes its defaults, in its own order, and nothing else.
TEST(StreamEncoderSettings, AStartOnAnEmptyStoreWritesItsDefaultsInItsOrder) {
    EncoderStore store;
    CStreamEncoderFilter filter;
    const EncoderSettingValues run = filter.ReadSettings();
    // "AudioChannelCount" is absent because a start does not read it; the run takes the count of 2
    // from memory. The FDCT and double line flags have no line either, as they are never stored.
    EXPECT_EQ(store.ValueLines(), (std::vector<std::string>{
                                      "\"VideoTimeStampFlg\"=dword:0",
                                      "\"AudioSyncOverFrame\"=dword:1",
                                      "\"AudioSyncFlg\"=dword:1",
                                      "\"MpegTypeFlg\"=dword:2",
                                      "\"MpegQuality\"=dword:0",
                                      "\"FrameRate\"=dword:30",
                                      "\"FrameMaxRate\"=dword:30",
                                      "\"FrameMinRate\"=dword:3",
                                      "\"CPUCheckWatchTime\"=dword:25",
                                      "\"CPUCheckTime\"=dword:250",
                                      "\"CPUMaxUsage\"=dword:99",
                                      "\"CPUMinUsage\"=dword:80",
                                      "\"VideoBitRate\"=dword:4000",
                                      "\"AudioBitRate\"=dword:224000",
                                      "\"DCT\"=dword:0",
                                  }));
    // The returned copy and the filter's memory must agree in full, so a repair made in one of
    // them alone would fail here.
    EXPECT_EQ(run, filter.Settings());
    EXPECT_EQ(run.fdct, 0u);
    EXPECT_EQ(run.doubleLine, 0u);
    EXPECT_EQ(run.audioChannelCount, 2u);
}

// The start rate is used as stored, even outside the stored minimum and maximum.
TEST(StreamEncoderSettings, AStartDoesNotLimitTheStartRate) {
    EncoderStore store;
    store.Put("FrameRate", 30);
    store.Put("FrameMaxRate", 10);
    store.Put("FrameMinRate", 5);
    CStreamEncoderFilter filter;
    const EncoderSettingValues run = filter.ReadSettings();
    // SetFrameRate would limit 30 to the maximum of 10 here. A start checks the rate against its
    // fixed range and not against the other two rates.
    EXPECT_EQ(run.frameRate, 30u);
    EXPECT_EQ(run.frameMaxRate, 10u);
    EXPECT_EQ(run.frameMinRate, 5u);
    EXPECT_EQ(store.Held("FrameRate"), 30u);
}

// The in-memory flags that are never stored reach the run's copy, and the store never sees them.
TEST(StreamEncoderSettings, FdctAndDoubleLineLiveInMemoryOnly) {
    EncoderStore store;
    CStreamEncoderFilter filter;
    uint32_t fdct = 9;
    EXPECT_EQ(filter.GetMpegFDCTMode(&fdct), S_OK);
    EXPECT_EQ(fdct, 0u);
    EXPECT_EQ(filter.SetMpegFDCTMode(1), S_OK);
    EXPECT_EQ(filter.SetMpegDoubleLine(1), S_OK);
    EXPECT_EQ(filter.GetMpegFDCTMode(&fdct), S_OK);
    EXPECT_EQ(fdct, 1u);
    // ReadSettings refreshes the stored settings from the store but must leave these two flags as
    // the host set them.
    const EncoderSettingValues run = filter.ReadSettings();
    EXPECT_EQ(run.fdct, 1u);
    EXPECT_EQ(run.doubleLine, 1u);
    // Searched after the start, when the store holds the start's defaults and so has lines to look
    // through.
    for (const std::string& line : store.ValueLines()) {
        EXPECT_EQ(line.find("FDCT"), std::string::npos) << line;
        EXPECT_EQ(line.find("Double"), std::string::npos) << line;
    }
}

// Setters store what they are given, unchecked, and the next start uses it.
TEST(StreamEncoderSettings, SettersStoreUncheckedAndTheNextStartUsesIt) {
    EncoderStore store;
    CStreamEncoderFilter filter;
    // The values given here differ from the defaults of a start, for example 50 against 4000 and
    // audio sync 0 against 1. The checks on the run therefore show that the start used what was
    // stored and did not fall back to its defaults.
    EXPECT_EQ(filter.SetDataRate(50), S_OK);
    EXPECT_EQ(filter.SetAudioRate(1000), S_OK);
    EXPECT_EQ(filter.SetDCT(1), S_OK);
    EXPECT_EQ(filter.SetVideoTimeStampFlg(1), S_OK);
    EXPECT_EQ(filter.SetAudioSyncFlg(0), S_OK);
    EXPECT_EQ(filter.SetMpegType(1), S_OK);
    EXPECT_EQ(filter.SetMpegQuality(2), S_OK);
    // One line for each setter, in the order of the calls. Whole-list equality also shows that no
    // setter wrote a value besides its own.
    EXPECT_EQ(store.ValueLines(), (std::vector<std::string>{
                                      "\"VideoBitRate\"=dword:50",
                                      "\"AudioBitRate\"=dword:1000",
                                      "\"DCT\"=dword:1",
                                      "\"VideoTimeStampFlg\"=dword:1",
                                      "\"AudioSyncFlg\"=dword:0",
                                      "\"MpegTypeFlg\"=dword:1",
                                      "\"MpegQuality\"=dword:2",
                                  }));
    const EncoderSettingValues run = filter.ReadSettings();
    EXPECT_EQ(run.videoBitRate, 50u);
    EXPECT_EQ(run.audioBitRate, 224000u);  // not a rate of the table: not used, still stored
    EXPECT_EQ(store.Held("AudioBitRate"), 1000u);
    EXPECT_EQ(run.dct, 1u);
    EXPECT_EQ(run.videoTimeStamp, 1u);
    EXPECT_EQ(run.audioSync, 0u);
    EXPECT_EQ(run.mpegType, 1u);
    EXPECT_EQ(run.mpegQuality, 2u);
}
