/*
 * Reaches the desktop sound server through libpulse, which is loaded at the first connect, and
 * serves mono 32-bit float streams. A stream either records for a level meter or plays sound
 * pulled from a fill function. PulseSoundServer owns one threaded main loop and one context. Its
 * public calls run on the caller's thread: each takes mutex_ and then the loop's lock, starts an
 * operation, and waits until a library callback on the loop thread signals. PulseStream callbacks
 * run on the loop thread and reach the main run loop only through posted tasks holding a shared
 * LevelSink, so a stream destroyed first silences them. Bursts of device events are folded into
 * one posted call through a shared Change.
 */
#include "platform/system/SoundServerPulse.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SharedLibrary.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <vector>

namespace platform {
namespace {

// The library's functions this server calls, found once.
struct PulseLibrary {
    // Each pointer has the type of the libpulse function it is looked up for, so calls through it
    // are checked against the library's own header.
    decltype(&pa_threaded_mainloop_new) mainloop_new = nullptr;
    decltype(&pa_threaded_mainloop_free) mainloop_free = nullptr;
    decltype(&pa_threaded_mainloop_start) mainloop_start = nullptr;
    decltype(&pa_threaded_mainloop_stop) mainloop_stop = nullptr;
    decltype(&pa_threaded_mainloop_lock) lock = nullptr;
    decltype(&pa_threaded_mainloop_unlock) unlock = nullptr;
    decltype(&pa_threaded_mainloop_wait) wait = nullptr;
    decltype(&pa_threaded_mainloop_signal) signal = nullptr;
    decltype(&pa_threaded_mainloop_get_api) get_api = nullptr;
    decltype(&pa_context_new) context_new = nullptr;
    decltype(&pa_context_set_state_callback) context_set_state_callback = nullptr;
    decltype(&pa_context_connect) context_connect = nullptr;
    decltype(&pa_context_get_state) context_get_state = nullptr;
    decltype(&pa_context_disconnect) context_disconnect = nullptr;
    decltype(&pa_context_unref) context_unref = nullptr;
    decltype(&pa_context_errno) context_errno = nullptr;
    decltype(&pa_context_set_subscribe_callback) context_set_subscribe_callback = nullptr;
    decltype(&pa_context_subscribe) context_subscribe = nullptr;
    decltype(&pa_context_get_source_info_list) get_source_info_list = nullptr;
    decltype(&pa_context_get_sink_info_list) get_sink_info_list = nullptr;
    decltype(&pa_context_get_server_info) get_server_info = nullptr;
    decltype(&pa_operation_get_state) operation_get_state = nullptr;
    decltype(&pa_operation_unref) operation_unref = nullptr;
    decltype(&pa_operation_cancel) operation_cancel = nullptr;
    decltype(&pa_strerror) strerror = nullptr;
    decltype(&pa_stream_new) stream_new = nullptr;
    decltype(&pa_stream_set_state_callback) stream_set_state_callback = nullptr;
    decltype(&pa_stream_set_read_callback) stream_set_read_callback = nullptr;
    decltype(&pa_stream_set_write_callback) stream_set_write_callback = nullptr;
    decltype(&pa_stream_connect_record) stream_connect_record = nullptr;
    decltype(&pa_stream_connect_playback) stream_connect_playback = nullptr;
    decltype(&pa_stream_peek) stream_peek = nullptr;
    decltype(&pa_stream_drop) stream_drop = nullptr;
    decltype(&pa_stream_write) stream_write = nullptr;
    decltype(&pa_stream_drain) stream_drain = nullptr;
    decltype(&pa_stream_get_state) stream_get_state = nullptr;
    decltype(&pa_stream_disconnect) stream_disconnect = nullptr;
    decltype(&pa_stream_unref) stream_unref = nullptr;
};

// The && chain stops at the first missing name and fails the whole set; open() treats a null
// result as the library not being installed.
const PulseLibrary* pulseLibrary() {
    return loadOnce<PulseLibrary>({"libpulse.so.0"}, [](const SharedLibrary& shared,
                                                        PulseLibrary& l) {
        return shared.find(l.mainloop_new, "pa_threaded_mainloop_new") &&
               shared.find(l.mainloop_free, "pa_threaded_mainloop_free") &&
               shared.find(l.mainloop_start, "pa_threaded_mainloop_start") &&
               shared.find(l.mainloop_stop, "pa_threaded_mainloop_stop") &&
               shared.find(l.lock, "pa_threaded_mainloop_lock") &&
               shared.find(l.unlock, "pa_threaded_mainloop_unlock") &&
               shared.find(l.wait, "pa_threaded_mainloop_wait") &&
               shared.find(l.signal, "pa_threaded_mainloop_signal") &&
               shared.find(l.get_api, "pa_threaded_mainloop_get_api") &&
               shared.find(l.context_new, "pa_context_new") &&
               shared.find(l.context_set_state_callback, "pa_context_set_state_callback") &&
               shared.find(l.context_connect, "pa_context_connect") &&
               shared.find(l.context_get_state, "pa_context_get_state") &&
               shared.find(l.context_disconnect, "pa_context_disconnect") &&
               shared.find(l.context_unref, "pa_context_unref") &&
               shared.find(l.context_errno, "pa_context_errno") &&
               shared.find(l.context_set_subscribe_callback, "pa_context_set_subscribe_callback") &&
               shared.find(l.context_subscribe, "pa_context_subscribe") &&
               shared.find(l.get_source_info_list, "pa_context_get_source_info_list") &&
               shared.find(l.get_sink_info_list, "pa_context_get_sink_info_list") &&
               shared.find(l.get_server_info, "pa_context_get_server_info") &&
               shared.find(l.operation_get_state, "pa_operation_get_state") &&
               shared.find(l.operation_unref, "pa_operation_unref") &&
               shared.find(l.operation_cancel, "pa_operation_cancel") &&
               shared.find(l.strerror, "pa_strerror") &&
               shared.find(l.stream_new, "pa_stream_new") &&
               shared.find(l.stream_set_state_callback, "pa_stream_set_state_callback") &&
               shared.find(l.stream_set_read_callback, "pa_stream_set_read_callback") &&
               shared.find(l.stream_set_write_callback, "pa_stream_set_write_callback") &&
               shared.find(l.stream_connect_record, "pa_stream_connect_record") &&
               shared.find(l.stream_connect_playback, "pa_stream_connect_playback") &&
               shared.find(l.stream_peek, "pa_stream_peek") &&
               shared.find(l.stream_drop, "pa_stream_drop") &&
               shared.find(l.stream_write, "pa_stream_write") &&
               shared.find(l.stream_drain, "pa_stream_drain") &&
               shared.find(l.stream_get_state, "pa_stream_get_state") &&
               shared.find(l.stream_disconnect, "pa_stream_disconnect") &&
               shared.find(l.stream_unref, "pa_stream_unref");
    });
}

// Every stream is mono, little-endian 32-bit float at the shared rate, so one frame is one float
// and byte counts divide by sizeof(float).
constexpr pa_sample_spec kSpec = {PA_SAMPLE_FLOAT32LE, SoundServer::sampleRate, 1};
// One level block in bytes; it is the record fragment size and, times three, the playback target
// length.
constexpr std::uint32_t kBlockBytes = SoundServer::blockFrames * sizeof(float);

// What a stream's callbacks on the server's thread share with the main run loop: the handlers
// run there only while the stream lives.
struct LevelSink {
    // Called with each block's level; finished is called once a sound of known length has been
    // played out.
    SoundServer::LevelHandler handler;
    std::function<void()> finished;
    bool alive = true; // main thread only
};

// The task holds its own reference to the sink, so it can run after the stream is gone; it then
// finds alive false and drops the level.
void postLevel(const std::shared_ptr<LevelSink>& sink, int level) {
    RunLoop::main().postFromAnyThread([sink, level] {
        if (sink->alive && sink->handler)
            sink->handler(level);
    });
}

class PulseSoundServer;

// One record or playback stream; everything but the constructor and destructor runs on the
// server's thread.
class PulseStream final : public SoundStream {
public:
    // Keeps the server's library by reference, so the server must outlive the stream; open() must
    // succeed before the stream carries any sound.
    PulseStream(PulseSoundServer& server, SoundServer::LevelHandler level, SoundServer::Fill fill,
                PlayOptions options);
    ~PulseStream() override;
    // gain_ is atomic because this runs on the owner's thread while writable() reads it on the
    // loop thread; it scales only what is written, not the reported level.
    void setGain(float gain) override { gain_ = gain; }
    bool open(const std::string& device, bool record, std::string* whyNot);

private:
    static void stateChanged(pa_stream* stream, void* self);
    static void readable(pa_stream* stream, std::size_t bytes, void* self);
    static void writable(pa_stream* stream, std::size_t bytes, void* self);
    static void drained(pa_stream* stream, int success, void* self);
    void addSamples(const float* samples, std::size_t count);

