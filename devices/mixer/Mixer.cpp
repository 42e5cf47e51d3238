/*
 * Implements the Windows multimedia mixer calls on top of interchangeable backends. mixerOpen
 * picks a backend by device number, opens a session on it and files both under a new handle; later
 * calls look the handle up, lock that one mixer and ask its session for the MixerModel. Line and
 * control queries are answered from that model, and control values go through the session's Read
 * and Write. Two kinds of lock are in use: the one in State guards the handle table and the test
 * devices, the one in OpenMixer guards a session. The first is released before the second is
 * taken, so a slow session doesn't block calls on other mixers.
 */
#include "Mixer.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "MixerBackend.h"
#include "MixerDevices.h"

namespace devices {

MixerSession::~MixerSession() = default;
MixerBackend::~MixerBackend() = default;

// The length of a control's full value list, stored channel by channel with the items of one
// channel together. A plain fader on a stereo line has 2 * 1 = 2 values; a uniform control with 3
// items has 1 * 3 = 3, whatever the line's channel count.
uint32_t ControlValueCount(const MixerLineModel& line, const MixerControlModel& control) {
    const uint32_t channels = (control.flags & MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : line.channels;
    const uint32_t items = (control.flags & MIXERCONTROL_CONTROLF_MULTIPLE) ? control.items : 1;
    return channels * items;
}

namespace {

struct OpenMixer {
    // Declared before the session so that it is destroyed after it: a session may point into its
    // backend, as MemoryMixer's does.
    std::shared_ptr<MixerBackend> backend;
    std::unique_ptr<MixerSession> session;
    std::mutex mutex;  // one call at a time on a session
};

struct State {
    std::mutex mutex;
    // Unset means the system's devices are used; a set but empty list means there are no mixers at
    // all.
    std::optional<std::vector<std::shared_ptr<MixerBackend>>> testing;
    std::map<uintptr_t, std::shared_ptr<OpenMixer>> open;
    // It only counts up, so the handle of a closed mixer is not given out again and a stale one
    // fails the lookup.
    uintptr_t next = 0x4D580001;  // never a device number
};

State& state() {
    static State s;
    return s;
}

// The caller gets its own share of the entry, so a mixerClose on another thread can't destroy the
// mutex it is about to lock. The session may be gone by then, so each caller checks it again after
// locking.
std::shared_ptr<OpenMixer> lookup(uintptr_t handle) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.open.find(handle);
    return it == s.open.end() ? nullptr : it->second;
}

// Cuts the name to size - 1 bytes and leaves the rest zero, so the result is terminated. The size
// must be at least 1, or size - 1 would wrap around.
void copyName(char* to, size_t size, const std::string& from) {
    std::memset(to, 0, size);
    std::memcpy(to, from.data(), std::min(size - 1, from.size()));
}

constexpr uint32_t kDestinationSource = 0xFFFF;

// Packs the destination into the high 16 bits and the source into the low 16. Source 2 of
// destination 1 is 0x00010002, and destination 1 itself is 0x0001FFFF, so a real source index must
// stay below 0xFFFF.
uint32_t lineId(uint32_t destination, uint32_t source) {
    return destination << 16 | source;
}

// The line of an id, or null.
const MixerLineModel* findLine(const MixerModel& m, uint32_t id, uint32_t* destination, uint32_t* source) {
    // The two outputs are not set when the destination is out of range, so callers must test the
    // returned line before using them.
    const uint32_t d = id >> 16, s = id & 0xFFFF;
    if (d >= m.destinations.size()) return nullptr;
    const auto& dest = m.destinations[d];
    *destination = d;
    *source = s;
    if (s == kDestinationSource) return &dest.line;
    return s < dest.sources.size() ? &dest.sources[s] : nullptr;
}

// Searches the whole mixer, each destination's own line before its sources, and also reports the
// line the control sits on, because the value count depends on that line's channels.
const MixerControlModel* findControl(const MixerModel& m, uint32_t controlId, const MixerLineModel** line) {
    auto inLine = [&](const MixerLineModel& l) -> const MixerControlModel* {
        for (const auto& c : l.controls)
            if (c.id == controlId) {
                *line = &l;
                return &c;
            }
        return nullptr;
    };
    for (const auto& d : m.destinations) {
        if (auto* c = inLine(d.line)) return c;
        for (const auto& s : d.sources)
            if (auto* c = inLine(s)) return c;
    }
    return nullptr;
}

// Indices must already be checked. They are passed by value because callers read them from the
// very structure that is cleared here. A destination line reports source 0; its id and the missing
// source flag are what tell it apart from the first source.
void fillLine(const MixerModel& m, uint32_t d, uint32_t s, MIXERLINE* out) {
    const auto& dest = m.destinations[d];
    const MixerLineModel& l = s == kDestinationSource ? dest.line : dest.sources[s];
    const uint32_t cb = out->cbStruct;
    std::memset(out, 0, sizeof *out);
    // The caller's size is put back after the clearing, so the structure can be passed to another
    // query as it is.
    out->cbStruct = cb;
    out->dwDestination = d;
    out->dwSource = s == kDestinationSource ? 0 : s;
    out->dwLineID = lineId(d, s);
    out->fdwLine = MIXERLINE_LINEF_ACTIVE | (s == kDestinationSource ? 0 : MIXERLINE_LINEF_SOURCE);
    out->dwComponentType = l.componentType;
    out->cChannels = l.channels;
    out->cConnections = s == kDestinationSource ? static_cast<uint32_t>(dest.sources.size()) : 0;
    out->cControls = static_cast<uint32_t>(l.controls.size());
    copyName(out->szShortName, sizeof out->szShortName, l.shortName.empty() ? l.name : l.shortName);
    copyName(out->szName, sizeof out->szName, l.name);
    out->Target.dwType = dest.line.componentType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN
                             ? MIXERLINE_TARGETTYPE_WAVEIN
                             : MIXERLINE_TARGETTYPE_WAVEOUT;
    out->Target.wMid = m.manufacturer;
    out->Target.wPid = m.product;
    out->Target.vDriverVersion = m.driverVersion;
    copyName(out->Target.szPname, sizeof out->Target.szPname, m.productName);
}

void fillControl(const MixerControlModel& c, MIXERCONTROL* out) {
    std::memset(out, 0, sizeof *out);
    out->cbStruct = sizeof *out;
    out->dwControlID = c.id;
    out->dwControlType = c.type;
    out->fdwControl = c.flags;
    // Zero, not one, marks a control without multiple items; checkDetails expects the same zero
    // back from the caller.
    out->cMultipleItems = (c.flags & MIXERCONTROL_CONTROLF_MULTIPLE) ? c.items : 0;
    copyName(out->szShortName, sizeof out->szShortName, c.shortName.empty() ? c.name : c.shortName);
    copyName(out->szName, sizeof out->szName, c.name);
    out->Bounds.dwMinimum = c.minimum;
    out->Bounds.dwMaximum = c.maximum;
    out->Metrics.cSteps = c.steps;
}

// The channel and item shape a caller's details must have; cChannels may be 1 (all channels as one).
MMRESULT checkDetails(const MixerLineModel& line, const MixerControlModel& c, const MIXERCONTROLDETAILS* d,
                      uint32_t* channels, uint32_t* items) {
    if (!d || d->cbStruct < sizeof(MIXERCONTROLDETAILS) || !d->paDetails ||
        d->cbDetails != sizeof(MIXERCONTROLDETAILS_UNSIGNED))
        return MMSYSERR_INVALPARAM;
    const bool uniform = c.flags & MIXERCONTROL_CONTROLF_UNIFORM;
    const uint32_t lineChannels = uniform ? 1 : line.channels;
    if (d->cChannels != 1 && d->cChannels != lineChannels) return MMSYSERR_INVALPARAM;
    // The caller must state 0 for a control without multiple items, yet such a control still has
    // one value per channel, which is why items is reported as 1 below.
    const uint32_t want = (c.flags & MIXERCONTROL_CONTROLF_MULTIPLE) ? c.items : 0;
    if (d->cMultipleItems != want) return MMSYSERR_INVALPARAM;
    *channels = d->cChannels;
    *items = want ? want : 1;
    return MMSYSERR_NOERROR;
}

}  // namespace

std::vector<std::shared_ptr<MixerBackend>> MixerDevices() {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (s.testing) return *s.testing;
    }
    // Called after the lock is released, so listing the system's devices doesn't hold up calls
    // that need the handle table.
    return SystemMixerDevices();
}

