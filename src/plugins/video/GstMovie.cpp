// The video module: a movie decoded by GStreamer into pictures the program draws itself.
// Loaded by platform/system/Movie.cpp the first time a movie is opened.

#include "platform/system/Movie.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::Movie;
using platform::MovieFrame;
using platform::MovieModuleHooks;

constexpr GstClockTime kOpenTimeout = 5 * GST_SECOND;

// What the streaming threads share with the program's thread. The movie holds it; the tasks
// posted to the main run loop hold it weakly, so that a task arriving after the movie has
// gone does nothing.
//
// Pictures wait in order in `pending` until the main run loop takes them, one a pass: a loop
// that is late shows them late, never skips one. The queue holds up to kPending pictures;
// past that the sink keeps the next ones (up to its own four) and then holds the decoder
// back, so a stalled loop costs memory of at most a dozen pictures and loses none.
constexpr std::size_t kPending = 8;

struct Shared {
    const MovieModuleHooks* hooks = nullptr;
    Movie* movie = nullptr; // cleared (on the main thread) before the movie goes
    GstAppSink* sink = nullptr;
    std::mutex mutex;
    std::deque<std::shared_ptr<const MovieFrame>> pending; // decoded, not yet taken
    std::shared_ptr<const MovieFrame> frame;               // the picture shown now
    bool taskPosted = false;                               // a task will take `pending`
    bool endWaiting = false; // the end came before the last pictures were taken
    std::string endError;
    std::atomic<std::uint64_t> decoded{0};
    std::atomic<std::uint64_t> dropped{0};
    std::atomic<bool> counting{false}; // only while playing
    std::atomic<bool> ended{false};
};

std::string errorText(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    std::string text = error && error->message ? error->message : "the video cannot be played";
    if (error)
        g_error_free(error);
    g_free(debug);
    return text;
}

class GstMovie final : public Movie {
public:
    GstMovie(const MovieModuleHooks* hooks, GstElement* pipeline, GstElement* sink)
        : pipeline_(pipeline), sink_(sink), shared_(std::make_shared<Shared>()) {
        shared_->hooks = hooks;
        shared_->movie = this;
        shared_->sink = GST_APP_SINK(sink_);
        // A flush (a seek) makes the pictures still waiting stale.
        GstPad* pad = gst_element_get_static_pad(sink_, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_FLUSH, &GstMovie::flushed,
                          new std::shared_ptr<Shared>(shared_), &GstMovie::dropShared);
        gst_object_unref(pad);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &GstMovie::newSample;
        callbacks.new_preroll = &GstMovie::newPreroll;
        // The callbacks get a strong reference of their own, dropped with the sink.
        gst_app_sink_set_callbacks(GST_APP_SINK(sink_), &callbacks,
                                   new std::shared_ptr<Shared>(shared_), &GstMovie::dropShared);
        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(bus, &GstMovie::busMessage, new std::shared_ptr<Shared>(shared_),
                                 &GstMovie::dropShared);
        gst_object_unref(bus);
    }

    ~GstMovie() override {
        shared_->movie = nullptr;
        shared_->counting = false;
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(sink_);
        gst_object_unref(pipeline_);
    }

