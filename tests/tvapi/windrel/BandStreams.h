#pragma once
// Program streams for the file player's tests, made by the encoder's driver from a generated y4m
// whose pictures carry the machine-readable band (frame number from 1, and a channel) and a WAV
// of two tones, the main sound on the left and the sub sound on the right. Made once per driver
// build in the build tree and shared by every test process (written under a name of its own, then
// renamed).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Band.h"
#include "support/Run.h"

namespace windreltest {

inline constexpr int kWidth = 720, kHeight = 480;
inline constexpr int kChannel = 12;
inline constexpr double kMainHz = 500, kSubHz = 1500;
inline constexpr double kFrameSeconds = 1001.0 / 30000.0;

// 16-bit stereo at 48 kHz: a sine of kMainHz on the left and kSubHz on the right, at half scale.
inline bool WriteTwoToneWav(const std::string& file, int seconds) {
    constexpr uint32_t rate = 48000;
    const uint32_t frames = rate * static_cast<uint32_t>(seconds);
    std::vector<int16_t> samples(2 * static_cast<size_t>(frames));
    for (uint32_t n = 0; n < frames; ++n) {
        const double t = n / double(rate);
        samples[2 * n] = static_cast<int16_t>(16384 * std::sin(2 * M_PI * kMainHz * t));
        samples[2 * n + 1] = static_cast<int16_t>(16384 * std::sin(2 * M_PI * kSubHz * t));
    }
    auto le32 = [](std::ofstream& o, uint32_t v) {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        o.write(b, 4);
    };
    auto le16 = [](std::ofstream& o, uint16_t v) {
        const char b[2] = {char(v), char(v >> 8)};
        o.write(b, 2);
    };
    std::ofstream o(file, std::ios::binary);
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    o.write("RIFF", 4);
    le32(o, 36 + bytes);
    o.write("WAVEfmt ", 8);
    le32(o, 16);
    le16(o, 1);
    le16(o, 2);
    le32(o, rate);
    le32(o, rate * 4);
    le16(o, 4);
    le16(o, 16);
    o.write("data", 4);
    le32(o, bytes);
    o.write(reinterpret_cast<const char*>(samples.data()), bytes);
    return bool(o);
}

// Writes `frames` 4:2:0 pictures at 29.97 Hz, each with its band (frame numbers from 1), to `out`.
inline bool WriteBandY4m(FILE* out, int frames) {
    std::fprintf(out, "YUV4MPEG2 W%d H%d F30000:1001 Ip A1:1 C420jpeg\n", kWidth, kHeight);
    const auto luma = devices::PictureFormat::Make(devices::PixelLayout::Luma8, kWidth, kHeight);
    std::vector<uint8_t> picture(luma.FrameBytes() + 2 * (kWidth / 2) * (kHeight / 2));
    for (int n = 1; n <= frames; ++n) {
        // A moving ramp, so the pictures differ beside the band.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                picture[size_t(y) * kWidth + x] = static_cast<uint8_t>(64 + ((x + 4 * n) & 127));
        std::fill(picture.begin() + static_cast<long>(luma.FrameBytes()), picture.end(), uint8_t(128));
        devices::BandWord word;
        word.channel = kChannel;
        word.frame = static_cast<uint32_t>(n);
        devices::StampBand(picture.data(), luma, devices::EncodeBand(word));
        if (std::fputs("FRAME\n", out) < 0 ||
            std::fwrite(picture.data(), 1, picture.size(), out) != picture.size())
            return false;
    }
    return true;
}

// "band<seconds>s.mpg" in the fixture folder; empty (and a test failure) when it cannot be made.
inline std::string BandProgramStream(int seconds) {
    namespace fs = std::filesystem;
    const fs::path dir = TVS_FIXTURE_DIR;
    const fs::path file = dir / ("band" + std::to_string(seconds) + "s.mpg");
    std::error_code ec;
    if (fs::exists(file, ec) && fs::last_write_time(file, ec) >= fs::last_write_time(QUENMARK_ENCODE, ec))
        return file.string();
    fs::create_directories(dir, ec);
    const std::string own = "." + std::to_string(::getpid());
    const fs::path wav = dir / (file.filename().string() + own + ".wav");
    const fs::path part = dir / (file.filename().string() + own + ".part");
    if (!WriteTwoToneWav(wav, seconds)) {
        ADD_FAILURE() << "cannot write " << wav;
        return "";
    }
    const std::string command = std::string(QUENMARK_ENCODE) + " --video - --audio '" + wav.string() +
                                "' -o '" + part.string() + "' --log /dev/null";
    FILE* encoder = ::popen(command.c_str(), "w");
    if (!encoder) {
        ADD_FAILURE() << "cannot start " << command;
        return "";
    }
    const bool written = WriteBandY4m(encoder, static_cast<int>(std::lround(seconds / kFrameSeconds)));
    const int status = ::pclose(encoder);
    fs::remove(wav, ec);
    if (!written || status != 0) {
        ADD_FAILURE() << command << ": exit status " << status;
        return "";
    }
    fs::rename(part, file, ec);
    if (ec) {
        ADD_FAILURE() << "cannot rename " << part << ": " << ec.message();
        return "";
    }
    return file.string();
}

}  // namespace windreltest
