// The encoder driver: feeds video and audio to the encoder library through its exports only.
// Input: YUV4MPEG2 or raw video frames, WAV or raw 16-bit stereo PCM ("-" reads standard input);
// without input it encodes a moving test pattern and a tone. Exit status 0 only when the run
// finished (end state 2).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quenmark.h"

namespace {

struct Options {
    std::string output, log;
    unsigned mpeg = 2, type = 1, lines = 525;
    unsigned width = 720, height = 480;
    bool sizeGiven = false;
    std::string fourcc;
    unsigned vbitrate = 4000000, abitrate = 224000, arate = 48000;
    bool arateGiven = false;
    bool dct4x4 = false, doubleLine = false;
    unsigned quant = 0, search = 2, searchParam = 4, fdct = 0;
    std::string video, audio;
    double seconds = 10;
    std::string frames;
};

// Keeps video and audio pushes within a second of media time of each other. Files and the built-in
// sources can be read far faster than they are coded; the multiplexer holds what one stream codes
// ahead of the other, so unpaced input would make memory grow with the length of the run.
class MediaPacer {
  public:
    enum Stream { kVideo, kAudio };
    static constexpr double kLeadSeconds = 1.0;

    // Waits, in bounded steps, until `stream` at `seconds` is no more than the lead ahead of the
    // other stream, the other stream has ended, or the run has.
    void waitTurn(Stream stream, double seconds) {
        std::unique_lock lock(mutex_);
        const Stream other = stream == kVideo ? kAudio : kVideo;
        while (!ended_[other] && seconds > time_[other] + kLeadSeconds && QuenmarkRunning())
            changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
    void pushed(Stream stream, double seconds) {
        std::lock_guard lock(mutex_);
        time_[stream] = seconds;
        changed_.notify_all();
    }
    void ended(Stream stream) {
        std::lock_guard lock(mutex_);
        ended_[stream] = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    double time_[2] = {0, 0};
    bool ended_[2] = {false, false};
};

const char kUsage[] =
    "usage: quenmark-encode -o FILE [options]\n"
    "  -o FILE              output file\n"
    "  --log FILE           encoder log (default: standard output)\n"
    "  --mpeg 1|2           MPEG-1 system stream or MPEG-2 program stream (default 2)\n"
    "  --type 1|2|3         1 video and audio, 2 video only, 3 audio only (default 1)\n"
    "  --lines 525|625      video system (default 525)\n"
    "  --size WxH           pushed picture size (default 720x480, 720x240 with --double-line,\n"
    "                       or the y4m header's)\n"
    "  --fourcc F           raw video layout: RGB24 RGB32 I420 IYUV YV12 YUY2 UYVY (default I420)\n"
    "  --vbitrate BPS       video bit rate (default 4000000)\n"
    "  --abitrate BPS       audio bit rate (default 224000)\n"
    "  --arate HZ           audio sampling rate (default 48000, or the WAV header's)\n"
    "  --dct4x4             reduced 4x4 coding (MPEG-2 only)\n"
    "  --quant Q            fixed quantiser, 0 = rate control (default 0)\n"
    "  --search M           motion search method 0..3 (default 2)\n"
    "  --search-param N     parameter of search methods 1 and 2 (default 4)\n"
    "  --double-line        each pushed frame is one field, its lines doubled\n"
    "  --fdct 0|1           DCT kernel pair (default 0)\n"
    "  --video FILE         video input: .y4m or raw frames ('-' = standard input)\n"
    "  --audio FILE         audio input: WAV or raw 16-bit stereo PCM ('-' = standard input)\n"
    "  --seconds N          length of the built-in test pattern and tone (default 10)\n"
    "  --frames LIST        frame numbers to push, e.g. 0-99,103-299; the gaps become dummy pictures\n"
    "  --self-check         check that the encoder library can run on this machine\n"
    "  --help               this text\n"
    "Without --video and --audio the built-in moving test pattern and a 1 kHz tone are encoded.\n";

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "quenmark-encode: %s\n", message.c_str());
    std::exit(2);
}

unsigned parseUnsigned(const std::string& option, const char* text) {
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text, &end, 10);
    if (!*text || *end || errno || v > 0xFFFFFFFFul) fail(option + ": not a number: " + text);
    return static_cast<unsigned>(v);
}

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) fail(a + " needs a value");
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == "--self-check") {
            // The library leaves no encoder when the processor check fails: every export returns 0.
            const bool ok =
                QuenmarkSetConfig(2, 1, 525, 720, 480, 0, 4000000, 224000, 48000, 0, 0, 2, 4, 0, 0) == 1;
            std::puts(ok ? "self-check: ok" : "self-check: the encoder library did not load its encoder");
            std::exit(ok ? 0 : 1);
        } else if (a == "-o") {
            o.output = value();
        } else if (a == "--log") {
            o.log = value();
        } else if (a == "--mpeg") {
            o.mpeg = parseUnsigned(a, value());
        } else if (a == "--type") {
            o.type = parseUnsigned(a, value());
        } else if (a == "--lines") {
            o.lines = parseUnsigned(a, value());
        } else if (a == "--size") {
            const char* v = value();
            unsigned w, h;
            char tail;
            if (std::sscanf(v, "%ux%u%c", &w, &h, &tail) != 2)
                fail("--size: expected WxH, got " + std::string(v));
            o.width = w;
            o.height = h;
            o.sizeGiven = true;
        } else if (a == "--fourcc") {
            o.fourcc = value();
        } else if (a == "--vbitrate") {
            o.vbitrate = parseUnsigned(a, value());
        } else if (a == "--abitrate") {
            o.abitrate = parseUnsigned(a, value());
        } else if (a == "--arate") {
            o.arate = parseUnsigned(a, value());
            o.arateGiven = true;
        } else if (a == "--dct4x4") {
            o.dct4x4 = true;
        } else if (a == "--quant") {
            o.quant = parseUnsigned(a, value());
        } else if (a == "--search") {
            o.search = parseUnsigned(a, value());
        } else if (a == "--search-param") {
            o.searchParam = parseUnsigned(a, value());
        } else if (a == "--double-line") {
            o.doubleLine = true;
        } else if (a == "--fdct") {
            o.fdct = parseUnsigned(a, value());
        } else if (a == "--video") {
            o.video = value();
        } else if (a == "--audio") {
            o.audio = value();
        } else if (a == "--seconds") {
            const char* v = value();
            char* end = nullptr;
            o.seconds = std::strtod(v, &end);
            if (!*v || *end || !(o.seconds > 0) || o.seconds > 86400)
                fail("--seconds: expected a positive number");
        } else if (a == "--frames") {
            o.frames = value();
        } else {
            fail("unknown option " + a + " (see --help)");
        }
    }
    if (o.output.empty()) fail("-o FILE is required (see --help)");
    if (o.doubleLine && !o.sizeGiven) o.height = 240;  // one field of the default picture
    if (o.video == "-" && o.audio == "-") fail("only one input can be standard input");
    return o;
}

