// The file writer: every buffer is written through to the file (a reader sees it grow), the file is
// truncated when the graph runs and closed when it stops; a failed create or write (a full disk) is
// an element error. Pin "Input". Recording graphs stop by end of stream, so nothing is lost. A
// failed write leaves the file at the end of the last buffer written whole (a buffer holds whole
// packs), so a full disk never leaves a torn pack behind.

#include <unistd.h>

#include <mutex>
#include <string>

#include "Elements.h"
#include "IFileSinkFilter.h"
#include "MediaTypeCaps.h"

namespace {

class FileWriter : public media::IFileSinkFilter {
  public:
    FileWriter(GstElement* self, GstElement* sink) : self_(self), sink_(sink) {}

    media::HRESULT SetFileName(const char* fileName, const media::AM_MEDIA_TYPE* type) override {
        if (!fileName) return media::E_POINTER;
        if (GST_STATE(self_) > GST_STATE_READY || GST_STATE_PENDING(self_) > GST_STATE_READY)
            return media::VFW_E_WRONG_STATE;
        g_object_set(sink_, "location", fileName, nullptr);
        std::lock_guard lock(mutex_);
        name_ = fileName;
        hasType_ = type != nullptr;
        if (type) type_ = *type;
        return media::S_OK;
    }

    media::HRESULT GetCurFile(std::string* fileName, media::AM_MEDIA_TYPE* type) override {
        if (!fileName) return media::E_POINTER;
        std::lock_guard lock(mutex_);
        if (name_.empty()) return media::E_FAIL;
        *fileName = name_;
        if (type) *type = hasType_ ? type_ : media::AM_MEDIA_TYPE{};
        return media::S_OK;
    }

    // The streaming thread, before each buffer: those before it are on the disk whole.
    void BeforeBuffer(size_t bytes) {
        whole_ = total_;
        total_ += bytes;
    }
    void Restart() { whole_ = total_ = 0; }
    // The sink failed (on the streaming thread, during the failing write): drop the torn tail.
    void Failed() {
        std::string name;
        {
            std::lock_guard lock(mutex_);
            name = name_;
        }
        if (!name.empty() && total_ > whole_) (void)::truncate(name.c_str(), static_cast<off_t>(whole_));
    }
    GstElement* Sink() const { return sink_; }

  private:
    GstElement* self_;
    GstElement* sink_;
    uint64_t whole_ = 0, total_ = 0;  // streaming thread only, or with the streaming stopped
    std::mutex mutex_;
    std::string name_;
    bool hasType_ = false;
    media::AM_MEDIA_TYPE type_;
};

struct TvsFileWriter {
    GstBin parent;
    FileWriter* core;
};
struct TvsFileWriterClass {
    GstBinClass parent_class;
};

media::Interface* fileSinkInterface(GObject* object);

G_DEFINE_TYPE_WITH_CODE(TvsFileWriter, tvs_file_writer, GST_TYPE_BIN,
                        media::ImplementInterface(g_define_type_id, media::IFileSinkFilter::IID,
                                                  fileSinkInterface))

TvsFileWriter* writer(gpointer p) {
    return reinterpret_cast<TvsFileWriter*>(p);
}

media::Interface* fileSinkInterface(GObject* object) {
    return writer(object)->core;
}

void finalize(GObject* object) {
    delete writer(object)->core;
    G_OBJECT_CLASS(tvs_file_writer_parent_class)->finalize(object);
}

GstPadProbeReturn beforeBuffer(GstPad*, GstPadProbeInfo* info, gpointer core) {
    const size_t bytes = (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST)
                             ? gst_buffer_list_calculate_size(GST_PAD_PROBE_INFO_BUFFER_LIST(info))
                             : gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
    static_cast<FileWriter*>(core)->BeforeBuffer(bytes);
    return GST_PAD_PROBE_OK;
}

void handleMessage(GstBin* bin, GstMessage* message) {
    FileWriter* core = writer(bin)->core;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR && GST_MESSAGE_SRC(message) == GST_OBJECT(core->Sink()))
        core->Failed();
    GST_BIN_CLASS(tvs_file_writer_parent_class)->handle_message(bin, message);
}

GstStateChangeReturn changeState(GstElement* element, GstStateChange transition) {
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) writer(element)->core->Restart();
    return GST_ELEMENT_CLASS(tvs_file_writer_parent_class)->change_state(element, transition);
}

void tvs_file_writer_init(TvsFileWriter* self) {
    GstElement* sink = gst_element_factory_make("filesink", "file");
    g_object_set(sink, "buffer-mode", 2 /* unbuffered */, "append", FALSE, "sync", FALSE, "async", FALSE,
                 nullptr);
    gst_bin_add(GST_BIN(self), sink);
    GstPad* target = gst_element_get_static_pad(sink, "sink");
    gst_element_add_pad(GST_ELEMENT(self), gst_ghost_pad_new("Input", target));
    self->core = new FileWriter(GST_ELEMENT(self), sink);
    gst_pad_add_probe(target, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      beforeBuffer, self->core, nullptr);
    gst_object_unref(target);
}

void tvs_file_writer_class_init(TvsFileWriterClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GST_ELEMENT_CLASS(klass)->change_state = changeState;
    GST_BIN_CLASS(klass)->handle_message = handleMessage;
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "File writer", "Sink/File",
                                          "Writes the stream through to a file", "tvsuite");
}

}  // namespace

namespace media::elements {
gboolean RegisterFileWriter(GstPlugin* plugin) {
    return gst_element_register(plugin, "tvsfilewriter", GST_RANK_NONE, tvs_file_writer_get_type());
}
}  // namespace media::elements