    PulseSoundServer& server_;
    const PulseLibrary& pa_;
    pa_stream* stream_ = nullptr;
    std::shared_ptr<LevelSink> sink_ = std::make_shared<LevelSink>();
    SoundServer::Fill fill_;
    // Samples gathered towards the next level block; it never holds more than blockFrames.
    std::vector<float> block_;
    // Reused buffer for one write request.
    std::vector<float> out_;
    std::string name_;
    std::atomic<float> gain_{1.0f};
    // A sound of known length: its frames, those written so far, and the play-out under way.
    std::size_t frames_ = 0;
    std::size_t written_ = 0;
    // Set once the last frame is written: it keeps a second drain from starting, and the
    // destructor cancels it if it is still running.
    pa_operation* drain_ = nullptr;
};

class PulseSoundServer final : public SoundServer {
public:
    PulseSoundServer() = default;
    // Stops the loop thread before freeing, so no library callback runs into a half-destroyed
    // server.
    ~PulseSoundServer() override { disconnect(); }

    // Only the first call tries to connect; a failure is kept and its reason repeated, so later
    // calls never retry. A context that was made but is no longer ready gives false without a
    // reason.
    bool connect(std::string* whyNot) override {
        std::lock_guard guard(mutex_);
        if (!tried_) {
            tried_ = true;
            open();
        }
        if (!context_ && whyNot)
            *whyNot = whyNot_;
        return context_ != nullptr && ready();
    }

