#pragma once
// How the fault tests judge a recording, with decoders nobody here wrote: ffmpeg's errors, the
// pictures and their times, the band in each picture, the program stream's packs, and the offset
// between picture and sound at a retune (the card switches both at once).

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "AudioAnalysis.h"
#include "support/Files.h"
#include "support/Run.h"

namespace faultstest {

// What `ffmpeg -v error` says while decoding the whole file (empty: no error).
inline std::string DecodeErrors(const std::string& file) {
    return testsupport::run("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>&1").output;
}

struct Picture {
    double time;  // presentation time, seconds
    int channel;
    uint32_t frame;  // the card's frame number in the band
};

// Every decoded picture in display order with its band (720x480 recordings); the stream's
// pictures are 29.97 Hz from the first one's time.
inline std::vector<Picture> Pictures(const std::string& file) {
    const double first = std::atof(testsupport::run("ffprobe -v error -select_streams v -show_entries "
                                                    "stream=start_time -of csv=p=0 '" +
                                                    file + "'")
                                       .output.c_str());
    std::vector<Picture> pictures;
    std::istringstream bands(testsupport::run("ffmpeg -nostdin -v error -i '" + file +
                                              "' -f rawvideo -pix_fmt gray - | " BAND_READ
                                              " --layout luma --size 720x480")
                                 .output);
    for (std::string b; std::getline(bands, b);) {
        int n, input, channel;
        unsigned frame;
        if (std::sscanf(b.c_str(), "%d input %d channel %d frame %u", &n, &input, &channel, &frame) != 4) continue;
        pictures.push_back({first + n * 1001 / 30000.0, channel, frame});
    }
    return pictures;
}

// The first presentation time of the sound, in seconds.
inline double SoundStart(const std::string& file) {
    return std::atof(testsupport::run("ffprobe -v error -select_streams a -show_entries stream=start_time "
                                      "-of csv=p=0 '" +
                                      file + "'")
                         .output.c_str());
}

// The 48 kHz stereo sound as decoded.
inline std::vector<int16_t> Sound(const std::string& file) {
    const std::string pcm =
        testsupport::run("ffmpeg -nostdin -v error -i '" + file + "' -vn -f s16le -ac 2 -ar 48000 -").output;
    std::vector<int16_t> samples(pcm.size() / 2);
    std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
    return samples;
}

// Sound time minus picture time of a retune from a station with left tone `fromHz` to one with
// `toHz`, in seconds; the picture side is the first picture of `toChannel`. 1e9 when not found.
inline double RetuneOffset(const std::string& file, int toChannel, double fromHz, double toHz) {
    double pictureAt = 1e9;
    for (const Picture& p : Pictures(file))
        if (p.channel == toChannel) {
            pictureAt = p.time;
            break;
        }
    const std::vector<int16_t> pcm = Sound(file);
    constexpr size_t kWindow = 1920;  // 40 ms, in 5 ms steps
    for (size_t at = 0; at + 2 * kWindow <= pcm.size() / 2; at += 240) {
        const std::vector<int16_t> slice(pcm.begin() + 2 * at, pcm.begin() + 2 * (at + kWindow));
        if (testsupport::ToneLevelDb(slice, 0, toHz) > testsupport::ToneLevelDb(slice, 0, fromHz) + 6)
            return SoundStart(file) + (at + kWindow / 2) / 48000.0 - pictureAt;
    }
    return 1e9;
}

// The packs of a program stream: where the last whole pack ends, and whether the file is whole
// packs only (optionally closed by the end code).
struct Packs {
    size_t count = 0;
    size_t wholeEnd = 0;
    bool wholeOnly = false;
};
inline Packs WalkPacks(const std::vector<uint8_t>& b) {
    Packs packs;
    auto code = [&](size_t at) -> int {
        return at + 4 <= b.size() && b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 1 ? b[at + 3] : -1;
    };
    size_t at = 0;
    while (code(at) == 0xBA) {
        size_t next = at + 4;
        if (next >= b.size()) break;
        next += (b[next] & 0xC0) == 0x40 ? 10 + (next + 9 < b.size() ? (b[next + 9] & 7) : 0) : 8;
        // The pack's packets, each with its length.
        while (next + 6 <= b.size() && code(next) > 0xBA) next += 6 + (size_t(b[next + 4]) << 8 | b[next + 5]);
        if (next > b.size()) break;
        if (next < b.size() && code(next) != 0xBA && code(next) != 0xB9) break;
        ++packs.count;
        packs.wholeEnd = next;
        at = next;
    }
    packs.wholeOnly = at == b.size() || (code(at) == 0xB9 && at + 4 == b.size());
    return packs;
}

// The file cut after its last whole pack, written next to it; its path.
inline std::string CutAtLastPack(const std::string& file) {
    std::vector<uint8_t> bytes = testsupport::readBytes(file);
    bytes.resize(WalkPacks(bytes).wholeEnd);
    const std::string cut = file + ".cut.mpg";
    testsupport::writeFile(cut, bytes);
    return cut;
}

// The process's open descriptors (the listing's own not counted).
// The settings store keeps one connection per thread that has read it, closed when the thread ends
// (its database and journal files); those follow the threads, which the soaks count on their own.
inline bool IsSettingsStoreFile(const std::string& target) {
    for (const char* end : {".db", ".db-wal", ".db-shm"}) {
        const std::string e(end);
        if (target.size() > e.size() && target.compare(target.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

inline int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            char target[4096];
            const ssize_t len = readlinkat(dirfd(d), e->d_name, target, sizeof target - 1);
            n += !(len > 0 && IsSettingsStoreFile(std::string(target, static_cast<size_t>(len))));
        }
        closedir(d);
    }
    return n - 1;  // the directory being read
}

// What each open descriptor is, for a failure's message.
inline std::string DescriptorList() {
    return testsupport::run("ls -l /proc/" + std::to_string(::getpid()) + "/fd | awk '{print $NF}' | sort | uniq -c")
        .output;
}

}  // namespace faultstest