// Frame numbers to push, as sorted, merged ranges [first, last].
struct FrameList {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    bool all = true;

    bool contains(uint64_t n) const {
        if (all) return true;
        for (const auto& r : ranges)
            if (n >= r.first && n <= r.second) return true;
        return false;
    }
    bool pastEnd(uint64_t n) const { return !all && (ranges.empty() || n > ranges.back().second); }
};

FrameList parseFrames(const std::string& text) {
    FrameList list;
    if (text.empty()) return list;
    list.all = false;
    size_t at = 0;
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        unsigned long long first, last;
        char tail;
        if (std::sscanf(item.c_str(), "%llu-%llu%c", &first, &last, &tail) == 2) {
        } else if (std::sscanf(item.c_str(), "%llu%c", &first, &tail) == 1) {
            last = first;
        } else {
            fail("--frames: cannot read \"" + item + "\" (expected e.g. 0-99,103-299)");
        }
        if (last < first || first > 0xFFFFFFFFull || last > 0xFFFFFFFFull)
            fail("--frames: bad range " + item);
        if (!list.ranges.empty() && first <= list.ranges.back().second)
            fail("--frames: ranges must rise: " + item);
        list.ranges.emplace_back(first, last);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return list;
}

uint32_t fourccCode(const char* f) {
    return static_cast<uint32_t>(f[0]) | static_cast<uint32_t>(f[1]) << 8 |
           static_cast<uint32_t>(f[2]) << 16 | static_cast<uint32_t>(f[3]) << 24;
}

FILE* openInput(const std::string& path) {
    if (path == "-") return stdin;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) fail("cannot open " + path + ": " + std::strerror(errno));
    return f;
}