    std::vector<SoundDevice> inputs() override { return list(true); }
    std::vector<SoundDevice> outputs() override { return list(false); }
    std::string defaultInput() override { return serverDefault(true); }
    std::string defaultOutput() override { return serverDefault(false); }

    // Replaces any earlier handler; devicesChanged() posts at most one pending call to it.
    void watchDevices(std::function<void()> changed) override {
        changed_->handler = std::move(changed);
        changed_->alive = true;
    }

    // A record stream: stream() reads a null fill as recording.
    std::unique_ptr<SoundStream> measureInput(const std::string& device, LevelHandler level,
                                              std::string* whyNot) override {
        PlayOptions options;
        options.name = "Level meter";
        return stream(device, std::move(level), nullptr, whyNot, std::move(options));
    }
    std::unique_ptr<SoundStream> play(const std::string& device, Fill fill, LevelHandler level,
                                      std::string* whyNot, PlayOptions options) override {
        // Without fill, stream() would open a record stream instead, so play() refuses it.
        if (!fill) {
            if (whyNot)
                *whyNot = "nothing to play";
            return nullptr;
        }
        return stream(device, std::move(level), std::move(fill), whyNot, std::move(options));
    }

    const PulseLibrary& library() const { return *pa_; }
    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }
    // Wakes every thread blocked in wait(); callbacks call it whenever something a waiter checks
    // may have changed.
    void signal() { pa_->signal(loop_, 0); }

private:
    // Shared with posted tasks; posted is atomic because the loop thread sets it and the main run
    // loop clears it.
    struct Change {
        std::function<void()> handler;
        bool alive = true;
        std::atomic<bool> posted{false};
    };

