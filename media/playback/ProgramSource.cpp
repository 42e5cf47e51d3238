// The players' sources: "tvsfilesource" plays a finished program-stream file, "tvstimeshiftsource"
// follows a file that another graph is writing (it waits at the end instead of ending until the
// writer finishes). Both read in BYTES format, push mode only, and turn a seek in time into a read
// from the group of pictures at or before the target (the demuxer's own estimate lands late and
// freezes the picture); the splitter then starts its segments at that group's I-picture.
// Pin "Output".

#include <gst/base/gstbasesrc.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "IFileSourceFilter.h"
#include "IProgramSource.h"
#include "ITimeShiftSource.h"
#include "PinMetadata.h"
#include "PlaybackElements.h"
#include "ProgramFile.h"
#include "ThreadAnnotations.h"

GST_DEBUG_CATEGORY_STATIC(tvs_program_source_debug);
#define GST_CAT_DEFAULT tvs_program_source_debug

namespace {

using media::FAILED;
using media::HRESULT;
using media::SUCCEEDED;
using media::playback::ProgramFile;

// The state behind one source element, reached by the application through the three interfaces and
// by the element callbacks below. A seek goes out from SeekTo as an event, comes back in
// prepareSeekSegment, which picks the group and stores it with setKey, and create then reads from
// that group's offset. The splitter asks for the stored group through the segment origin query.
// mutex_ guards the stored group, the pending seek result, the name and the last position; times
// are in 100 ns units unless a name says milliseconds.
class SourceCore : public media::IFileSourceFilter,
                   public media::IProgramSource,
                   public media::ITimeShiftSource {
  public:
    SourceCore(GstBaseSrc* element, bool growing) : element_(element), growing_(growing) {}

    // IFileSourceFilter
    HRESULT Load(const char* fileName, const media::AM_MEDIA_TYPE*) override {
        if (!fileName || !*fileName) return media::E_POINTER;
        // Opening closes the previous descriptor, which the streaming thread may be reading once
        // the element is paused or playing.
        if (GST_STATE(element_) > GST_STATE_READY) return media::VFW_E_WRONG_STATE;
        std::lock_guard lock(mutex_);
        if (!file.Open(fileName, growing_)) {
            // Taken before the logging call, which may change errno.
            const int error = errno;
            GST_WARNING_OBJECT(element_, "cannot open %s: %s", fileName, g_strerror(error));
            return error == ENOENT || error == ENOTDIR ? media::HRESULT_PATH_NOT_FOUND
                   : error == EACCES                   ? media::E_ACCESSDENIED
                                                       : media::E_FAIL;
        }
        name_ = fileName;
        resetKey();
        return media::S_OK;
    }
    HRESULT GetCurFile(std::string* fileName, media::AM_MEDIA_TYPE* type) override {
        if (!fileName) return media::E_POINTER;
        std::lock_guard lock(mutex_);
        if (name_.empty()) return media::E_FAIL;
        *fileName = name_;
        // The type is optional and comes back empty.
        if (type) *type = media::AM_MEDIA_TYPE{};
        return media::S_OK;
    }

    // IProgramSource
    HRESULT GetMediaDuration(int64_t* duration) override {
        if (!duration) return media::E_POINTER;
        if (!file.IsOpen()) return media::VFW_E_WRONG_STATE;
        *duration = file.Duration();
        // No picture in the file yet is reported like no file at all; for a growing file a later
        // call can succeed.
        return *duration < 0 ? media::VFW_E_WRONG_STATE : media::S_OK;
    }
    HRESULT SeekTo(int64_t position, double rate, bool toKeyPicture, int64_t* startPosition) override {
        if (!file.IsOpen()) return media::VFW_E_WRONG_STATE;
        auto key = file.KeyAtOrBefore(position);
        if (!key) return media::VFW_E_WRONG_STATE;
        // With a key picture at 48,000,000 and a request for 50,000,000, a key seek starts at
        // 48,000,000 and an accurate one at 50,000,000. The max covers a position before the first
        // picture.
        const int64_t start = toKeyPicture ? key->mediaTime : std::max(position, key->mediaTime);
        if (startPosition) *startPosition = start;
        {
            // The lock ends before the event is sent: sending runs prepareSeekSegment on this same
            // thread, which locks mutex_ again in keyFor, and a std::mutex cannot be locked twice.
            std::lock_guard lock(mutex_);
            lastPosition_ = start;
            found_ = key;  // the seek below asks for this group again: the scan is done once
            foundFor_ = start;
            foundToKey_ = toKeyPicture;
        }
        // An accurate seek asks for the position itself: the splitter's segments then begin there,
        // and the decoders drop what comes before it.
        const auto how = toKeyPicture ? GST_SEEK_FLAG_KEY_UNIT : GST_SEEK_FLAG_ACCURATE;
        // Seek events carry nanoseconds, hence the 100. Dividing by 100 on the way back gives
        // exactly foundFor_, so keyFor recognizes the seek. No stop position is set, so playback
        // runs to the end.
        GstEvent* seek = gst_event_new_seek(rate, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | how),
                                            GST_SEEK_TYPE_SET, start * 100, GST_SEEK_TYPE_NONE, -1);
        // A source that has not started keeps the seek for its start; a started one seeks the
        // whole graph, so every element flushes and the sinks preroll again.
        GstElement* target = GST_ELEMENT(element_);
        // Climbs to the outermost parent, the pipeline when there is one.
        if (GST_STATE(element_) >= GST_STATE_PAUSED) {
            for (GstObject* p = GST_OBJECT_PARENT(element_); p; p = GST_OBJECT_PARENT(p))
                target = GST_ELEMENT(p);
        }
        // The event belongs to the receiver from here, whether or not the seek succeeds.
        return gst_element_send_event(target, seek) ? media::S_OK : media::E_FAIL;
    }