bool endsWith(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

// A source of video frames of one fixed size.
class VideoSource {
  public:
    virtual ~VideoSource() = default;
    // Fills frame (frameBytes long); false at the end.
    virtual bool next(std::vector<uint8_t>& frame) = 0;
    size_t frameBytes = 0;
    uint32_t fourcc = 0;
};

class FileVideo : public VideoSource {
  public:
    FileVideo(FILE* f, bool y4m) : file_(f), y4m_(y4m) {}
    ~FileVideo() override {
        if (file_ != stdin) std::fclose(file_);
    }
    bool next(std::vector<uint8_t>& frame) override {
        if (y4m_) {
            char line[256];
            if (!std::fgets(line, sizeof line, file_)) return false;
            if (std::strncmp(line, "FRAME", 5) != 0) fail("y4m: expected FRAME");
            if (!std::strchr(line, '\n')) {  // frame parameters longer than the buffer
                int c;
                while ((c = std::fgetc(file_)) != EOF && c != '\n') {
                }
            }
        }
        frame.resize(frameBytes);
        return std::fread(frame.data(), 1, frameBytes, file_) == frameBytes;
    }

    FILE* file_;
    bool y4m_;
};

// Reads a YUV4MPEG2 stream header; only 4:2:0 8-bit streams are pushed (as I420).
void readY4mHeader(FILE* f, unsigned& width, unsigned& height) {
    std::string header;
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') {
        header.push_back(static_cast<char>(c));
        if (header.size() > 4096) fail("y4m: header too long");
    }
    if (header.rfind("YUV4MPEG2", 0) != 0) fail("y4m: not a YUV4MPEG2 stream");
    width = height = 0;
    size_t at = 9;
    while (at < header.size()) {
        while (at < header.size() && header[at] == ' ')
            ++at;
        size_t end = header.find(' ', at);
        std::string token = header.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? header.size() : end;
        if (token.empty()) continue;
        if (token[0] == 'W') width = static_cast<unsigned>(std::atoi(token.c_str() + 1));
        if (token[0] == 'H') height = static_cast<unsigned>(std::atoi(token.c_str() + 1));
        if (token[0] == 'C' && token.rfind("C420", 0) != 0)
            fail("y4m: colour space " + token.substr(1) + " is not 4:2:0 (convert with -pix_fmt yuv420p)");
    }
    if (!width || !height) fail("y4m: header without picture size");
}

size_t rawFrameBytes(const std::string& fourcc, unsigned w, unsigned h, uint32_t& code) {
    const size_t pixels = static_cast<size_t>(w) * h;
    if (fourcc == "RGB24") return code = 0, pixels * 3;
    if (fourcc == "RGB32") return code = 0, pixels * 4;
    if (fourcc == "I420" || fourcc == "IYUV" || fourcc == "YV12")
        return code = fourccCode(fourcc.c_str()), pixels + 2 * (pixels / 4);
    if (fourcc == "YUY2" || fourcc == "UYVY") return code = fourccCode(fourcc.c_str()), pixels * 2;
    fail("--fourcc: unknown layout " + fourcc + " (RGB24 RGB32 I420 IYUV YV12 YUY2 UYVY)");
}