    // Asks the library each time, so a server that went away after connecting is seen here.
    bool ready() const { return context_ && pa_->context_get_state(context_) == PA_CONTEXT_READY; }

    // Called once under mutex_ by connect(); on any failure it leaves whyNot_ set and context_
    // null, which connect() reports.
    void open() {
        pa_ = pulseLibrary();
        if (!pa_) {
            whyNot_ = "the sound server's client library (libpulse.so.0) is not installed";
            return;
        }
        loop_ = pa_->mainloop_new();
        if (!loop_) {
            whyNot_ = "the sound server's event loop could not be made";
            return;
        }
        context_ = pa_->context_new(pa_->get_api(loop_), "Lumiq");
        pa_->context_set_state_callback(context_, &PulseSoundServer::contextChanged, this);
        pa_->context_set_subscribe_callback(context_, &PulseSoundServer::subscribed, this);
        // NOAUTOSPAWN uses only a server that is already running. The loop thread starts after
        // both callbacks are set, so no state change is missed.
        if (pa_->context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            pa_->mainloop_start(loop_) < 0) {
            whyNot_ = pa_->strerror(pa_->context_errno(context_));
            disconnect();
            return;
        }
        // Waits under the loop lock; contextChanged() signals each change, and the wait ends at
        // READY or at a failed or terminated state.
        pa_->lock(loop_);
        for (;;) {
            const pa_context_state_t state = pa_->context_get_state(context_);
            if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state))
                break;
            pa_->wait(loop_);
        }
        const bool isReady = ready();
        if (isReady) {
            const auto mask = static_cast<pa_subscription_mask_t>(
                PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                PA_SUBSCRIPTION_MASK_SERVER);
            // The subscription request is released without waiting for it; events then arrive
            // through subscribed().
            if (pa_operation* op = pa_->context_subscribe(context_, mask, nullptr, nullptr))
                pa_->operation_unref(op);
        } else {
            whyNot_ = pa_->strerror(pa_->context_errno(context_));
        }
        pa_->unlock(loop_);
        // disconnect() stops and frees the loop, so it runs only once this thread no longer holds
        // the loop's lock.
        if (!isReady)
            disconnect();
    }

    // Does nothing before the library is loaded and leaves both pointers null, so a second call,
    // as from the destructor after a failed open(), does nothing. The loop stops first, so no
    // callback runs while the context is dropped.
    void disconnect() {
        if (!pa_)
            return;
        if (loop_)
            pa_->mainloop_stop(loop_);
        if (context_) {
            pa_->context_set_state_callback(context_, nullptr, nullptr);
            pa_->context_set_subscribe_callback(context_, nullptr, nullptr);
            pa_->context_disconnect(context_);
            pa_->context_unref(context_);
            context_ = nullptr;
        }
        if (loop_) {
            pa_->mainloop_free(loop_);
            loop_ = nullptr;
        }
    }

    // Runs on the loop thread at each state change; the signal wakes open() or any wait that
    // depends on the state.
    static void contextChanged(pa_context* context, void* self) {
        auto* server = static_cast<PulseSoundServer*>(self);
        const pa_context_state_t state = server->pa_->context_get_state(context);
        server->signal();
        // A server that goes away takes its devices with it.
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
            server->devicesChanged();
    }

    // Only new or removed sinks and sources, and any server event, count; changes to an existing
    // device are ignored.
    static void subscribed(pa_context*, pa_subscription_event_type_t type, uint32_t, void* self) {
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE ||
            (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
            static_cast<PulseSoundServer*>(self)->devicesChanged();
    }

    // A burst of events becomes one call on the main run loop.
    void devicesChanged() {
        // posted stays true from the first event until the task starts, so events in between fold
        // into that one call; it is cleared before the handler runs, so events during the handler
        // post again.
        if (changed_->posted.exchange(true))
            return;
        // The task holds its own reference, so it can run after the server is gone.
        std::shared_ptr<Change> change = changed_;
        RunLoop::main().postFromAnyThread([change] {
            change->posted = false;
            if (change->alive && change->handler)
                change->handler();
        });
    }

    // The caller must hold the loop lock, which wait() releases while blocked so the loop thread
    // can run the operation's callbacks. Returns at once if the context is not ready or the
    // request could not be started; otherwise it blocks until the operation is done or cancelled.
    template <class Start> void runOperation(Start start) {
        if (!ready())
            return;
        pa_operation* op = start();
        if (!op)
            return;
        while (pa_->operation_get_state(op) == PA_OPERATION_RUNNING)
            pa_->wait(loop_);
        pa_->operation_unref(op);
    }

    // Results live on the caller's stack; runOperation() waits for the operation to end, so the
    // callbacks never outlive them.
    struct Listing {
        PulseSoundServer* server;
        std::vector<SoundDevice> devices;
        std::string defaultSink, defaultSource;
    };

    // Serialised by mutex_ with the other public calls; a server that is not connected lists
    // nothing.
    std::vector<SoundDevice> list(bool inputs) {
        std::lock_guard guard(mutex_);
        Listing listing{this, {}, {}, {}};
        if (!context_)
            return {};
        pa_->lock(loop_);
        if (inputs)
            runOperation([&] {
                return pa_->get_source_info_list(
                    context_,
                    [](pa_context*, const pa_source_info* info, int eol, void* data) {
                        auto* l = static_cast<Listing*>(data);
                        // The end-of-list call carries no device; the signal lets runOperation()
                        // see that the operation is done.
                        if (eol) {
                            l->server->signal();
                            return;
                        }
                        // A source with a monitored sink index is a monitor and is skipped; a null
                        // name or description becomes an empty string.
                        if (info && info->monitor_of_sink == PA_INVALID_INDEX)
                            l->devices.push_back({info->name ? info->name : "",
                                                  info->description ? info->description : ""});
                    },
                    &listing);
            });
        else
            runOperation([&] {
                return pa_->get_sink_info_list(
                    context_,
                    [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                        auto* l = static_cast<Listing*>(data);
                        if (eol) {
                            l->server->signal();
                            return;
                        }
                        if (info)
                            l->devices.push_back({info->name ? info->name : "",
                                                  info->description ? info->description : ""});
                    },
                    &listing);
            });
        pa_->unlock(loop_);
        return listing.devices;
    }

    // Both defaults arrive in one answer and only the one asked for is returned; it is empty when
    // the server names none or is not connected.
    std::string serverDefault(bool input) {
        std::lock_guard guard(mutex_);
        Listing listing{this, {}, {}, {}};
        if (!context_)
            return {};
        pa_->lock(loop_);
        runOperation([&] {
            return pa_->get_server_info(
                context_,
                [](pa_context*, const pa_server_info* info, void* data) {
                    auto* l = static_cast<Listing*>(data);
                    if (info) {
                        l->defaultSink = info->default_sink_name ? info->default_sink_name : "";
                        l->defaultSource =
                            info->default_source_name ? info->default_source_name : "";
                    }
                    // Signals whether or not info came, so the waiter rechecks the operation's
                    // state.
                    l->server->signal();
                },
                &listing);
        });
        pa_->unlock(loop_);
        return input ? listing.defaultSource : listing.defaultSink;
    }

    std::unique_ptr<SoundStream> stream(const std::string& device, LevelHandler level, Fill fill,
                                        std::string* whyNot, PlayOptions options) {
        // connect() takes mutex_ itself, so it runs before the guard below; std::mutex is not
        // recursive.
        if (!connect(whyNot))
            return nullptr;
        std::lock_guard guard(mutex_);
        // A null fill means a record stream; play() makes sure a playback stream has one.
        const bool record = !fill;
        auto stream = std::make_unique<PulseStream>(*this, std::move(level), std::move(fill),
                                                    std::move(options));
        // On failure the stream is destroyed here, and its destructor disconnects whatever was set
        // up.
        if (!stream->open(device, record, whyNot))
            return nullptr;
        return stream;
    }

    // Serialises connecting, listing and stream creation across callers' threads; library
    // callbacks never take it.
    std::mutex mutex_;
    const PulseLibrary* pa_ = nullptr;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool tried_ = false;
    std::string whyNot_;
    std::shared_ptr<Change> changed_ = std::make_shared<Change>();
};