void SetMixerDevicesForTesting(std::vector<std::shared_ptr<MixerBackend>> devices) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.testing = std::move(devices);
}

void ResetMixerDevices() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.testing.reset();
}

uint32_t OpenMixerCount() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return static_cast<uint32_t>(s.open.size());
}

uint32_t mixerGetNumDevs() {
    return static_cast<uint32_t>(MixerDevices().size());
}

MMRESULT mixerOpen(HMIXER* mixer, uint32_t deviceId, uintptr_t, uintptr_t, uint32_t flags) {
    if (!mixer) return MMSYSERR_INVALPARAM;
    *mixer = nullptr;
    if (flags != 0) return MMSYSERR_INVALFLAG;  // no callbacks: nothing here notifies
    auto devices = MixerDevices();
    // Tells a machine with no mixers from a number that is too high: with two devices, number 2
    // gives MMSYSERR_BADDEVICEID.
    if (deviceId >= devices.size()) return devices.empty() ? MMSYSERR_NODRIVER : MMSYSERR_BADDEVICEID;
    auto open = std::make_shared<OpenMixer>();
    open->backend = devices[deviceId];
    // The handle is made only once a session exists, so a failed open leaves no entry in the table
    // and the caller's handle stays null.
    MMRESULT r = open->backend->Open(&open->session);
    if (r != MMSYSERR_NOERROR) return r;
    if (!open->session) return MMSYSERR_ERROR;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const uintptr_t handle = s.next++;
    s.open[handle] = open;
    *mixer = reinterpret_cast<HMIXER>(handle);
    return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer) {
    std::shared_ptr<OpenMixer> open;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        auto it = s.open.find(reinterpret_cast<uintptr_t>(mixer));
        if (it == s.open.end()) return MMSYSERR_INVALHANDLE;
        open = it->second;
        // Removing the entry first makes new calls fail at the lookup. A call that found it
        // earlier but locks later sees the null session and returns MMSYSERR_INVALHANDLE.
        s.open.erase(it);
    }
    std::lock_guard lock(open->mutex);  // a call still running on it ends first
    open->session.reset();
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetDevCaps(uintptr_t deviceIdOrMixer, MIXERCAPS* caps, uint32_t capsSize) {
    if (!caps || capsSize < sizeof(MIXERCAPS)) return MMSYSERR_INVALPARAM;
    auto fill = [&](MixerSession& session) {
        const MixerModel* m = nullptr;
        MMRESULT r = session.Describe(&m);
        if (r != MMSYSERR_NOERROR) return r;
        std::memset(caps, 0, sizeof *caps);
        caps->wMid = m->manufacturer;
        caps->wPid = m->product;
        caps->vDriverVersion = m->driverVersion;
        copyName(caps->szPname, sizeof caps->szPname, m->productName);
        caps->cDestinations = static_cast<uint32_t>(m->destinations.size());
        return MMSYSERR_NOERROR;
    };
    // The argument may be a handle or a device number. Open handles are tried first, and as they
    // start at 0x4D580001 a small device number can't match one.
    if (auto open = lookup(deviceIdOrMixer)) {
        std::lock_guard lock(open->mutex);
        if (!open->session) return MMSYSERR_INVALHANDLE;
        return fill(*open->session);
    }
    auto devices = MixerDevices();
    if (deviceIdOrMixer >= devices.size()) return MMSYSERR_BADDEVICEID;
    // A session just for this call, closed on return. It is declared after the device list, so it
    // ends before the list lets go of its backend.
    std::unique_ptr<MixerSession> session;
    MMRESULT r = devices[deviceIdOrMixer]->Open(&session);
    if (r != MMSYSERR_NOERROR) return r;
    return session ? fill(*session) : MMSYSERR_ERROR;
}