    // Brings the pipeline to its first picture; false with why when it cannot.
    bool preroll(std::string* error) {
        if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
            *error = firstError("the video cannot be opened");
            return false;
        }
        GstState state = GST_STATE_NULL;
        if (gst_element_get_state(pipeline_, &state, nullptr, kOpenTimeout) !=
                GST_STATE_CHANGE_SUCCESS ||
            state != GST_STATE_PAUSED) {
            *error = firstError("the video cannot be decoded");
            return false;
        }
        gint64 length = 0;
        if (gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &length) && length > 0)
            duration_ = static_cast<double>(length) / GST_SECOND;
        return true;
    }

    double duration() const override { return duration_; }
    double currentTime() const override {
        gint64 position = 0;
        if (gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position) && position >= 0)
            return static_cast<double>(position) / GST_SECOND;
        return 0;
    }
    void setCurrentTime(double seconds) override {
        if (seconds < 0)
            seconds = 0;
        if (duration_ > 0 && seconds > duration_)
            seconds = duration_;
        shared_->ended = false;
        gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH |
                                                          GST_SEEK_FLAG_ACCURATE),
                                static_cast<gint64>(seconds * GST_SECOND));
        gst_element_get_state(pipeline_, nullptr, nullptr, kOpenTimeout);
    }
    void play() override {
        if (shared_->ended)
            setCurrentTime(0);
        playing_ = true;
        shared_->counting = true;
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    }
    void pause() override {
        playing_ = false;
        shared_->counting = false;
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    }
    bool isPlaying() const override { return playing_ && !shared_->ended; }
    void gotoEnd() override {
        pause();
        // The last picture: a key frame near the end, then the pipeline stays paused there.
        if (duration_ > 0) {
            const double last = duration_ > 0.05 ? duration_ - 0.04 : 0;
            gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                                    static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH |
                                                              GST_SEEK_FLAG_ACCURATE),
                                    static_cast<gint64>(last * GST_SECOND));
            gst_element_get_state(pipeline_, nullptr, nullptr, kOpenTimeout);
        }
        shared_->ended = true;
    }
    std::shared_ptr<const MovieFrame> currentFrame() const override {
        std::lock_guard lock(shared_->mutex);
        return shared_->frame;
    }
    std::uint64_t framesDecoded() const override { return shared_->decoded; }
    std::uint64_t framesDropped() const override { return shared_->dropped; }