// A frames_ of zero means a sound of unknown length, played until the stream is destroyed.
PulseStream::PulseStream(PulseSoundServer& server, SoundServer::LevelHandler level,
                         SoundServer::Fill fill, PlayOptions options)
    : server_(server), pa_(server.library()), fill_(std::move(fill)),
      name_(std::move(options.name)), gain_(options.gain), frames_(options.frames) {
    sink_->handler = std::move(level);
    sink_->finished = std::move(options.finished);
    // Reserved once, so gathering a block never reallocates on the loop thread.
    block_.reserve(SoundServer::blockFrames);
}

// Runs on the caller's thread under the loop lock and blocks until the stream is ready or has
// failed; stateChanged() wakes it. The reason for a failure comes from the context's last error.
bool PulseStream::open(const std::string& device, bool record, std::string* whyNot) {
    pa_threaded_mainloop* loop = server_.loop();
    pa_.lock(loop);
    stream_ = pa_.stream_new(server_.context(), name_.c_str(), &kSpec, nullptr);
    bool ok = stream_ != nullptr;
    if (ok) {
        pa_.stream_set_state_callback(stream_, &PulseStream::stateChanged, this);
        // A value of -1 leaves that field to the server.
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        // An empty device name means the server's default.
        const char* name = device.empty() ? nullptr : device.c_str();
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
        if (record) {
            // A recording fragment of one block, so readable() is handed data about a block at a
            // time.
            attr.fragsize = kBlockBytes;
            attr.tlength = static_cast<std::uint32_t>(-1);
            pa_.stream_set_read_callback(stream_, &PulseStream::readable, this);
            ok = pa_.stream_connect_record(stream_, name, &attr, flags) >= 0;
        } else {
            attr.fragsize = static_cast<std::uint32_t>(-1);
            // Playback keeps about three blocks queued, which bounds how far fill() runs ahead of
            // what is heard.
            attr.tlength = 3 * kBlockBytes;
            pa_.stream_set_write_callback(stream_, &PulseStream::writable, this);
            ok = pa_.stream_connect_playback(stream_, name, &attr, flags, nullptr, nullptr) >= 0;
        }
        while (ok) {
            const pa_stream_state_t state = pa_.stream_get_state(stream_);
            if (state == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(state)) {
                ok = false;
                break;
            }
            pa_.wait(loop);
        }
    }
    if (!ok && whyNot)
        *whyNot = pa_.strerror(pa_.context_errno(server_.context()));
    pa_.unlock(loop);
    return ok;
}