    // ITimeShiftSource
    HRESULT GetDuration(int64_t* milliseconds) override {
        if (!milliseconds) return media::E_POINTER;
        int64_t d;
        HRESULT hr = GetMediaDuration(&d);
        if (FAILED(hr)) return hr;
        *milliseconds = d / 10000;
        return media::S_OK;
    }
    HRESULT GetPosition(int64_t* milliseconds) override {
        if (!milliseconds) return media::E_POINTER;
        GstElement* top = GST_ELEMENT(element_);
        // The outermost element is asked because the position being played is known at the sinks,
        // not at the source.
        for (GstObject* p = GST_OBJECT_PARENT(element_); p; p = GST_OBJECT_PARENT(p))
            top = GST_ELEMENT(p);
        gint64 position = -1;
        // Asked without the lock: the query may come back up to this source.
        const bool known = GST_STATE(element_) >= GST_STATE_PAUSED &&
                           gst_element_query_position(top, GST_FORMAT_TIME, &position) && position >= 0;
        // When the graph gives no position, the last known one is reported: the latest answer or
        // the start of the latest seek.
        std::lock_guard lock(mutex_);
        if (known) lastPosition_ = position / 100;
        *milliseconds = lastPosition_ / 10000;
        return media::S_OK;
    }
    HRESULT SetRecordingFinished() override {
        file.SetFinished();
        return media::S_OK;
    }
    HRESULT Seek(int64_t milliseconds, int32_t, int32_t) override {
        // The duration is read afresh, so the limit follows a recording as it grows.
        int64_t duration = 0;
        if (FAILED(GetMediaDuration(&duration))) return media::VFW_E_WRONG_STATE;
        // Clamped in milliseconds before the conversion, so a huge request cannot overflow. With
        // 600,000,000 units (60 s) recorded, a request for 75,000 ms becomes 60,000 ms and then
        // 600,000,000. The two unnamed arguments are ignored.
        const int64_t target = std::clamp<int64_t>(milliseconds, 0, duration / 10000) * 10000;
        return SeekTo(target, 1.0, true, nullptr);
    }

