/*
 * Renders test pictures in floating-point YUV and converts them to the wanted layout only when a
 * pixel is stored. PrepareScene takes each pixel through sceneColour, applyControls and putPixel.
 * Snow goes another way: PrepareSnow fills one large pool, and SnowWindow picks a different start
 * in it for a frame number, so no noise has to be made per frame. Both functions must agree on the
 * pool's size.
 */
#include "Scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace devices {
namespace {

struct Yuv {
    double y, u, v;
};

// 75% colour bars: white, yellow, cyan, green, magenta, red, blue.
constexpr Yuv kBars[] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                         {84, 184, 198},  {65, 100, 212}, {35, 212, 114}};

Yuv sceneColour(Scene scene, int32_t x, int32_t y, int32_t width, int32_t height) {
    switch (scene) {
        case Scene::ColourBars:
            return kBars[std::min<int32_t>(6, x * 7 / width)];
        case Scene::Composite:
            return {16.0 + 219.0 * x / std::max<int32_t>(1, width - 1), 128, 128};
        case Scene::SVideo: {
            const int32_t cell = std::max<int32_t>(8, width / 10);
            // Scaling y by width / height gives as many cells down as across: at 640x480 a cell is
            // 64 pixels wide and 48 lines high, ten each way.
            const bool on = ((x / cell) + (y * width / std::max<int32_t>(1, height) / cell)) % 2;
            return on ? Yuv{170, 90, 180} : Yuv{60, 160, 100};
        }
        case Scene::Black:
        // Snow comes out black here; its noise is made by PrepareSnow.
        case Scene::Snow:
            break;
    }
    return {16, 128, 128};
}

Yuv applyControls(Yuv c, const PictureControls& k) {
    // Black at 16 is the fixed point: contrast 64 turns luma 216 into 16 + 200 / 2 = 116.
    double y = 16.0 + (c.y - 16.0) * k.contrast / 128.0;
    if (k.gamma != 100) {
        // Contrast can push luma out of range, and a negative base with a fractional exponent
        // would give NaN, so it is clamped first. Gamma is a divisor and must not be 0.
        const double n = std::clamp((y - 16.0) / 219.0, 0.0, 1.0);
        y = 16.0 + 219.0 * std::pow(n, 100.0 / k.gamma);
    }
    y += k.brightness - 128;
    double u = c.u - 128.0, v = c.v - 128.0;
    if (k.hue != 0) {
        const double a = k.hue * M_PI / 180.0;
        const double ru = u * std::cos(a) - v * std::sin(a);
        const double rv = u * std::sin(a) + v * std::cos(a);
        u = ru;
        v = rv;
    }
    const double gain = k.colorEnable ? k.saturation / 128.0 : 0.0;
    return {std::clamp(y, 0.0, 255.0), std::clamp(128.0 + u * gain, 0.0, 255.0),
            std::clamp(128.0 + v * gain, 0.0, 255.0)};
}

uint8_t byte(double v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

void putPixel(uint8_t* line, const PictureFormat& f, int32_t x, const Yuv& c) {
    switch (f.layout) {
        case PixelLayout::YUY2: {
            uint8_t* p = line + static_cast<size_t>(x) * 2;
            p[0] = byte(c.y);
            // Two neighbouring pixels share one colour pair: the even one stores its U, the odd
            // one its V.
            p[1] = byte(x % 2 ? c.v : c.u);  // Y0 U Y1 V
            break;
        }
        case PixelLayout::BGR24: {
            // Expands video-range luma to full range: 235 becomes 219 * 1.164, about 255. Strong
            // colours can overshoot, which byte() clamps.
            const double y = 1.164 * (c.y - 16.0), u = c.u - 128.0, v = c.v - 128.0;
            uint8_t* p = line + static_cast<size_t>(x) * 3;
            p[0] = byte(y + 2.018 * u);
            p[1] = byte(y - 0.813 * v - 0.391 * u);
            p[2] = byte(y + 1.596 * v);
            break;
        }
        case PixelLayout::Luma8:
            line[x] = byte(c.y);
            break;
    }
}

}  // namespace

std::vector<uint8_t> PrepareScene(Scene scene, const PictureFormat& f, const PictureControls& controls) {
    // Zero filling also gives the padding at the end of BGR rows a fixed value.
    std::vector<uint8_t> picture(f.FrameBytes(), 0);
    for (int32_t y = 0; y < f.height; ++y) {
        uint8_t* line = picture.data() + f.Line(y) * f.stride;
        for (int32_t x = 0; x < f.width; ++x)
            putPixel(line, f, x, applyControls(sceneColour(scene, x, y, f.width, f.height), controls));
    }
    return picture;
}

std::vector<uint8_t> PrepareSnow(const PictureFormat& f) {
    std::vector<uint8_t> pool(f.FrameBytes() * 2 + 4096);
    // The fixed seed makes the same noise on every run.
    std::mt19937 random(12345);
    const bool yuy2 = f.layout == PixelLayout::YUY2;
    const bool bgr = f.layout == PixelLayout::BGR24;
    for (size_t i = 0; i < pool.size(); ++i) {
        if (yuy2 && i % 2) {
            pool[i] = 128;  // grey noise: no colour
        } else if (bgr && i % 3) {
            // Repeats the first byte of the triple, so blue, green and red are equal and the noise
            // is grey.
            pool[i] = pool[i - i % 3];
        } else {
            pool[i] = static_cast<uint8_t>(random() & 0xFF);
        }
    }
    return pool;
}

size_t SnowWindow(const PictureFormat& f, uint64_t frame) {
    // A step of 12 bytes keeps both YUY2 pairs and BGR pixels whole.
    const size_t steps = (f.FrameBytes() + 4096) / 12;
    // The last start lies at least 12 bytes below FrameBytes + 4096, so a full frame from there
    // stays inside the pool. The large factor spreads neighbouring frames: for 320x240 YUY2,
    // frames 1 and 2 start at bytes 95028 and 32364.
    return static_cast<size_t>((frame * 7919u) % steps) * 12;
}

}  // namespace devices