// alive is cleared first, so level and finished tasks already posted do nothing. Without a loop
// nothing more is done. Otherwise, under the loop lock, a running drain is cancelled and every
// callback unset before the stream is dropped, so none reaches this object after it is freed.
PulseStream::~PulseStream() {
    sink_->alive = false;
    if (!stream_)
        return;
    pa_threaded_mainloop* loop = server_.loop();
    if (!loop)
        return;
    pa_.lock(loop);
    if (drain_) {
        if (pa_.operation_get_state(drain_) == PA_OPERATION_RUNNING)
            pa_.operation_cancel(drain_);
        pa_.operation_unref(drain_);
    }
    pa_.stream_set_state_callback(stream_, nullptr, nullptr);
    pa_.stream_set_read_callback(stream_, nullptr, nullptr);
    pa_.stream_set_write_callback(stream_, nullptr, nullptr);
    pa_.stream_disconnect(stream_);
    pa_.stream_unref(stream_);
    pa_.unlock(loop);
}

// Only wakes the thread waiting in open().
void PulseStream::stateChanged(pa_stream*, void* self) {
    static_cast<PulseStream*>(self)->server_.signal();
}

// Cuts samples into blocks of blockFrames and posts one level per full block; a partial block
// waits for the next call. With blockFrames 512 and 500 samples held, 30 new samples fill the
// block with 12, post its level and leave 18.
void PulseStream::addSamples(const float* samples, std::size_t count) {
    while (count > 0) {
        const std::size_t take = std::min(count, SoundServer::blockFrames - block_.size());
        block_.insert(block_.end(), samples, samples + take);
        samples += take;
        count -= take;
        if (block_.size() == SoundServer::blockFrames) {
            postLevel(sink_, soundLevel(block_.data(), block_.size()));
            block_.clear();
        }
    }
}

