/*
 * The static open, close and ioctl turn plain function calls into work on one object: they find it
 * through `active`, take its mutex and, for ioctl, pass the request to handle(). handle() keeps
 * the frequency, input, standard, sound mode and control values in members, answers reads from
 * them, and logs a change only after the value was accepted and stored. Signal and sound channels
 * are not stored but worked out from the frequency and input at each VIDIOC_G_TUNER. The pointer
 * is process-wide, so one instance at a time can serve the calls.
 */
#include "FakeV4l2Device.h"

#include <cerrno>
#include <cstring>

#include "CardDevices.h"
#include "V4l2SystemCalls.h"

namespace testsupport {
namespace {

// The system-call table holds static functions that get no object, so they look here. While it is
// null, open fails with ENOENT, and close and ioctl with EBADF.
FakeV4l2Device* active = nullptr;
// The first open returns 7000, a second one made while the first is still open 7001. No kernel
// descriptor stands behind these numbers; lower ones are refused with EBADF.
constexpr int kFirstFd = 7000;

struct ControlDef {
    uint32_t id;
    const char* name;
    int32_t min, max, step, def;
    v4l2_ctrl_type type;
};
// Start values, known ids and accepted ranges are all taken from this table, so a new row is
// enough to add a control. A name must fit the 32 bytes of v4l2_queryctrl::name with its
// terminator, as it is copied by strcpy.
const ControlDef kControls[] = {
    {V4L2_CID_BRIGHTNESS, "brightness", 0, 255, 1, 128, V4L2_CTRL_TYPE_INTEGER},
    {V4L2_CID_CONTRAST, "contrast", 0, 127, 1, 64, V4L2_CTRL_TYPE_INTEGER},
    {V4L2_CID_SATURATION, "saturation", 0, 127, 1, 64, V4L2_CTRL_TYPE_INTEGER},
    {V4L2_CID_HUE, "hue", -128, 127, 1, 0, V4L2_CTRL_TYPE_INTEGER},
    {V4L2_CID_COLOR_KILLER, "color-killer", 0, 1, 1, 0, V4L2_CTRL_TYPE_BOOLEAN},
    {V4L2_CID_AUDIO_MUTE, "mute", 0, 1, 1, 0, V4L2_CTRL_TYPE_BOOLEAN},
};
const ControlDef* control(uint32_t id) {
    for (auto& c : kControls)
        if (c.id == id) return &c;
    return nullptr;
}

// The position is the V4L2 input index, and index 0 is the one that carries the tuner.
// VIDIOC_ENUMINPUT and VIDIOC_S_INPUT compare with a literal 3, which has to follow the length of
// this list.
const char* const kInputs[] = {"Television", "Composite1", "S-Video"};

const char* audmodeName(uint32_t m) {
    switch (m) {
        case V4L2_TUNER_MODE_MONO:
            return "MONO";
        case V4L2_TUNER_MODE_STEREO:
            return "STEREO";
        case V4L2_TUNER_MODE_LANG1:
            return "LANG1";
        case V4L2_TUNER_MODE_LANG2:
            return "LANG2";
        case V4L2_TUNER_MODE_LANG1_LANG2:
            return "LANG1_LANG2";
    }
    // VIDIOC_S_TUNER refuses modes above V4L2_TUNER_MODE_LANG1_LANG2 before it asks for a name, so
    // its log entries do not get here.
    return "?";
}

}  // namespace

FakeV4l2Device::FakeV4l2Device(devices::CardConfig stations) : stations_(std::move(stations)) {
    for (auto& c : kControls)
        controls_[c.id] = c.def;
    // Set before the table is installed and the cards are registered, because calls that arrive
    // while it is null are refused.
    active = this;
    devices::SetV4l2SystemCalls({&FakeV4l2Device::open, &FakeV4l2Device::close, &FakeV4l2Device::ioctl});
    devices::RegisterCardDevices();
}

FakeV4l2Device::~FakeV4l2Device() {
    devices::ResetV4l2SystemCalls();
    devices::RegisterCardDevices();  // drops the fake's card, which closes its descriptor here
    // Cleared last: close() needs the pointer to count down the descriptor that the registration
    // above gives up.
    active = nullptr;
}

std::vector<std::string> FakeV4l2Device::Log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void FakeV4l2Device::ClearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

uint32_t FakeV4l2Device::FrequencyUnits() const {
    std::lock_guard lock(mutex_);
    return frequency_;
}

int FakeV4l2Device::OpenDescriptors() const {
    std::lock_guard lock(mutex_);
    return open_;
}

// Takes no lock: handle() calls it with mutex_ already held, and std::mutex cannot be locked twice
// by one thread.
void FakeV4l2Device::log(std::string entry) {
    log_.push_back(std::move(entry));
}

// Needs mutex_ held by the caller. The frequency counts in sixteenths of a MHz, so 3680 becomes
// 3680 * 1000 / 16 = 230000 kHz.
const devices::Station* FakeV4l2Device::station() const {
    // The fake's tuner has no antenna or cable side: any station at the frequency is received.
    const uint32_t kHz = static_cast<uint32_t>(uint64_t{frequency_} * 1000 / 16);
    // The first station in list order within kPullInKHz, limit included, wins. The smaller value
    // is taken from the larger because an unsigned difference would wrap below zero.
    for (const auto& s : stations_.stations) {
        const uint32_t d = s.carrierKHz > kHz ? s.carrierKHz - kHz : kHz - s.carrierKHz;
        if (d <= devices::kPullInKHz) return &s;
    }
    return nullptr;
}

int FakeV4l2Device::open(const char* path, int) {
    if (!active || std::strcmp(path, kPath) != 0) {
        errno = ENOENT;
        return -1;
    }
    std::lock_guard lock(active->mutex_);
    return kFirstFd + active->open_++;
}

int FakeV4l2Device::close(int fd) {
    if (!active || fd < kFirstFd) {
        errno = EBADF;
        return -1;
    }
    std::lock_guard lock(active->mutex_);
    --active->open_;
    return 0;
}

int FakeV4l2Device::ioctl(int fd, unsigned long request, void* argument) {
    if (!active || fd < kFirstFd) {
        errno = EBADF;
        return -1;
    }
    std::lock_guard lock(active->mutex_);
    return active->handle(request, argument);
}

// Runs under the lock taken in ioctl(). A refused request returns -1 with errno set and leaves
// state and log as they were.
int FakeV4l2Device::handle(unsigned long request, void* argument) {
    auto fail = [](int e) {
        errno = e;
        return -1;
    };
    switch (request) {
        case VIDIOC_QUERYCAP: {
            auto* c = static_cast<v4l2_capability*>(argument);
            std::memset(c, 0, sizeof *c);
            std::strcpy(reinterpret_cast<char*>(c->driver), "fake");
            std::strcpy(reinterpret_cast<char*>(c->card), kCardName);
            c->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_TUNER | V4L2_CAP_AUDIO | V4L2_CAP_STREAMING;
            return 0;
        }
        case VIDIOC_G_TUNER: {
            auto* t = static_cast<v4l2_tuner*>(argument);
            if (t->index != 0) return fail(EINVAL);
            std::memset(t, 0, sizeof *t);
            std::strcpy(reinterpret_cast<char*>(t->name), "Television");
            t->type = V4L2_TUNER_ANALOG_TV;
            t->capability =
                V4L2_TUNER_CAP_NORM | V4L2_TUNER_CAP_STEREO | V4L2_TUNER_CAP_LANG1 | V4L2_TUNER_CAP_LANG2;
            t->rangelow = 44 * 16;
            t->rangehigh = 958 * 16;
            t->audmode = audmode_;
            // A station is received only through input 0; on the other inputs the signal reads 0
            // and the sound mono, whatever the frequency.
            const devices::Station* s = input_ == 0 ? station() : nullptr;
            t->signal = s ? 0xFFFF : 0;
            t->rxsubchans =
                !s                                         ? V4L2_TUNER_SUB_MONO
                : s->kind == devices::SoundKind::Stereo    ? V4L2_TUNER_SUB_MONO | V4L2_TUNER_SUB_STEREO
                : s->kind == devices::SoundKind::Bilingual ? V4L2_TUNER_SUB_LANG1 | V4L2_TUNER_SUB_LANG2
                                                           : V4L2_TUNER_SUB_MONO;
            return 0;
        }
        case VIDIOC_S_TUNER: {
            auto* t = static_cast<v4l2_tuner*>(argument);
            if (t->index != 0 || t->audmode > V4L2_TUNER_MODE_LANG1_LANG2) return fail(EINVAL);
            audmode_ = t->audmode;
            log(std::string("S_TUNER ") + audmodeName(audmode_));
            return 0;
        }
        case VIDIOC_G_FREQUENCY: {
            auto* f = static_cast<v4l2_frequency*>(argument);
            if (f->tuner != 0) return fail(EINVAL);
            f->type = V4L2_TUNER_ANALOG_TV;
            f->frequency = frequency_;
            return 0;
        }
        case VIDIOC_S_FREQUENCY: {
            auto* f = static_cast<v4l2_frequency*>(argument);
            // The limits are the same 704 and 15328 that VIDIOC_G_TUNER reports as its range, both
            // included.
            if (f->tuner != 0 || f->type != V4L2_TUNER_ANALOG_TV || f->frequency < 44 * 16 ||
                f->frequency > 958 * 16)
                return fail(EINVAL);
            frequency_ = f->frequency;
            log("S_FREQUENCY " + std::to_string(frequency_));
            return 0;
        }
        case VIDIOC_ENUMINPUT: {
            auto* in = static_cast<v4l2_input*>(argument);
            if (in->index >= 3) return fail(EINVAL);
            // Saved because the memset below wipes the whole structure, the caller's index with
            // it.
            const uint32_t index = in->index;
            std::memset(in, 0, sizeof *in);
            in->index = index;
            std::strcpy(reinterpret_cast<char*>(in->name), kInputs[index]);
            in->type = index == 0 ? V4L2_INPUT_TYPE_TUNER : V4L2_INPUT_TYPE_CAMERA;
            in->std = V4L2_STD_NTSC;
            return 0;
        }
        case VIDIOC_G_INPUT:
            *static_cast<int*>(argument) = static_cast<int>(input_);
            return 0;
        case VIDIOC_S_INPUT: {
            const int i = *static_cast<int*>(argument);
            if (i < 0 || i >= 3) return fail(EINVAL);
            input_ = static_cast<uint32_t>(i);
            log("S_INPUT " + std::to_string(i));
            return 0;
        }
        case VIDIOC_S_STD: {
            const v4l2_std_id id = *static_cast<v4l2_std_id*>(argument);
            // One NTSC bit in common is enough, and the id is stored as given. The log names exact
            // ids only, so the whole V4L2_STD_NTSC set is accepted but logged as "S_STD other".
            if (!(id & V4L2_STD_NTSC)) return fail(EINVAL);
            std_ = id;
            log(id == V4L2_STD_NTSC_M_JP ? "S_STD NTSC-M-JP"
                : id == V4L2_STD_NTSC_M  ? "S_STD NTSC-M"
                                         : "S_STD other");
            return 0;
        }
        case VIDIOC_G_STD:
            *static_cast<v4l2_std_id*>(argument) = std_;
            return 0;
        case VIDIOC_QUERYCTRL: {
            auto* q = static_cast<v4l2_queryctrl*>(argument);
            // Only exact ids are found; an id carrying V4L2_CTRL_FLAG_NEXT_CTRL matches no row and
            // gets EINVAL.
            const ControlDef* c = control(q->id);
            if (!c) return fail(EINVAL);
            std::memset(q, 0, sizeof *q);
            q->id = c->id;
            q->type = c->type;
            std::strcpy(reinterpret_cast<char*>(q->name), c->name);
            q->minimum = c->min;
            q->maximum = c->max;
            q->step = c->step;
            q->default_value = c->def;
            return 0;
        }
        case VIDIOC_G_CTRL: {
            auto* v = static_cast<v4l2_control*>(argument);
            // Checked before the map is read, since operator[] would add an entry for an unknown
            // id.
            if (!control(v->id)) return fail(EINVAL);
            v->value = controls_[v->id];
            return 0;
        }
        case VIDIOC_S_CTRL: {
            auto* v = static_cast<v4l2_control*>(argument);
            const ControlDef* c = control(v->id);
            if (!c) return fail(EINVAL);
            // Out-of-range values are refused, not clamped: brightness 256 gives ERANGE and the
            // old value stays.
            if (v->value < c->min || v->value > c->max) return fail(ERANGE);
            controls_[v->id] = v->value;
            log(std::string("S_CTRL ") + c->name + " " + std::to_string(v->value));
            return 0;
        }
        default:
            // ENOTTY is the usual V4L2 answer for an ioctl the driver does not implement.
            return fail(ENOTTY);
    }
}

}  // namespace testsupport