    // The group at or before a media time. A seek of SeekTo's says itself whether it shows from
    // the key picture (*toKey): the elements between may rewrite its flags.
    std::optional<ProgramFile::Key> keyFor(int64_t mediaTime, bool* toKey) {
        {
            std::lock_guard lock(mutex_);
            // A stored result serves one seek and is taken out as it is used.
            if (found_ && foundFor_ == mediaTime) {
                *toKey = foundToKey_;
                return std::exchange(found_, std::nullopt);
            }
            // A seek to another time makes the stored group stale. The lock is released before the
            // scan below, and *toKey keeps the value the caller took from the event's flags.
            found_.reset();
        }
        return file.KeyAtOrBefore(mediaTime);
    }

    // The group a new segment starts with, and the media time it is shown from (at or after the
    // group's key picture).
    void setKey(const ProgramFile::Key& key, int64_t start, double rate) {
        std::lock_guard lock(mutex_);
        key_ = key;
        // Nothing before the key picture can be decoded from this group, so the start never lies
        // ahead of it.
        start_ = std::max(start, key.mediaTime);
        rate_ = rate;
        haveKey_ = true;
    }
    bool key(ProgramFile::Key* out, int64_t* start = nullptr, double* rate = nullptr) {
        std::lock_guard lock(mutex_);
        // Before any seek the group is the beginning of the file, looked up on first use. While
        // the file holds no first picture this fails, and a later call tries again.
        if (!haveKey_) resetKeyLocked();
        *out = key_;
        if (start) *start = start_;
        if (rate) *rate = rate_;
        return haveKey_;
    }
    // The caller holds mutex_. The next key() call looks up the beginning of the new file.
    void resetKey() {
        haveKey_ = false;
        lastPosition_ = 0;
    }
    bool seenSeek(guint32 seqnum) {
        std::lock_guard lock(mutex_);
        // haveSeqnum_ keeps the first seek from being compared with the initial zero. Just the
        // latest number is remembered.
        if (haveSeqnum_ && seqnum == lastSeqnum_) return true;
        haveSeqnum_ = true;
        lastSeqnum_ = seqnum;
        return false;
    }

    ProgramFile file;

  private:
    // The caller holds mutex_. Byte 0 is media time 0, shown at the first picture's stream time.
    void resetKeyLocked() {
        int64_t scr, pts;
        if (!file.IsOpen() || !file.Origin(&scr, &pts)) return;
        key_ = {0, 0, pts};
        start_ = 0;
        rate_ = 1.0;
        haveKey_ = true;
    }

    // Borrowed: the element owns this core and deletes it in finalize.
    GstBaseSrc* element_;
    const bool growing_;
    std::mutex mutex_;
    std::string name_;
    ProgramFile::Key key_{0, 0, 0};
    int64_t start_ = 0;
    double rate_ = 1.0;
    // The group SeekTo found, waiting for its own event to return; foundFor_ and foundToKey_
    // belong to it.
    std::optional<ProgramFile::Key> found_;
    int64_t foundFor_ = 0;
    bool foundToKey_ = true;
    bool haveKey_ = false;
    int64_t lastPosition_ = 0;
    bool haveSeqnum_ = false;
    guint32 lastSeqnum_ = 0;
};

struct TvsProgramSource {
    GstBaseSrc parent;
    SourceCore* core;
};
struct TvsProgramSourceClass {
    GstBaseSrcClass parent_class;
    // Each registered type has its own class structure, so this one flag tells the two elements
    // apart while they share all the code.
    gboolean growing;
};

// Set by classInit for both types. Both derive directly from the base source, so the pointer is
// the same.
GstBaseSrcClass* parentClass = nullptr;

TvsProgramSource* source(gpointer p) {
    media::Acquire(p);
    return reinterpret_cast<TvsProgramSource*>(p);
}

// The core has three interface bases, and the cast in each of these functions picks the one handed
// out.
media::Interface* fileSourceInterface(GObject* object) {
    return static_cast<media::IFileSourceFilter*>(source(object)->core);
}
media::Interface* programSourceInterface(GObject* object) {
    return static_cast<media::IProgramSource*>(source(object)->core);
}
media::Interface* timeShiftInterface(GObject* object) {
    return static_cast<media::ITimeShiftSource*>(source(object)->core);
}

GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("video/mpeg, mpegversion=(int)2, systemstream=(boolean)true"));