// Takes everything readable now, not just the bytes announced; each peek is followed by a drop,
// holes included.
void PulseStream::readable(pa_stream* stream, std::size_t, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    const void* samples = nullptr;
    std::size_t bytes = 0;
    while (self->pa_.stream_peek(stream, &samples, &bytes) == 0 && bytes > 0) {
        if (samples)
            self->addSamples(static_cast<const float*>(samples), bytes / sizeof(float));
        else
            self->block_.clear(); // a hole: what was heard before it is not joined to after
        self->pa_.stream_drop(stream);
    }
}

// Answers a request for bytes with as many frames, cut to what is left of a known-length sound:
// with frames_ 48000, written_ 47500 and 4096 bytes asked, the 1024 frames become 500.
void PulseStream::writable(pa_stream* stream, std::size_t bytes, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    std::size_t frames = bytes / sizeof(float);
    if (self->frames_ > 0)
        frames = std::min(frames, self->frames_ - self->written_);
    // Zeroed first, so frames that fill leaves untouched play as silence.
    self->out_.assign(frames, 0.0f);
    self->fill_(self->out_.data(), frames);
    // The level is taken before the gain, so the meter shows the sound as filled, whatever the
    // gain.
    self->addSamples(self->out_.data(), frames);
    const float gain = self->gain_;
    for (float& sample : self->out_)
        sample *= gain;
    self->pa_.stream_write(stream, self->out_.data(), frames * sizeof(float), nullptr, 0,
                           PA_SEEK_RELATIVE);
    self->written_ += frames;
    // The whole sound is with the server: it is heard when the server has played it out.
    if (self->frames_ > 0 && self->written_ >= self->frames_ && !self->drain_) {
        // The write callback is removed so nothing more is asked for, and setting drain_ keeps the
        // drain from starting twice.
        self->pa_.stream_set_write_callback(stream, nullptr, nullptr);
        self->drain_ = self->pa_.stream_drain(stream, &PulseStream::drained, self);
    }
}

// Runs on the loop thread; the sink is copied so the posted task can run after the stream is gone.
void PulseStream::drained(pa_stream*, int, void* data) {
    // Posted even when the play-out failed (the device went): the sound is over either way.
    std::shared_ptr<LevelSink> sink = static_cast<PulseStream*>(data)->sink_;
    RunLoop::main().postFromAnyThread([sink] {
        if (sink->alive && sink->finished)
            sink->finished();
    });
}

} // namespace

// Nothing is loaded or connected until the first connect().
std::unique_ptr<SoundServer> makeDesktopSoundServer() {
    return std::make_unique<PulseSoundServer>();
}

} // namespace platform
