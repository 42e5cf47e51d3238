// Each layout's preview on the simulated card, antenna channel 4: the frames the headless renderer
// shows (rate, size, band), a channel change and an input change reaching the picture, the channel
// label drawn only once it is made visible, the graph state through start, pause and stop, and a
// second start.

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "CaptureRig.h"

namespace brisklettest {
namespace {

using namespace std::chrono_literals;

class PreviewLayout : public CaptureTest, public testing::WithParamInterface<_CAPTURE_MODE> {
  protected:
    // Bytes of the rectangle that differ between two pictures of the layout's size (YUY2), outside
    // the band (whose frame number changes).
    static int differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, Size size, int left,
                         int top, int right, int bottom) {
        const devices::BandGeometry g = devices::BandGeometryFor(size.width, size.height);
        const auto inBand = [&](int x, int y) {
            return x >= g.left && x < g.left + g.blockWidth * g.perRow && y >= g.top &&
                   y < g.top + g.blockHeight * g.rows;
        };
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left * 2; x < right * 2; ++x) {
                if (inBand(x / 2, y)) continue;
                const size_t at =
                    static_cast<size_t>(y) * static_cast<size_t>(size.width) * 2 + static_cast<size_t>(x);
                n += a.at(at) != b.at(at);
            }
        return n;
    }
    std::vector<uint8_t> pictureAfter(int more) {
        const int64_t start = frames();
        EXPECT_TRUE(testsupport::pollFor([&] { return frames() >= start + more; }));
        media::MediaType type;
        return lastFrame(&type);
    }
    // The position in the watch's frames of the first after `from` whose band satisfies `ok`.
    static std::optional<size_t> firstFrame(PadWatch& watch, size_t from,
                                            const std::function<bool(const devices::BandWord&)>& ok) {
        std::optional<size_t> found;
        testsupport::pollFor([&] {
            const auto seen = watch.Frames();
            for (size_t i = from; i < seen.size(); ++i)
                if (seen[i].banded && ok(seen[i].band)) {
                    found = i - from;
                    return true;
                }
            return false;
        });
        return found;
    }
};

TEST_P(PreviewLayout, ShowsTheChannelAndFollowsChannelInputAndLabel) {
    const _CAPTURE_MODE layout = GetParam();
    const Size size = PreviewSize(layout);
    ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), layout, 0), TVAPI_OK);
    int32_t state = -1;
    ASSERT_EQ(GetState_C(&handle, &state), TVAPI_OK);
    EXPECT_EQ(state, 0) << "the graph is left stopped";
    PadWatch watch(capture().m_Preview.pVideoRenderer, true);

    ASSERT_EQ(StartPreview(&handle), TVAPI_OK);
    ASSERT_EQ(GetState_C(&handle, &state), TVAPI_OK);
    EXPECT_EQ(state, 2);
    std::this_thread::sleep_for(3s);
    // A loaded machine may deliver late; the frames must come all the same.
    EXPECT_TRUE(testsupport::pollFor([&] { return frames() >= 85; }, 10s)) << frames() << " frames";
    media::MediaType type;
    std::vector<uint8_t> shown = lastFrame(&type);
    ASSERT_NE(type.bitmapHeader(), nullptr);
    EXPECT_EQ((Size{type.bitmapHeader()->biWidth, std::abs(type.bitmapHeader()->biHeight)}), size);
    EXPECT_EQ(type.subtype, media::MEDIASUBTYPE_YUY2);
    devices::BandWord band;
    ASSERT_TRUE(devices::ReadBand(shown.data(), shown.size(), testsupport::FormatOf(type), &band));
    EXPECT_EQ(band.input, 0);
    EXPECT_EQ(band.channel, 4);

    // A second start: layouts with a still grabber already have its callback; the preview goes on.
    const int64_t before = frames();
    EXPECT_EQ(StartPreview(&handle), layout <= CAPTURE_MODE_720X480 ? TVAPI_ERR_RUN : TVAPI_OK);
    EXPECT_TRUE(testsupport::pollFor([&] { return frames() >= before + 10; }));

    size_t from = watch.Count();
    ASSERT_EQ(SetChannel_C(&handle, 6, 6), TVAPI_OK);
    auto at =
        firstFrame(watch, from, [](const devices::BandWord& b) { return b.input == 0 && b.channel == 6; });
    ASSERT_TRUE(at.has_value()) << "channel 6 never shown";
    EXPECT_LT(*at, 3u) << "frames shown after the change before channel 6";

    from = watch.Count();
    ASSERT_EQ(SetInputMode_C(&handle, INPUT_SOURCE_COMPOSITE), TVAPI_OK);
    at = firstFrame(watch, from, [](const devices::BandWord& b) { return b.input == 1; });
    EXPECT_TRUE(at.has_value()) << "the composite source never shown";

    // The label: top right, only once it is made visible.
    const std::vector<uint8_t> off1 = pictureAfter(3);
    const std::vector<uint8_t> off2 = pictureAfter(3);
    const int w = size.width, h = size.height;
    EXPECT_EQ(differing(off1, off2, size, w / 2, 0, w, h / 4), 0) << "something drawn while the label is off";
    ASSERT_EQ(SetChannelVisible_C(&handle, TRUE), TVAPI_OK);
    const std::vector<uint8_t> on = pictureAfter(3);
    EXPECT_GT(differing(off1, on, size, w / 2, 0, w, h / 4), 100) << "no label top right";
    EXPECT_EQ(differing(off1, on, size, w / 2, h / 2, w, h), 0) << "the label reaches the bottom half";
    EXPECT_EQ(differing(off1, on, size, 0, 0, w / 4, h / 4), 0) << "the label reaches the top left";

    ASSERT_EQ(PausePreview(&handle), TVAPI_OK);
    ASSERT_EQ(GetState_C(&handle, &state), TVAPI_OK);
    EXPECT_EQ(state, 1);
    ASSERT_EQ(StopPreview(&handle), TVAPI_OK);
    ASSERT_EQ(GetState_C(&handle, &state), TVAPI_OK);
    EXPECT_EQ(state, 0);
    EXPECT_FALSE(capture().StillCallbackAttached());
}

INSTANTIATE_TEST_SUITE_P(Layouts, PreviewLayout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<_CAPTURE_MODE>& info) {
                             return "Layout" + std::to_string(static_cast<int>(info.param));
                         });

}  // namespace
}  // namespace brisklettest