MMRESULT mixerGetLineInfo(HMIXER mixer, MIXERLINE* line, uint32_t flags) {
    auto open = lookup(reinterpret_cast<uintptr_t>(mixer));
    if (!open) return MMSYSERR_INVALHANDLE;
    if (!line || line->cbStruct < sizeof(MIXERLINE)) return MMSYSERR_INVALPARAM;
    std::lock_guard lock(open->mutex);
    if (!open->session) return MMSYSERR_INVALHANDLE;
    const MixerModel* m = nullptr;
    MMRESULT r = open->session->Describe(&m);
    if (r != MMSYSERR_NOERROR) return r;
    // Flags are compared as a whole, so a known query combined with an extra bit ends in
    // MMSYSERR_INVALFLAG.
    switch (flags) {
        case MIXER_GETLINEINFOF_DESTINATION:
            if (line->dwDestination >= m->destinations.size()) return MMSYSERR_INVALPARAM;
            fillLine(*m, line->dwDestination, kDestinationSource, line);
            return MMSYSERR_NOERROR;
        case MIXER_GETLINEINFOF_SOURCE:
            if (line->dwDestination >= m->destinations.size() ||
                line->dwSource >= m->destinations[line->dwDestination].sources.size())
                return MMSYSERR_INVALPARAM;
            fillLine(*m, line->dwDestination, line->dwSource, line);
            return MMSYSERR_NOERROR;
        case MIXER_GETLINEINFOF_LINEID: {
            uint32_t d, s;
            if (!findLine(*m, line->dwLineID, &d, &s)) return MIXERR_INVALLINE;
            fillLine(*m, d, s, line);
            return MMSYSERR_NOERROR;
        }
        default:
            return MMSYSERR_INVALFLAG;
    }
}

