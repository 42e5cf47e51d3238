/*
 * Keeps the encoder settings in memory and in the registry key together. A getter reads the stored
 * value, lets a Rule replace an unacceptable one, and leaves the result in values_; a setter
 * changes values_ first and then writes the store. ReadSettings does the same repair for a whole
 * stream start in one batch, with rules of its own for some names. Access to values_ after
 * construction goes through lock_, and an operation that needs the store opens its own
 * EncoderSettingsKey while it runs.
 */
#include "StreamEncoderSettings.h"

#include <optional>
#include <utility>

#include "AudioRateTable.h"
#include "FrameRateIndex.h"

namespace ferrolite {
namespace {

using Stored = std::optional<uint32_t>;

// A value and what replaces it when it is missing or not accepted (nothing: kept as stored).
struct Rule {
    const char* name;
    // Receives an empty optional for a missing value and must then return a replacement, since
    // repaired dereferences the stored value whenever the rule returns nothing.
    Stored (*replacement)(Stored stored);
};

constexpr uint32_t kMaxFrameRate = 30;

// The getters' rules; ReadSettings uses them too where it reads through a getter.
constexpr Rule kVideoBitRate{"VideoBitRate",
                             [](Stored s) { return !s || *s == 0 ? Stored(4000) : Stored(); }};
constexpr Rule kAudioChannelCount{"AudioChannelCount", [](Stored s) { return !s ? Stored(2) : Stored(); }};
// A missing DCT becomes 1 here but 0 under kStartDct. Whichever rule meets the gap first writes
// its default, and the other then finds an acceptable value and keeps it.
constexpr Rule kDct{"DCT", [](Stored s) { return !s || *s > 1 ? Stored(1) : Stored(); }};
constexpr Rule kVideoTimeStamp{"VideoTimeStampFlg",
                               [](Stored s) { return !s || *s > 1 ? Stored(1) : Stored(); }};
constexpr Rule kAudioSync{"AudioSyncFlg", [](Stored s) { return !s ? Stored(1) : Stored(); }};
constexpr Rule kMpegType{"MpegTypeFlg",
                         [](Stored s) { return !s || (*s != 1 && *s != 2) ? Stored(2) : Stored(); }};
constexpr Rule kMpegQuality{"MpegQuality",
                            [](Stored s) { return !s || (*s != 0 && *s != 2) ? Stored(0) : Stored(); }};
// Pulls the rate into 1..30: 45 becomes 30, 0 becomes 1, and 24 stays although it is not one of
// the indexed rates.
constexpr Rule kFrameRate{"FrameRate", [](Stored s) {
                              if (!s || *s > kMaxFrameRate) return Stored(kMaxFrameRate);
                              return *s == 0 ? Stored(1) : Stored();
                          }};
constexpr Rule kFrameMaxRate{
    "FrameMaxRate", [](Stored s) { return !s || *s > kMaxFrameRate ? Stored(kMaxFrameRate) : Stored(); }};
constexpr Rule kFrameMinRate{"FrameMinRate", [](Stored s) {
                                 if (!s) return Stored(3);
                                 return *s == 0 ? Stored(1) : Stored();
                             }};

// The stream start's own rules.
constexpr Rule kStartVideoTimeStamp{"VideoTimeStampFlg", [](Stored s) { return !s ? Stored(0) : Stored(); }};
constexpr Rule kStartAudioSyncOverFrame{"AudioSyncOverFrame",
                                        [](Stored s) { return !s ? Stored(1) : Stored(); }};
constexpr Rule kStartCpuCheckWatchTime{"CPUCheckWatchTime",
                                       [](Stored s) { return !s ? Stored(25) : Stored(); }};
constexpr Rule kStartCpuCheckTime{"CPUCheckTime", [](Stored s) { return !s ? Stored(250) : Stored(); }};
constexpr Rule kStartCpuMaxUsage{"CPUMaxUsage",
                                 [](Stored s) { return !s || *s > 99 ? Stored(99) : Stored(); }};
constexpr Rule kStartCpuMinUsage{"CPUMinUsage", [](Stored s) {
                                     if (!s) return Stored(80);
                                     return *s < 1 ? Stored(1) : Stored();
                                 }};
// Compares as signed, so a stored 0xFFFFFFFF counts as -1 and becomes 4000; the getter's rule
// replaces only a missing value or 0.
constexpr Rule kStartVideoBitRate{
    "VideoBitRate", [](Stored s) { return !s || static_cast<int32_t>(*s) <= 0 ? Stored(4000) : Stored(); }};
constexpr Rule kStartDct{"DCT", [](Stored s) { return !s || *s > 1 ? Stored(0) : Stored(); }};

constexpr const char* kAudioBitRate = "AudioBitRate";
constexpr uint32_t kDefaultAudioBitRate = 224000;

// The stored value, or its replacement written back.
uint32_t repaired(EncoderSettingsKey& key, const Rule& rule) {
    const Stored stored = key.Query(rule.name);
    if (const Stored replacement = rule.replacement(stored)) {
        // The result of the write is not needed: the caller gets the replacement even when the
        // store did not take it.
        key.Write(rule.name, *replacement);
        return *replacement;
    }
    return *stored;
}

// The same without writing anything.
uint32_t peeked(EncoderSettingsKey& key, const Rule& rule) {
    const Stored stored = key.Query(rule.name);
    // The inner 0 would serve only a rule that accepts a missing value, and none of the rules here
    // does.
    return rule.replacement(stored).value_or(stored.value_or(0));
}

}  // namespace

// Loads just the values that other methods use from memory before any getter has run: the frame
// rate setters limit against the rates in values_, and ReadSettings checks the audio rate against
// a channel count it does not query itself. The remaining settings keep their defaults until they
// are read or set.
StreamEncoderSettings::StreamEncoderSettings(SettingsReport report) : report_(std::move(report)) {
    EncoderSettingsKey key(report_);
    values_.frameRate = peeked(key, kFrameRate);
    values_.frameMaxRate = peeked(key, kFrameMaxRate);
    values_.frameMinRate = peeked(key, kFrameMinRate);
    values_.audioChannelCount = peeked(key, kAudioChannelCount);
}

// Stores the value unchecked and answers S_OK even when the write fails. An unacceptable value is
// caught at the next read: SetMpegType(3) stores 3, and GetMpegType then finds it, writes 2 and
// returns 2.
HRESULT StreamEncoderSettings::setStored(const char* name, uint32_t EncoderSettingValues::*field,
                                         uint32_t value) {
    std::lock_guard lock(lock_);
    values_.*field = value;
    EncoderSettingsKey key(report_);
    key.Write(name, value);
    return S_OK;
}

// Runs read with lock_ held and the key open, so the lambdas may change values_ without locking,
// and hands their result to the caller.
template <typename Read>
HRESULT StreamEncoderSettings::batch(uint32_t* out, Read read) {
    // Tested before the lock and the key, so a null pointer causes no repair in the store and no
    // change in memory.
    if (!out) return E_POINTER;
    std::lock_guard lock(lock_);
    EncoderSettingsKey key(report_);
    *out = read(key);
    return S_OK;
}

HRESULT StreamEncoderSettings::GetDataRate(uint32_t* kbps) {
    // The assignment inside the return both refreshes the value in memory and passes it to the
    // caller; the other getters built on batch work the same way.
    return batch(
        kbps, [&](EncoderSettingsKey& key) { return values_.videoBitRate = repaired(key, kVideoBitRate); });
}

HRESULT StreamEncoderSettings::SetDataRate(uint32_t kbps) {
    return setStored(kVideoBitRate.name, &EncoderSettingValues::videoBitRate, kbps);
}

HRESULT StreamEncoderSettings::GetDCT(uint32_t* flag) {
    return batch(flag, [&](EncoderSettingsKey& key) { return values_.dct = repaired(key, kDct); });
}

HRESULT StreamEncoderSettings::SetDCT(uint32_t flag) {
    return setStored(kDct.name, &EncoderSettingValues::dct, flag);
}

HRESULT StreamEncoderSettings::GetMpegFDCTMode(uint32_t* flag) {
    if (!flag) return E_POINTER;
    // No key is opened here or in the setter, so the mode lasts only as long as this object.
    std::lock_guard lock(lock_);
    *flag = values_.fdct;
    return S_OK;
}

HRESULT StreamEncoderSettings::SetMpegFDCTMode(uint32_t flag) {
    std::lock_guard lock(lock_);
    values_.fdct = flag;
    return S_OK;
}

HRESULT StreamEncoderSettings::GetVideoTimeStampFlg(uint32_t* flag) {
    return batch(flag, [&](EncoderSettingsKey& key) {
        return values_.videoTimeStamp = repaired(key, kVideoTimeStamp);
    });
}

HRESULT StreamEncoderSettings::SetVideoTimeStampFlg(uint32_t flag) {
    return setStored(kVideoTimeStamp.name, &EncoderSettingValues::videoTimeStamp, flag);
}

HRESULT StreamEncoderSettings::GetAudioSyncFlg(uint32_t* flag) {
    return batch(flag,
                 [&](EncoderSettingsKey& key) { return values_.audioSync = repaired(key, kAudioSync); });
}

HRESULT StreamEncoderSettings::SetAudioSyncFlg(uint32_t flag) {
    return setStored(kAudioSync.name, &EncoderSettingValues::audioSync, flag);
}

HRESULT StreamEncoderSettings::GetMpegType(uint32_t* type) {
    return batch(type, [&](EncoderSettingsKey& key) { return values_.mpegType = repaired(key, kMpegType); });
}

HRESULT StreamEncoderSettings::SetMpegType(uint32_t type) {
    return setStored(kMpegType.name, &EncoderSettingValues::mpegType, type);
}

HRESULT StreamEncoderSettings::GetMpegQuality(uint32_t* quality) {
    return batch(quality,
                 [&](EncoderSettingsKey& key) { return values_.mpegQuality = repaired(key, kMpegQuality); });
}

HRESULT StreamEncoderSettings::SetMpegQuality(uint32_t quality) {
    return setStored(kMpegQuality.name, &EncoderSettingValues::mpegQuality, quality);
}

HRESULT StreamEncoderSettings::GetFrameMaxRate(uint32_t* index) {
    return batch(index, [&](EncoderSettingsKey& key) {
        // Memory and store hold the rate itself, and only the answer is an index: a stored 24
        // stays 24 and is returned as index 1, the range 15..29.
        return FrameRateIndex(values_.frameMaxRate = repaired(key, kFrameMaxRate));
    });
}

HRESULT StreamEncoderSettings::SetFrameMaxRate(uint32_t index) {
    std::lock_guard lock(lock_);
    // An index above 9 is not refused: the current rate takes its place, passes the limit below
    // and is written again.
    uint32_t rate = FrameRateOfIndex(index).value_or(values_.frameMaxRate);
    // The maximum gives way to the minimum. With a minimum of 10, index 5 asks for 5 frames per
    // second, but 10 is stored and the getter then returns index 2.
    if (rate < values_.frameMinRate) rate = values_.frameMinRate;
    values_.frameMaxRate = rate;
    EncoderSettingsKey key(report_);
    key.Write(kFrameMaxRate.name, rate);
    return S_OK;
}

HRESULT StreamEncoderSettings::GetFrameMinRate(uint32_t* index) {
    return batch(index, [&](EncoderSettingsKey& key) {
        return FrameRateIndex(values_.frameMinRate = repaired(key, kFrameMinRate));
    });
}

HRESULT StreamEncoderSettings::SetFrameMinRate(uint32_t index) {
    std::lock_guard lock(lock_);
    uint32_t rate = FrameRateOfIndex(index).value_or(values_.frameMinRate);
    // The mirror of SetFrameMaxRate: with a maximum of 15, index 0 asks for 30 and 15 is stored.
    // Both limits come from memory and are not read again from the store.
    if (rate > values_.frameMaxRate) rate = values_.frameMaxRate;
    values_.frameMinRate = rate;
    EncoderSettingsKey key(report_);
    key.Write(kFrameMinRate.name, rate);
    return S_OK;
}

HRESULT StreamEncoderSettings::GetFrameRate(uint32_t* index) {
    return batch(index, [&](EncoderSettingsKey& key) {
        return FrameRateIndex(values_.frameRate = repaired(key, kFrameRate));
    });
}

HRESULT StreamEncoderSettings::SetFrameRate(uint32_t index) {
    std::lock_guard lock(lock_);
    uint32_t rate = FrameRateOfIndex(index).value_or(values_.frameRate);
    // The order decides when the limits cross, which they can because the stored values are read
    // independently. With maximum 10 and minimum 15, a request for 30 drops to 10 and then rises
    // to 15, so the minimum wins.
    if (rate > values_.frameMaxRate) rate = values_.frameMaxRate;
    if (rate < values_.frameMinRate) rate = values_.frameMinRate;
    values_.frameRate = rate;
    EncoderSettingsKey key(report_);
    key.Write(kFrameRate.name, rate);
    return S_OK;
}

HRESULT StreamEncoderSettings::GetAudioRate(uint32_t* rate, uint32_t* channels) {
    // Both are written through, so both are checked.
    if (!rate || !channels) return E_POINTER;
    std::lock_guard lock(lock_);
    EncoderSettingsKey key(report_);
    // The channel count has to be settled first, because it selects which audio rates are
    // acceptable below.
    values_.audioChannelCount = repaired(key, kAudioChannelCount);
    Stored stored = key.Query(kAudioBitRate);
    // The test for a missing value comes first, so the dereference beside it is reached only with
    // a value. A rate that does not fit the channel count is overwritten in the store here,
    // whereas ReadSettings leaves it there.
    if (!stored || !IsAudioRateFor(*stored, values_.audioChannelCount)) {
        stored = kDefaultAudioBitRate;
        key.Write(kAudioBitRate, *stored);
    }
    values_.audioBitRate = *stored;
    *channels = values_.audioChannelCount;
    *rate = values_.audioBitRate;
    return S_OK;
}

HRESULT StreamEncoderSettings::SetAudioRate(uint32_t rate) {
    return setStored(kAudioBitRate, &EncoderSettingValues::audioBitRate, rate);
}

HRESULT StreamEncoderSettings::SetMpegDoubleLine(uint32_t flag) {
    std::lock_guard lock(lock_);
    values_.doubleLine = flag;
    return S_OK;
}

// Repairs and collects the settings for a stream start, holding lock_ throughout so that no setter
// can slip in between two values. The caller gets a copy, which later setters do not change.
EncoderSettingValues StreamEncoderSettings::ReadSettings() {
    std::lock_guard lock(lock_);
    // One key serves the whole batch. If a repair cannot be written, the later ones are only
    // reported, yet each replacement still reaches values_.
    EncoderSettingsKey key(report_);
    EncoderSettingValues& v = values_;
    // This rule replaces only a missing flag, with 0; the getter's rule would put 1 there and also
    // replace anything above 1.
    v.videoTimeStamp = repaired(key, kStartVideoTimeStamp);
    v.audioSyncOverFrame = repaired(key, kStartAudioSyncOverFrame);
    v.audioSync = repaired(key, kAudioSync);
    v.mpegType = repaired(key, kMpegType);
    v.mpegQuality = repaired(key, kMpegQuality);
    // Not limited against each other here: only SetFrameRate limits the start rate.
    v.frameRate = repaired(key, kFrameRate);
    v.frameMaxRate = repaired(key, kFrameMaxRate);
    v.frameMinRate = repaired(key, kFrameMinRate);
    v.cpuCheckWatchTime = repaired(key, kStartCpuCheckWatchTime);
    v.cpuCheckTime = repaired(key, kStartCpuCheckTime);
    v.cpuMaxUsage = repaired(key, kStartCpuMaxUsage);
    v.cpuMinUsage = repaired(key, kStartCpuMinUsage);
    v.videoBitRate = repaired(key, kStartVideoBitRate);
    // A rate outside the table of the connected channel count is not used, but stays stored.
    const Stored audio = key.Query(kAudioBitRate);
    // Only a missing rate is written. One that is present but does not fit the channel count is
    // passed over for 224000 in memory, so it can apply again once a matching count is connected.
    if (!audio) key.Write(kAudioBitRate, kDefaultAudioBitRate);
    v.audioBitRate = audio && IsAudioRateFor(*audio, v.audioChannelCount) ? *audio : kDefaultAudioBitRate;
    v.dct = repaired(key, kStartDct);
    return v;
}

// Needs no lock_, since it works from its argument and leaves values_ alone. All nine values share
// one key, so after a failed write the rest are reported without further tries.
void StreamEncoderSettings::WriteStatistics(const EncoderRunStatistics& run) {
    EncoderSettingsKey key(report_);
    for (const StatisticValue& s : StatisticValues(run))
        key.Write(s.name, s.value);
}

// Writes the caller's own names and values in list order, with no rule applied and nothing copied
// into values_.
void StreamEncoderSettings::WriteValues(std::initializer_list<StatisticValue> values) {
    EncoderSettingsKey key(report_);
    for (const StatisticValue& s : values)
        key.Write(s.name, s.value);
}

// Answers from memory without opening the key, so it shows what the last read, repair or setter
// left and not a change made directly in the store.
EncoderSettingValues StreamEncoderSettings::Values() const {
    std::lock_guard lock(lock_);
    return values_;
}

}  // namespace ferrolite