private:
    static void dropShared(gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); }
    static Shared& sharedOf(gpointer data) { return **static_cast<std::shared_ptr<Shared>*>(data); }

    static std::shared_ptr<const MovieFrame> pictureOf(GstSample* sample) {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstCaps* caps = gst_sample_get_caps(sample);
        GstVideoInfoLite info;
        if (!buffer || !caps || !info.read(caps))
            return nullptr;
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return nullptr;
        auto frame = std::make_shared<MovieFrame>();
        frame->width = info.width;
        frame->height = info.height;
        frame->stride = info.width * 4;
        if (GST_BUFFER_PTS_IS_VALID(buffer))
            frame->time = static_cast<double>(GST_BUFFER_PTS(buffer)) / GST_SECOND;
        const std::size_t size = static_cast<std::size_t>(frame->stride) * info.height;
        frame->pixels.resize(size);
        std::memcpy(frame->pixels.data(), map.data, std::min<std::size_t>(size, map.size));
        gst_buffer_unmap(buffer, &map);
        return frame;
    }

    // Queues a picture (the lock held) and makes sure a task will take it.
    static void queue(std::shared_ptr<const MovieFrame> frame,
                      const std::shared_ptr<Shared>& shared, bool counted) {
        if (!frame)
            return;
        if (counted && shared->counting)
            ++shared->decoded;
        shared->pending.push_back(std::move(frame));
        if (shared->taskPosted)
            return;
        shared->taskPosted = true;
        std::weak_ptr<Shared> weak = shared;
        shared->hooks->postToMain([weak] { takePicture(weak); });
    }

    // Moves the pictures the sink holds back into the queue while it has room.
    static void refill(const std::shared_ptr<Shared>& shared) {
        while (shared->pending.size() < kPending) {
            GstSample* sample = gst_app_sink_try_pull_sample(shared->sink, 0);
            if (!sample)
                return;
            queue(pictureOf(sample), shared, true);
            gst_sample_unref(sample);
        }
    }

    // On the main run loop: the next picture becomes the one shown; the rest wait for the
    // next pass, so that each is drawn. The end waits for the last picture.
    static void takePicture(const std::weak_ptr<Shared>& weak) {
        auto self = weak.lock();
        if (!self)
            return;
        bool shown = false, more = false, end = false;
        std::string endError;
        {
            std::lock_guard lock(self->mutex);
            if (!self->pending.empty()) {
                self->frame = std::move(self->pending.front());
                self->pending.pop_front();
                shown = true;
            }
            if (self->movie) // a movie that has gone has nothing more to take
                refill(self);
            more = !self->pending.empty();
            self->taskPosted = more;
            if (!more && self->endWaiting) {
                self->endWaiting = false;
                end = true;
                endError = std::move(self->endError);
            }
        }
        if (shown && self->movie && self->movie->onFrame)
            self->movie->onFrame();
        if (more)
            self->hooks->postToMain([weak] { takePicture(weak); });
        if (end && self->movie && self->movie->onEnd)
            self->movie->onEnd(endError);
    }

    // Streaming thread: the picture is made there, unless the queue is full (then the sink
    // keeps it and the main loop takes it when there is room).
    static GstFlowReturn newSample(GstAppSink* sink, gpointer data) {
        const auto& shared = *static_cast<std::shared_ptr<Shared>*>(data);
        std::lock_guard lock(shared->mutex);
        if (shared->pending.size() >= kPending)
            return GST_FLOW_OK;
        if (GstSample* sample = gst_app_sink_try_pull_sample(sink, 0)) {
            queue(pictureOf(sample), shared, true);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    }
    static GstFlowReturn newPreroll(GstAppSink* sink, gpointer data) {
        const auto& shared = *static_cast<std::shared_ptr<Shared>*>(data);
        GstSample* sample = gst_app_sink_pull_preroll(sink);
        if (sample) {
            auto frame = pictureOf(sample);
            gst_sample_unref(sample);
            std::lock_guard lock(shared->mutex);
            queue(std::move(frame), shared, false);
        }
        return GST_FLOW_OK;
    }

    // A seek's flush (the seeking thread): the waiting pictures belong to the old place.
    static GstPadProbeReturn flushed(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer data) {
        GstEvent* event = gst_pad_probe_info_get_event(info);
        if (event && GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
            Shared& shared = sharedOf(data);
            std::lock_guard lock(shared.mutex);
            shared.pending.clear();
            shared.endWaiting = false;
        }
        return GST_PAD_PROBE_OK;
    }

    struct GstVideoInfoLite {
        int width = 0;
        int height = 0;
        bool read(GstCaps* caps) {
            const GstStructure* s = gst_caps_get_structure(caps, 0);
            return s && gst_structure_get_int(s, "width", &width) &&
                   gst_structure_get_int(s, "height", &height) && width > 0 && height > 0;
        }
    };

    // The end of the file or a failure while playing (any thread): told on the main loop.
    static GstBusSyncReply busMessage(GstBus* /*bus*/, GstMessage* message, gpointer data) {
        const auto type = GST_MESSAGE_TYPE(message);
        if (type != GST_MESSAGE_EOS && type != GST_MESSAGE_ERROR)
            return GST_BUS_PASS;
        const std::string error = type == GST_MESSAGE_ERROR ? errorText(message) : std::string();
        Shared& shared = sharedOf(data);
        if (type == GST_MESSAGE_EOS || shared.counting) {
            shared.ended = true;
            shared.counting = false;
            std::weak_ptr<Shared> weak = *static_cast<std::shared_ptr<Shared>*>(data);
            shared.hooks->postToMain([weak, error] {
                auto self = weak.lock();
                if (!self)
                    return;
                {
                    // Pictures still waiting are shown first; the last one tells the end.
                    std::lock_guard lock(self->mutex);
                    if (self->taskPosted) {
                        self->endWaiting = true;
                        self->endError = error;
                        return;
                    }
                }
                if (self->movie && self->movie->onEnd)
                    self->movie->onEnd(error);
            });
        }
        return GST_BUS_PASS;
    }

    // The first error the pipeline posted, else `fallback`.
    std::string firstError(const char* fallback) {
        GstBus* bus = gst_element_get_bus(pipeline_);
        std::string text = fallback;
        if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            text = errorText(message);
            gst_message_unref(message);
        }
        gst_object_unref(bus);
        return text;
    }

    GstElement* pipeline_;
    GstElement* sink_;
    std::shared_ptr<Shared> shared_;
    double duration_ = 0;
    bool playing_ = false;
};

} // namespace

