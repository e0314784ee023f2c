#pragma once
// libasound, loaded when the program first lists or opens an ALSA device or
// mixer instead of being linked: a client whose sound goes through the sound
// server never maps it. Calls go through Alsa(): `Alsa()->snd_pcm_open(...)`.
#include <alsa/asoundlib.h>

namespace VoiceEngine {

// The functions of libasound the program calls.
#define TALMO_ALSA_FUNCTIONS(X)                  \
    X(snd_config_update)                         \
    X(snd_device_name_free_hint)                 \
    X(snd_device_name_get_hint)                  \
    X(snd_device_name_hint)                      \
    X(snd_mixer_attach)                          \
    X(snd_mixer_close)                           \
    X(snd_mixer_elem_next)                       \
    X(snd_mixer_first_elem)                      \
    X(snd_mixer_handle_events)                   \
    X(snd_mixer_load)                            \
    X(snd_mixer_open)                            \
    X(snd_mixer_selem_get_capture_switch)        \
    X(snd_mixer_selem_get_capture_volume)        \
    X(snd_mixer_selem_get_capture_volume_range)  \
    X(snd_mixer_selem_get_enum_item)             \
    X(snd_mixer_selem_get_enum_item_name)        \
    X(snd_mixer_selem_get_enum_items)            \
    X(snd_mixer_selem_get_name)                  \
    X(snd_mixer_selem_get_playback_switch)       \
    X(snd_mixer_selem_get_playback_volume)       \
    X(snd_mixer_selem_get_playback_volume_range) \
    X(snd_mixer_selem_has_capture_channel)       \
    X(snd_mixer_selem_has_capture_switch)        \
    X(snd_mixer_selem_has_capture_volume)        \
    X(snd_mixer_selem_has_playback_switch)       \
    X(snd_mixer_selem_has_playback_volume)       \
    X(snd_mixer_selem_is_active)                 \
    X(snd_mixer_selem_is_enum_capture)           \
    X(snd_mixer_selem_register)                  \
    X(snd_mixer_selem_set_capture_switch_all)    \
    X(snd_mixer_selem_set_capture_volume_all)    \
    X(snd_mixer_selem_set_enum_item)             \
    X(snd_mixer_selem_set_playback_switch_all)   \
    X(snd_mixer_selem_set_playback_volume_all)   \
    X(snd_pcm_avail)                             \
    X(snd_pcm_close)                             \
    X(snd_pcm_delay)                             \
    X(snd_pcm_drain)                             \
    X(snd_pcm_drop)                              \
    X(snd_pcm_get_params)                        \
    X(snd_pcm_hw_params)                         \
    X(snd_pcm_hw_params_any)                     \
    X(snd_pcm_hw_params_set_access)              \
    X(snd_pcm_hw_params_set_buffer_size_near)    \
    X(snd_pcm_hw_params_set_channels)            \
    X(snd_pcm_hw_params_set_format)              \
    X(snd_pcm_hw_params_set_period_size_near)    \
    X(snd_pcm_hw_params_set_rate_near)           \
    X(snd_pcm_hw_params_sizeof)                  \
    X(snd_pcm_nonblock)                          \
    X(snd_pcm_open)                              \
    X(snd_pcm_prepare)                           \
    X(snd_pcm_readi)                             \
    X(snd_pcm_recover)                           \
    X(snd_pcm_start)                             \
    X(snd_pcm_state)                             \
    X(snd_pcm_sw_params)                         \
    X(snd_pcm_sw_params_current)                 \
    X(snd_pcm_sw_params_set_start_threshold)     \
    X(snd_pcm_sw_params_sizeof)                  \
    X(snd_pcm_wait)                              \
    X(snd_pcm_writei)

struct TAlsa {
#define TALMO_ALSA_FUNCTION(name) decltype(&::name) name;
    TALMO_ALSA_FUNCTIONS(TALMO_ALSA_FUNCTION)
#undef TALMO_ALSA_FUNCTION
};

// libasound's functions, loaded at the first call and kept until the process
// ends; null when the library cannot be loaded or lacks one of them (the
// reason is traced once): then there is no ALSA device.
const TAlsa* Alsa();

}  // namespace VoiceEngine