// Colour bars that scroll sideways with a bright square bouncing over them, as I420; as YUY2
// fields when each pushed frame is one field (the library doubles only packed lines).
class PatternVideo : public VideoSource {
  public:
    PatternVideo(unsigned w, unsigned h, uint64_t count, bool packed)
        : w_(w), h_(h), count_(count), packed_(packed) {
        planarBytes_ = static_cast<size_t>(w) * h + 2 * (static_cast<size_t>(w / 2) * (h / 2));
        frameBytes = packed ? static_cast<size_t>(w) * h * 2 : planarBytes_;
        fourcc = fourccCode(packed ? "YUY2" : "I420");
    }
    bool next(std::vector<uint8_t>& out) override {
        if (n_ >= count_) return false;
        std::vector<uint8_t>& frame = packed_ ? planar_ : out;
        frame.resize(planarBytes_);
        static const uint8_t bars[8][3] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                                           {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};
        const unsigned cw = w_ / 2, ch = h_ / 2;
        uint8_t* y = frame.data();
        uint8_t* u = y + static_cast<size_t>(w_) * h_;
        uint8_t* v = u + static_cast<size_t>(cw) * ch;
        const unsigned shift = static_cast<unsigned>(n_ * 4);
        const unsigned box = std::max(8u, h_ / 6);
        const unsigned span = w_ > box ? w_ - box : 1, spanY = h_ > box ? h_ - box : 1;
        const unsigned bx = static_cast<unsigned>((n_ * 6) % (2 * span)),
                       by = static_cast<unsigned>((n_ * 3) % (2 * spanY));
        const unsigned boxX = bx < span ? bx : 2 * span - bx, boxY = by < spanY ? by : 2 * spanY - by;
        for (unsigned r = 0; r < h_; ++r)
            for (unsigned c = 0; c < w_; ++c) {
                const unsigned bar = ((c + shift) % w_) * 8 / w_;
                const bool inBox = c >= boxX && c < boxX + box && r >= boxY && r < boxY + box;
                y[static_cast<size_t>(r) * w_ + c] =
                    inBox ? 235 : static_cast<uint8_t>(bars[bar][0] - (r * 16 / h_));
            }
        for (unsigned r = 0; r < ch; ++r)
            for (unsigned c = 0; c < cw; ++c) {
                const unsigned bar = ((2 * c + shift) % w_) * 8 / w_;
                const bool inBox = 2 * c >= boxX && 2 * c < boxX + box && 2 * r >= boxY && 2 * r < boxY + box;
                u[static_cast<size_t>(r) * cw + c] = inBox ? 128 : bars[bar][1];
                v[static_cast<size_t>(r) * cw + c] = inBox ? 128 : bars[bar][2];
            }
        ++n_;
        if (packed_) {
            out.resize(frameBytes);
            for (unsigned r = 0; r < h_; ++r)
                for (unsigned c = 0; c + 1 < w_; c += 2) {
                    uint8_t* p = out.data() + (static_cast<size_t>(r) * w_ + c) * 2;
                    const size_t chroma = static_cast<size_t>(r / 2) * cw + c / 2;
                    p[0] = y[static_cast<size_t>(r) * w_ + c];
                    p[1] = u[chroma];
                    p[2] = y[static_cast<size_t>(r) * w_ + c + 1];
                    p[3] = v[chroma];
                }
        }
        return true;
    }

  private:
    unsigned w_, h_;
    uint64_t count_, n_ = 0;
    bool packed_;
    size_t planarBytes_;
    std::vector<uint8_t> planar_;
};

// A source of interleaved 16-bit stereo PCM.
class AudioSource {
  public:
    virtual ~AudioSource() = default;
    // Bytes placed in block (at most its size); 0 at the end.
    virtual size_t read(std::vector<uint8_t>& block) = 0;
};

class FileAudio : public AudioSource {
  public:
    // prefix: bytes already read from the file while looking for a WAV header.
    FileAudio(FILE* f, uint64_t limit, std::vector<uint8_t> prefix)
        : file_(f), left_(limit), prefix_(std::move(prefix)) {}
    ~FileAudio() override {
        if (file_ != stdin) std::fclose(file_);
    }
    size_t read(std::vector<uint8_t>& block) override {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), left_));
        size_t got = std::min(want, prefix_.size());
        std::memcpy(block.data(), prefix_.data(), got);
        prefix_.erase(prefix_.begin(), prefix_.begin() + static_cast<std::ptrdiff_t>(got));
        got += std::fread(block.data() + got, 1, want - got, file_);
        // Whole sample pairs only; a split pair waits for the next read.
        const size_t odd = got % 4;
        prefix_.insert(prefix_.begin(), block.begin() + static_cast<std::ptrdiff_t>(got - odd),
                       block.begin() + static_cast<std::ptrdiff_t>(got));
        got -= odd;
        left_ -= got;
        return got;
    }

  private:
    FILE* file_;
    uint64_t left_;
    std::vector<uint8_t> prefix_;
};