MMRESULT mixerGetLineControls(HMIXER mixer, MIXERLINECONTROLS* controls, uint32_t flags) {
    auto open = lookup(reinterpret_cast<uintptr_t>(mixer));
    if (!open) return MMSYSERR_INVALHANDLE;
    if (!controls || controls->cbStruct < sizeof(MIXERLINECONTROLS) ||
        controls->cbmxctrl < sizeof(MIXERCONTROL) || !controls->pamxctrl)
        return MMSYSERR_INVALPARAM;
    std::lock_guard lock(open->mutex);
    if (!open->session) return MMSYSERR_INVALHANDLE;
    const MixerModel* m = nullptr;
    MMRESULT r = open->session->Describe(&m);
    if (r != MMSYSERR_NOERROR) return r;
    // Steps by the caller's element size, which may be larger than MIXERCONTROL: with cbmxctrl
    // 200, element 2 starts at byte 400.
    auto at = [&](uint32_t i) {
        return reinterpret_cast<MIXERCONTROL*>(reinterpret_cast<char*>(controls->pamxctrl) +
                                               i * controls->cbmxctrl);
    };
    switch (flags) {
        case MIXER_GETLINECONTROLSF_ALL: {
            uint32_t d, s;
            const MixerLineModel* l = findLine(*m, controls->dwLineID, &d, &s);
            if (!l) return MIXERR_INVALLINE;
            // The count must match exactly, since it is the caller's statement of how many
            // elements its array holds; callers get it from cControls of mixerGetLineInfo.
            if (controls->cControls != l->controls.size()) return MMSYSERR_INVALPARAM;
            // The session can refuse here, before anything is written to the caller's array.
            r = open->session->CheckControls(controls->dwLineID);
            if (r != MMSYSERR_NOERROR) return r;
            for (uint32_t i = 0; i < l->controls.size(); ++i)
                fillControl(l->controls[i], at(i));
            return MMSYSERR_NOERROR;
        }
        case MIXER_GETLINECONTROLSF_ONEBYID: {
            const MixerLineModel* l = nullptr;
            // The control id is enough for this query; dwLineID is not read.
            const MixerControlModel* c = findControl(*m, controls->dwControlID, &l);
            if (!c) return MIXERR_INVALCONTROL;
            fillControl(*c, at(0));
            return MMSYSERR_NOERROR;
        }
        case MIXER_GETLINECONTROLSF_ONEBYTYPE: {
            uint32_t d, s;
            const MixerLineModel* l = findLine(*m, controls->dwLineID, &d, &s);
            if (!l) return MIXERR_INVALLINE;
            // The first control of the type in model order wins if the line has several.
            for (const auto& c : l->controls)
                if (c.type == controls->dwControlType) {
                    fillControl(c, at(0));
                    return MMSYSERR_NOERROR;
                }
            return MIXERR_INVALCONTROL;
        }
        default:
            return MMSYSERR_INVALFLAG;
    }
}

