#include "ui/settings/audiowizard/SinkVolume.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <mutex>

#include "audio/devices/AudioEndpoints.h"

namespace ui::settings {

class CSinkVolume::CImpl {
public:
    explicit CImpl(Listener listener) : m_listener(std::move(listener)) {}
    ~CImpl() { Disconnect(); }
    CImpl(const CImpl&) = delete;
    CImpl& operator=(const CImpl&) = delete;

    bool Connect(const std::string& server);
    bool Find(const std::string& deviceName);
    bool Set(float level);
    bool Get(float& level) {
        std::lock_guard<std::mutex> lock(m_valueMutex);
        if (!m_known) return false;
        level = m_level;
        return true;
    }

private:
    class CLoopLock {
    public:
        explicit CLoopLock(pa_threaded_mainloop* loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
        ~CLoopLock() { pa_threaded_mainloop_unlock(m_loop); }
        CLoopLock(const CLoopLock&) = delete;
        CLoopLock& operator=(const CLoopLock&) = delete;

    private:
        pa_threaded_mainloop* m_loop;
    };

    void Disconnect();
    // Waits, with the loop locked, until the operation is done.
    void Wait(pa_operation* operation);
    void Signal() { pa_threaded_mainloop_signal(m_loop, 0); }
    void Store(const pa_sink_info& info, bool notify);

    static void OnState(pa_context*, void* user) { static_cast<CImpl*>(user)->Signal(); }
    static void OnSubscription(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* user);
    static void OnChangedSink(pa_context*, const pa_sink_info* info, int eol, void* user);

    Listener m_listener;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    uint32_t m_index = PA_INVALID_INDEX;  // written before the subscription starts
    uint8_t m_channels = 0;
    std::mutex m_valueMutex;
    float m_level = 0;
    bool m_known = false;
};

bool CSinkVolume::CImpl::Connect(const std::string& server) {
    m_loop = pa_threaded_mainloop_new();
    if (m_loop == nullptr) return false;
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Talmo volume");
    if (m_context == nullptr) return false;
    pa_context_set_state_callback(m_context, OnState, this);
    if (pa_context_connect(m_context, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(m_loop) < 0)
        return false;
    CLoopLock lock(m_loop);
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY) return true;
        if (!PA_CONTEXT_IS_GOOD(state)) return false;
        pa_threaded_mainloop_wait(m_loop);
    }
}

void CSinkVolume::CImpl::Disconnect() {
    if (m_loop != nullptr) pa_threaded_mainloop_stop(m_loop);
    if (m_context != nullptr) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_loop != nullptr) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

void CSinkVolume::CImpl::Wait(pa_operation* operation) {
    if (operation == nullptr) return;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(m_loop);
    pa_operation_unref(operation);
}

void CSinkVolume::CImpl::Store(const pa_sink_info& info, bool notify) {
    const float level = std::min(1.0F, float(pa_cvolume_max(&info.volume)) / float(PA_VOLUME_NORM));
    {
        std::lock_guard<std::mutex> lock(m_valueMutex);
        m_level = level;
        m_known = true;
    }
    m_channels = info.volume.channels;
    if (notify && m_listener) m_listener(level, info.mute != 0);
}

namespace {

struct FindRequest {
    CSinkVolume::CImpl* self;
    std::string name;
    bool found = false;
    pa_sink_info info{};
    pa_threaded_mainloop* loop;
};

}  // namespace

bool CSinkVolume::CImpl::Find(const std::string& deviceName) {
    FindRequest request{this, deviceName, false, {}, m_loop};
    CLoopLock lock(m_loop);
    auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* user) {
        auto* r = static_cast<FindRequest*>(user);
        if (eol == 0 && info != nullptr && !r->found) {
            const std::string description = info->description ? info->description : (info->name ? info->name : "");
            if (VoiceEngine::WaveNameOf(description) == r->name) {
                r->found = true;
                r->info = *info;
            }
        }
        pa_threaded_mainloop_signal(r->loop, 0);
    };
    Wait(pa_context_get_sink_info_list(m_context, onSink, &request));
    if (!request.found) return false;
    m_index = request.info.index;
    Store(request.info, false);
    pa_context_set_subscribe_callback(m_context, OnSubscription, this);
    auto onDone = [](pa_context*, int, void* user) { static_cast<CImpl*>(user)->Signal(); };
    Wait(pa_context_subscribe(m_context, PA_SUBSCRIPTION_MASK_SINK, onDone, this));
    return true;
}

void CSinkVolume::CImpl::OnSubscription(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                                        void* user) {
    auto* self = static_cast<CImpl*>(user);
    const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const unsigned kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility != PA_SUBSCRIPTION_EVENT_SINK || kind != PA_SUBSCRIPTION_EVENT_CHANGE || index != self->m_index)
        return;
    pa_operation* operation = pa_context_get_sink_info_by_index(context, index, OnChangedSink, self);
    if (operation != nullptr) pa_operation_unref(operation);
}

void CSinkVolume::CImpl::OnChangedSink(pa_context*, const pa_sink_info* info, int eol, void* user) {
    auto* self = static_cast<CImpl*>(user);
    if (eol == 0 && info != nullptr) self->Store(*info, true);
    self->Signal();
}

bool CSinkVolume::CImpl::Set(float level) {
    level = std::clamp(level, 0.0F, 1.0F);
    CLoopLock lock(m_loop);
    pa_cvolume volume;
    pa_cvolume_set(&volume, m_channels == 0 ? 1 : m_channels, pa_volume_t(level * float(PA_VOLUME_NORM) + 0.5F));
    bool ok = false;
    struct Done {
        CImpl* self;
        bool* ok;
    } done{this, &ok};
    auto onDone = [](pa_context*, int success, void* user) {
        auto* d = static_cast<Done*>(user);
        *d->ok = success != 0;
        d->self->Signal();
    };
    Wait(pa_context_set_sink_volume_by_index(m_context, m_index, &volume, onDone, &done));
    return ok;
}

CSinkVolume::CSinkVolume(std::string server) : m_server(std::move(server)) {}

CSinkVolume::~CSinkVolume() { Close(); }

bool CSinkVolume::Open(const std::string& deviceName, Listener listener) {
    Close();
    auto impl = std::make_unique<CImpl>(std::move(listener));
    if (!impl->Connect(m_server) || !impl->Find(deviceName)) return false;
    m_impl = std::move(impl);
    return true;
}

void CSinkVolume::Close() { m_impl.reset(); }

bool CSinkVolume::IsOpen() const { return m_impl != nullptr; }

bool CSinkVolume::GetVolume(float& level) { return m_impl && m_impl->Get(level); }

bool CSinkVolume::SetVolume(float level) { return m_impl && m_impl->Set(level); }

}  // namespace ui::settings