// Reads a RIFF WAVE header up to its data chunk; returns the data length (or all of the file).
// riff: the first 12 bytes of the file.
uint64_t readWavHeader(FILE* f, const uint8_t* riff, unsigned& rate) {
    auto u32 = [](const uint8_t* p) {
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    };
    if (std::memcmp(riff + 8, "WAVE", 4)) fail("wav: a RIFF file but not WAVE");
    bool haveFormat = false;
    for (;;) {
        uint8_t chunk[8];
        if (std::fread(chunk, 1, 8, f) != 8) fail("wav: no data chunk");
        const uint32_t size = u32(chunk + 4);
        if (!std::memcmp(chunk, "fmt ", 4)) {
            std::vector<uint8_t> fmt(size + (size & 1));
            if (size < 16 || std::fread(fmt.data(), 1, fmt.size(), f) != fmt.size())
                fail("wav: short fmt chunk");
            const unsigned tag = fmt[0] | fmt[1] << 8, channels = fmt[2] | fmt[3] << 8,
                           bits = fmt[14] | fmt[15] << 8;
            const bool pcm = tag == 1 || (tag == 0xFFFE && size >= 40 && fmt[24] == 1);
            if (!pcm || channels != 2 || bits != 16)
                fail("wav: only 16-bit stereo PCM can be encoded (convert with -ac 2 -c:a pcm_s16le)");
            rate = u32(fmt.data() + 4);
            haveFormat = true;
        } else if (!std::memcmp(chunk, "data", 4)) {
            if (!haveFormat) fail("wav: data before fmt chunk");
            // Streamed WAV files (standard input) carry a placeholder length.
            return size == 0 || size == 0xFFFFFFFFu ? UINT64_MAX : size;
        } else {
            for (uint32_t i = 0; i < size + (size & 1); ++i)
                if (std::fgetc(f) == EOF) fail("wav: truncated chunk");
        }
    }
}