gboolean start(GstBaseSrc* src) {
    SourceCore* core = source(src)->core;
    // Fails the change to PAUSED and posts an error on the bus, rather than starting with nothing
    // to read.
    if (!core->file.IsOpen()) {
        GST_ELEMENT_ERROR(src, RESOURCE, NOT_FOUND, ("no file loaded"), (nullptr));
        return FALSE;
    }
    // Clears an interrupt left from an earlier stop, which would otherwise end the first read at
    // once.
    core->file.Resume();
    return TRUE;
}

gboolean stop(GstBaseSrc* src) {
    source(src)->core->file.Resume();
    return TRUE;
}

gboolean getSize(GstBaseSrc* src, guint64* size) {
    // A base source ends at any size it is given: a growing file has none until it is finished.
    SourceCore* core = source(src)->core;
    if (!core->file.Finished()) return FALSE;
    *size = core->file.Size();
    return TRUE;
}

gboolean isSeekable(GstBaseSrc*) {
    return TRUE;
}

// Turns a seek in time into a segment in bytes. For 5 s the event holds 5,000,000,000 ns, or
// 50,000,000 units; if the group at or before it starts at 48,000,000, the segment begins at that
// group's byte offset. The times are stored in the core, because a byte segment cannot carry them.
gboolean prepareSeekSegment(GstBaseSrc* src, GstEvent* seek, GstSegment* segment) {
    SourceCore* core = source(src)->core;
    gdouble rate;
    GstFormat format;
    GstSeekFlags flags;
    GstSeekType startType, stopType;
    gint64 start, stopAt;
    gst_event_parse_seek(seek, &rate, &format, &flags, &startType, &start, &stopType, &stopAt);
    // A seek in another format is left to the base class and does not touch the stored group.
    if (format != GST_FORMAT_TIME) return parentClass->prepare_seek_segment(src, seek, segment);
    bool toKey = (flags & GST_SEEK_FLAG_ACCURATE) == 0;
    if (startType != GST_SEEK_TYPE_SET || start < 0) {
        // A rate change keeps the position: the segment goes on from where it started.
        toKey = false;
        ProgramFile::Key key;
        int64_t from = 0;
        // Fails when no picture has been found yet, since there is then no position to keep.
        if (!core->key(&key, &from)) return FALSE;
        start = from * 100;
    }
    auto key = core->keyFor(start / 100, &toKey);
    if (!key) return FALSE;
    // Stored before the reading restarts, so the splitter's origin query for the new segment finds
    // this group.
    core->setKey(*key, toKey ? key->mediaTime : start / 100, rate);
    GST_DEBUG_OBJECT(
        src, "seek to %" GST_TIME_FORMAT ": group at byte %" G_GUINT64_FORMAT " shown at %" GST_TIME_FORMAT,
        GST_TIME_ARGS(start), key->offset, GST_TIME_ARGS(key->mediaTime * 100));
    gst_segment_init(segment, GST_FORMAT_BYTES);
    gboolean update;
    return gst_segment_do_seek(segment, rate, GST_FORMAT_BYTES, flags, GST_SEEK_TYPE_SET,
                               static_cast<gint64>(key->offset), GST_SEEK_TYPE_NONE, -1, &update);
}

// Runs on the streaming thread and may block in ReadAt while a growing file has nothing new;
// unlock ends that wait. The buffer is handed over only when data came, and the other outcomes
// release it here.
GstFlowReturn create(GstBaseSrc* src, guint64 offset, guint size, GstBuffer** out) {
    SourceCore* core = source(src)->core;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    size_t got = 0;
    const ProgramFile::Read r = core->file.ReadAt(offset, map.data, size, &got);
    gst_buffer_unmap(buffer, &map);
    switch (r) {
        case ProgramFile::Read::Data:
            // A read near the end can be shorter than the buffer, and the unused rest must not go
            // downstream.
            gst_buffer_set_size(buffer, got);
            GST_BUFFER_OFFSET(buffer) = offset;
            GST_BUFFER_OFFSET_END(buffer) = offset + got;
            media::Publish(buffer);
            *out = buffer;
            return GST_FLOW_OK;
        case ProgramFile::Read::End:
            gst_buffer_unref(buffer);
            return GST_FLOW_EOS;
        // Not an error: a flush or a stop is under way.
        case ProgramFile::Read::Interrupted:
            gst_buffer_unref(buffer);
            return GST_FLOW_FLUSHING;
        case ProgramFile::Read::Error:
            break;
    }
    gst_buffer_unref(buffer);
    GST_ELEMENT_ERROR(src, RESOURCE, READ, ("cannot read %s", core->file.Path().c_str()), (nullptr));
    return GST_FLOW_ERROR;
}