// The framework keeps its registry of plug-ins to load in "<user cache>/gstreamer-1.0",
// making the folder as the umask allows: under umask 000 anyone could put a registry there
// naming plug-ins of their choosing. The folder (and a cache folder made for it) is made the
// user's alone before the framework first looks, and one of ours already there loses the
// write bits of others. A registry placed elsewhere by GST_REGISTRY is the user's choice.
static void makeRegistryFolderPrivate() {
    if (std::getenv("GST_REGISTRY") || std::getenv("GST_REGISTRY_1_0"))
        return;
    const gchar* cache = g_get_user_cache_dir();
    if (!cache || !*cache)
        return;
    const std::string folder = std::string(cache) + "/gstreamer-1.0";
    for (const std::string& path : {std::string(cache), folder}) {
        if (::mkdir(path.c_str(), 0700) == 0)
            continue;
        struct stat info {};
        if (path == folder && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
            info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            ::chmod(path.c_str(), info.st_mode & 0700);
    }
}

// The framework's debug log, which it writes to standard error itself (at the levels
// GST_DEBUG asks for), goes to the program's log, which never waits for a reader.
static void logToProgram(GstDebugCategory* category, GstDebugLevel level, const gchar* file,
                         const gchar* function, gint line, GObject*, GstDebugMessage* message,
                         gpointer hooks) {
    if (level > gst_debug_category_get_threshold(category))
        return;
    const gchar* text = gst_debug_message_get(message);
    static_cast<const MovieModuleHooks*>(hooks)->log(
        std::string("GStreamer ") + gst_debug_level_get_name(level) + " " +
        gst_debug_category_get_name(category) + " " + (file ? file : "") + ":" +
        std::to_string(line) + ":" + (function ? function : "") + ": " + (text ? text : ""));
}

// Once the framework has started: its own writer is removed (it adds it as it starts) and the
// program's log takes its place.
static void sendDebugLogToProgram(const MovieModuleHooks* hooks) {
    static std::once_flag sent;
    std::call_once(sent, [hooks] {
        gst_debug_remove_log_function(gst_debug_log_default);
        gst_debug_add_log_function(logToProgram, const_cast<MovieModuleHooks*>(hooks), nullptr);
    });
}

extern "C" __attribute__((visibility("default"))) Movie*
lumiq_movie_open(const MovieModuleHooks* hooks, const char* file, std::string* error) {
    static std::once_flag registryFolder;
    std::call_once(registryFolder, makeRegistryFolderPrivate);
    // Its own writer is let go of before the start too.
    gst_debug_remove_log_function(gst_debug_log_default);
    GError* initError = nullptr;
    const bool started = gst_init_check(nullptr, nullptr, &initError);
    sendDebugLogToProgram(hooks);
    if (!started) {
        *error = initError && initError->message ? initError->message
                                                   : "the media framework cannot start";
        if (initError)
            g_error_free(initError);
        return nullptr;
    }
    GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
    GError* parseError = nullptr;
    GstElement* videoSink = gst_parse_bin_from_description(
        "videoconvert ! videoscale ! video/x-raw,format=BGRA ! appsink name=pictures", TRUE,
        &parseError);
    GstElement* audioSink = gst_element_factory_make("fakesink", nullptr);
    if (!pipeline || !videoSink || !audioSink) {
        *error = parseError && parseError->message
                     ? parseError->message
                     : "the media framework lacks its playing elements (base plug-ins)";
        if (parseError)
            g_error_free(parseError);
        for (GstElement* e : {pipeline, videoSink, audioSink})
            if (e)
                gst_object_unref(e);
        return nullptr;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(videoSink), "pictures");
    // Pictures keep to the clock, and one that comes late is still given (no lateness limit,
    // no quality messages asking the decoder to skip): late rather than lost.
    g_object_set(sink, "sync", TRUE, "max-buffers", 4, "drop", FALSE, "max-lateness",
                 static_cast<gint64>(-1), "qos", FALSE, nullptr);
    g_object_set(audioSink, "sync", TRUE, nullptr);
    gchar* uri = gst_filename_to_uri(file, nullptr);
    // Pictures and sound only: no subtitles, no visualisation.
    g_object_set(pipeline, "uri", uri, "video-sink", videoSink, "audio-sink", audioSink,
                 nullptr);
    g_free(uri);
    auto* movie = new GstMovie(hooks, pipeline, sink);
    if (!movie->preroll(error)) {
        delete movie;
        return nullptr;
    }
    return movie;
}