namespace {

// The steps both detail calls share: the handle, the flags, the control and the shape of the
// caller's details; then `use` with the session, the control's line, the control, and the
// channels and items the caller gave.
template <class Use>
MMRESULT withDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, uint32_t flags, Use use) {
    auto open = lookup(reinterpret_cast<uintptr_t>(mixer));
    if (!open) return MMSYSERR_INVALHANDLE;
    if (flags != MIXER_GETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
    if (!details) return MMSYSERR_INVALPARAM;
    // Held until `use` returns, so the model lookup and the read or write that follows form one
    // step for other calls on this handle.
    std::lock_guard lock(open->mutex);
    if (!open->session) return MMSYSERR_INVALHANDLE;
    const MixerModel* m = nullptr;
    MMRESULT r = open->session->Describe(&m);
    if (r != MMSYSERR_NOERROR) return r;
    const MixerLineModel* line = nullptr;
    const MixerControlModel* c = findControl(*m, details->dwControlID, &line);
    if (!c) return MIXERR_INVALCONTROL;
    uint32_t channels, items;
    r = checkDetails(*line, *c, details, &channels, &items);
    if (r != MMSYSERR_NOERROR) return r;
    return use(*open->session, *line, *c, channels, items);
}

}  // namespace

MMRESULT mixerGetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, uint32_t flags) {
    return withDetails(mixer, details, flags,
                       [&](MixerSession& session, const MixerLineModel& line, const MixerControlModel& c,
                           uint32_t channels, uint32_t items) {
                           std::vector<uint32_t> values;
                           MMRESULT r = session.Read(c.id, &values);
                           if (r != MMSYSERR_NOERROR) return r;
                           // The copy below trusts this length: a shorter list from the session
                           // would make it read past the end.
                           if (values.size() != ControlValueCount(line, c)) return MMSYSERR_ERROR;
                           // All channels asked as one read the first channel's items.
                           std::memcpy(details->paDetails, values.data(),
                                       sizeof(uint32_t) * channels * items);
                           return MMSYSERR_NOERROR;
                       });
}

MMRESULT mixerSetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, uint32_t flags) {
    // withDetails tests the flags against the get constant, so the set call relies on both having
    // the same value.
    static_assert(MIXER_SETCONTROLDETAILSF_VALUE == MIXER_GETCONTROLDETAILSF_VALUE);
    return withDetails(mixer, details, flags,
                       [&](MixerSession& session, const MixerLineModel& line, const MixerControlModel& c,
                           uint32_t channels, uint32_t items) {
                           const auto* in = static_cast<const uint32_t*>(details->paDetails);
                           // The whole input is checked before the write, so one value out of
                           // bounds leaves the control unchanged.
                           for (uint32_t i = 0; i < channels * items; ++i)
                               if (in[i] < c.minimum || in[i] > c.maximum) return MIXERR_INVALVALUE;
                           // All channels given as one take the same items.
                           std::vector<uint32_t> values(ControlValueCount(line, c));
                           // With one channel given for a stereo control of 3 items, i runs from 0
                           // to 5 and i % 3 takes inputs 0, 1, 2, 0, 1, 2. A single fader value of
                           // 500 becomes 500, 500. With all channels given, the input is copied
                           // one to one.
                           for (uint32_t i = 0; i < values.size(); ++i)
                               values[i] = in[channels == 1 ? i % items : i];
                           return session.Write(c.id, values);
                       });
}

}  // namespace devices