// Called from another thread to get create out of its wait before a flush or a stop.
gboolean unlock(GstBaseSrc* src) {
    source(src)->core->file.Interrupt();
    return TRUE;
}

gboolean unlockStop(GstBaseSrc* src) {
    // Without this, reads after a flush would keep returning Interrupted.
    source(src)->core->file.Resume();
    return TRUE;
}

gboolean query(GstBaseSrc* src, GstQuery* q) {
    SourceCore* core = source(src)->core;
    switch (GST_QUERY_TYPE(q)) {
        case GST_QUERY_SCHEDULING:
            // Push mode only: pulling, the demuxer seeks by its own estimate and lands late.
            gst_query_set_scheduling(q, GST_SCHEDULING_FLAG_SEEKABLE, 1, -1, 0);
            gst_query_add_scheduling_mode(q, GST_PAD_MODE_PUSH);
            return TRUE;
        case GST_QUERY_DURATION: {
            GstFormat format;
            gst_query_parse_duration(q, &format, nullptr);
            int64_t d;
            // A duration in bytes is answered by the base class.
            if (format != GST_FORMAT_TIME) break;
            if (FAILED(core->GetMediaDuration(&d))) return FALSE;
            gst_query_set_duration(q, GST_FORMAT_TIME, d * 100);
            return TRUE;
        }
        case GST_QUERY_SEEKING: {
            GstFormat format;
            gst_query_parse_seeking(q, &format, nullptr, nullptr, nullptr);
            if (format != GST_FORMAT_TIME) break;
            int64_t d = -1;
            const bool known = SUCCEEDED(core->GetMediaDuration(&d));
            // While the file grows the range is left open with -1, since its end still moves; once
            // it is finished the duration is the end.
            gst_query_set_seeking(q, GST_FORMAT_TIME, TRUE, 0, known && core->file.Finished() ? d * 100 : -1);
            return TRUE;
        }
        case GST_QUERY_CONVERT: {
            GstFormat from, to;
            gint64 value;
            gst_query_parse_convert(q, &from, &value, &to, nullptr);
            // Just time to bytes is answered here, with the offset of the group at or before that
            // time; other conversions go to the base class.
            if (from != GST_FORMAT_TIME || to != GST_FORMAT_BYTES) break;
            auto key = core->file.KeyAtOrBefore(value / 100);
            if (!key) return FALSE;
            gst_query_set_convert(q, from, value, to, static_cast<gint64>(key->offset));
            return TRUE;
        }
        case GST_QUERY_CUSTOM: {
            // The answer is written into the structure that carried the question.
            GstStructure* s = gst_query_writable_structure(q);
            if (gst_structure_has_name(s, media::playback::kStreamReadyQuery)) {
                gst_structure_set(s, "ready", G_TYPE_BOOLEAN, core->file.HasBothStreams(), nullptr);
                return TRUE;
            }
            if (gst_structure_has_name(s, media::playback::kSegmentOriginQuery)) {
                ProgramFile::Key key;
                int64_t start = 0;
                double rate = 1.0;
                // With the group's picture at stream time 522000 and media time 48,000,000, and a
                // start of 50,000,000, the difference of 2,000,000 * 9 / 1000 is 18000 ticks, and
                // start-pts is 540000.
                if (!core->key(&key, &start, &rate)) return FALSE;
                // 100 ns past the key picture, as 90 kHz.
                const int64_t pts = key.pts + (start - key.mediaTime) * 9 / 1000;
                // The rate too: a seek made before the start reaches the source only, not the demuxer.
                gst_structure_set(s, "start-pts", G_TYPE_INT64, pts, "start-media", G_TYPE_INT64, start,
                                  "rate", G_TYPE_DOUBLE, rate, nullptr);
                return TRUE;
            }
            break;
        }
        default:
            break;
    }
    return parentClass->query(src, q);
}