class ToneAudio : public AudioSource {
  public:
    ToneAudio(unsigned rate, uint64_t samples) : rate_(rate), left_(samples) {}
    size_t read(std::vector<uint8_t>& block) override {
        const size_t pairs = static_cast<size_t>(std::min<uint64_t>(block.size() / 4, left_));
        for (size_t i = 0; i < pairs; ++i, ++n_) {
            const double t = static_cast<double>(n_) / rate_;
            const auto s = static_cast<int16_t>(std::lround(8000.0 * std::sin(2 * M_PI * 1000.0 * t)));
            for (int ch = 0; ch < 2; ++ch) {
                block[i * 4 + ch * 2] = static_cast<uint8_t>(s & 0xFF);
                block[i * 4 + ch * 2 + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
            }
        }
        left_ -= pairs;
        return pairs * 4;
    }

  private:
    unsigned rate_;
    uint64_t left_, n_ = 0;
};

// What the end callback reported.
struct EndReport {
    std::mutex mutex;
    std::condition_variable done;
    bool ended = false;
    int state = 0;
};

void onEnd(int state, void* user) {
    auto* report = static_cast<EndReport*>(user);
    std::lock_guard lock(report->mutex);
    report->ended = true;
    report->state = state;
    report->done.notify_all();
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parseOptions(argc, argv);
    const FrameList frameList = parseFrames(o.frames);
    const bool useVideo = o.type != 3, useAudio = o.type != 2;
    const bool pattern = o.video.empty() && o.audio.empty();
    const double frameRate = o.lines == 625 ? 25.0 : 30000.0 / 1001.0;

    // Video input.
    std::unique_ptr<VideoSource> video;
    unsigned width = o.width, height = o.height;
    if (useVideo && !o.video.empty()) {
        FILE* f = openInput(o.video);
        const bool y4m = endsWith(o.video, ".y4m") || (o.video == "-" && o.fourcc.empty());
        auto source = std::make_unique<FileVideo>(f, y4m);
        if (y4m) {
            if (!o.fourcc.empty() && o.fourcc != "I420") fail("--fourcc: a y4m stream is pushed as I420");
            unsigned w, h;
            readY4mHeader(f, w, h);
            if (o.sizeGiven && (w != width || h != height)) fail("--size differs from the y4m header's size");
            width = w;
            height = h;
            source->fourcc = fourccCode("I420");
            source->frameBytes = static_cast<size_t>(w) * h + 2 * (static_cast<size_t>(w / 2) * (h / 2));
        } else {
            source->frameBytes =
                rawFrameBytes(o.fourcc.empty() ? "I420" : o.fourcc, width, height, source->fourcc);
        }
        video = std::move(source);
    } else if (useVideo && pattern) {
        video = std::make_unique<PatternVideo>(
            width, height, static_cast<uint64_t>(o.seconds * frameRate + 0.5), o.doubleLine);
    } else if (useVideo) {
        fail("--type " + std::to_string(o.type) + " needs --video");
    }

    // Audio input.
    std::unique_ptr<AudioSource> audio;
    unsigned arate = o.arate;
    if (useAudio && !o.audio.empty()) {
        FILE* f = openInput(o.audio);
        uint64_t limit = UINT64_MAX;
        // A WAV file is known by its header, also on standard input; anything else is raw PCM.
        std::vector<uint8_t> head(12);
        head.resize(std::fread(head.data(), 1, head.size(), f));
        if (head.size() == 12 && !std::memcmp(head.data(), "RIFF", 4)) {
            unsigned wavRate = 0;
            limit = readWavHeader(f, head.data(), wavRate);
            if (o.arateGiven && wavRate != o.arate) fail("--arate differs from the WAV file's sampling rate");
            arate = wavRate;
            head.clear();
        } else if (endsWith(o.audio, ".wav")) {
            fail("wav: not a RIFF WAVE file: " + o.audio);
        }
        audio = std::make_unique<FileAudio>(f, limit, std::move(head));
    } else if (useAudio && pattern) {
        audio = std::make_unique<ToneAudio>(arate, static_cast<uint64_t>(o.seconds * arate));
    } else if (useAudio) {
        fail("--type " + std::to_string(o.type) + " needs --audio");
    }

    const uint32_t fourcc = video ? video->fourcc : fourccCode("I420");
    if (!QuenmarkSetConfig(o.mpeg, o.type, o.lines, width, height, fourcc, o.vbitrate, o.abitrate, arate,
                           o.dct4x4 ? 1 : 0, o.quant, o.search, o.searchParam, o.doubleLine ? 1 : 0, o.fdct))
        fail(
            "the encoder refused this configuration (check --mpeg, --type, --lines, the bit rates, --arate, "
            "--double-line with at most 240 lines, --fdct)");
    QuenmarkSetFilenames(o.output.c_str(), o.log.empty() ? nullptr : o.log.c_str());
    EndReport report;
    QuenmarkSetCallbackOnEnd(onEnd, &report);
    if (!QuenmarkStart()) {
        // A build that failed has already reported its end state when the start returns.
        std::lock_guard lock(report.mutex);
        if (report.ended)
            std::fprintf(stderr, "quenmark-encode: the encoder did not start (end state %d)\n", report.state);
        else
            std::fprintf(stderr, "quenmark-encode: the encoder did not start\n");
        return 1;
    }

    std::atomic<uint64_t> pushed{0};
    MediaPacer pacer;
    if (!video) pacer.ended(MediaPacer::kVideo);
    if (!audio) pacer.ended(MediaPacer::kAudio);
    std::thread videoThread, audioThread;
    if (video) {
        videoThread = std::thread([&] {
            std::vector<uint8_t> frame;
            for (uint64_t n = 0; !frameList.pastEnd(n) && QuenmarkRunning() && video->next(frame); ++n) {
                if (!frameList.contains(n)) continue;
                const double end = static_cast<double>(n + 1) / frameRate;
                pacer.waitTurn(MediaPacer::kVideo, end);
                QuenmarkPushVideoData(frame.data(), static_cast<unsigned>(frame.size()),
                                      static_cast<unsigned>(n));
                pacer.pushed(MediaPacer::kVideo, end);
                ++pushed;
            }
            pacer.ended(MediaPacer::kVideo);
            QuenmarkPushVideoData(nullptr, 0, 0);
        });
    }
    if (audio) {
        audioThread = std::thread([&] {
            std::vector<uint8_t> block(1152 * 4);
            uint64_t bytes = 0;
            size_t n;
            while (QuenmarkRunning() && (n = audio->read(block)) > 0) {
                bytes += n;
                const double end = static_cast<double>(bytes) / (4.0 * arate);
                pacer.waitTurn(MediaPacer::kAudio, end);
                QuenmarkPushAudioData(block.data(), static_cast<unsigned>(n));
                pacer.pushed(MediaPacer::kAudio, end);
            }
            pacer.ended(MediaPacer::kAudio);
            QuenmarkPushAudioData(nullptr, 0);
        });
    }

    const bool progress = isatty(STDERR_FILENO);
    {
        std::unique_lock lock(report.mutex);
        while (!report.done.wait_for(lock, std::chrono::milliseconds(250), [&] { return report.ended; })) {
            if (progress)
                std::fprintf(stderr, "\rframes pushed %llu, coded %u, dummy %u ",
                             static_cast<unsigned long long>(pushed.load()),
                             QuenmarkGetEncodedPictureNumber(), QuenmarkGetDroppedPictureNumber());
        }
    }
    if (progress) std::fputc('\n', stderr);
    if (videoThread.joinable()) videoThread.join();
    if (audioThread.joinable()) audioThread.join();
    while (QuenmarkRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    if (report.state != 2) {
        std::fprintf(stderr, "quenmark-encode: encoding ended in state %d (%s)\n", report.state,
                     report.state == 4 ? "stopped" : "error");
        return 1;
    }
    return 0;
}