gboolean event(GstBaseSrc* src, GstEvent* e) {
    // Every sink of the graph sends the same seek up through the demuxer: it is done once.
    if (GST_EVENT_TYPE(e) == GST_EVENT_SEEK && source(src)->core->seenSeek(gst_event_get_seqnum(e)))
        return TRUE;
    return parentClass->event(src, e);
}

void finalize(GObject* object) {
    // Deleting the core closes the file through ProgramFile's destructor.
    delete source(object)->core;
    G_OBJECT_CLASS(parentClass)->finalize(object);
}

void instanceInit(GTypeInstance* instance, gpointer klass) {
    auto* self = reinterpret_cast<TvsProgramSource*>(instance);
    auto* base = GST_BASE_SRC(instance);
    // The class passed in is that of the object being created, so the flag is right for either
    // type.
    self->core = new SourceCore(base, reinterpret_cast<TvsProgramSourceClass*>(klass)->growing);
    // With this format the offset given to create is a position in the file.
    gst_base_src_set_format(base, GST_FORMAT_BYTES);
    gst_base_src_set_blocksize(base, 32 * 1024);
    media::SetPinName(GST_BASE_SRC_PAD(base), "Output");
    media::Publish(self);
}

void classInit(gpointer klass, gpointer data) {
    parentClass = GST_BASE_SRC_CLASS(g_type_class_peek_parent(klass));
    // The data comes from registerType's class_data, which holds the growing flag as an integer.
    auto* own = static_cast<TvsProgramSourceClass*>(klass);
    own->growing = GPOINTER_TO_INT(data);
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    if (own->growing)
        gst_element_class_set_static_metadata(element, "Time-shift source", "Source/File",
                                              "Reads a program-stream file while it is written", "tvsuite");
    else
        gst_element_class_set_static_metadata(element, "File Source (Async.)", "Source/File",
                                              "Reads a program-stream file", "tvsuite");
    GstBaseSrcClass* b = GST_BASE_SRC_CLASS(klass);
    b->start = start;
    b->stop = stop;
    b->get_size = getSize;
    b->is_seekable = isSeekable;
    b->prepare_seek_segment = prepareSeekSegment;
    b->create = create;
    b->unlock = unlock;
    b->unlock_stop = unlockStop;
    b->query = query;
    b->event = event;
}

// Both elements share these functions and differ in the class data. The type is registered by hand
// so that the data can be passed along.
GType registerType(const char* name, bool growing) {
    GTypeInfo info{};
    info.class_size = sizeof(TvsProgramSourceClass);
    info.class_init = classInit;
    info.class_data = GINT_TO_POINTER(growing ? 1 : 0);
    info.instance_size = sizeof(TvsProgramSource);
    info.instance_init = instanceInit;
    GType type = g_type_register_static(GST_TYPE_BASE_SRC, name, &info, GTypeFlags(0));
    media::ImplementInterface(type, media::IFileSourceFilter::IID, fileSourceInterface);
    media::ImplementInterface(type, media::IProgramSource::IID, programSourceInterface);
    // The core implements this interface for both types, but only the growing source offers it.
    if (growing) media::ImplementInterface(type, media::ITimeShiftSource::IID, timeShiftInterface);
    return type;
}

}  // namespace

namespace media::playback {
gboolean RegisterProgramSources(GstPlugin* plugin) {
    GST_DEBUG_CATEGORY_INIT(tvs_program_source_debug, "tvsprogramsource", 0, "program-stream sources");
    // Function statics register each type once per process; GObject refuses a second registration
    // under the same name.
    static GType file = registerType("TvsFileSource", false);
    static GType timeShift = registerType("TvsTimeShiftSource", true);
    return gst_element_register(plugin, "tvsfilesource", GST_RANK_NONE, file) &&
           gst_element_register(plugin, "tvstimeshiftsource", GST_RANK_NONE, timeShift);
}
}  // namespace media::playback
