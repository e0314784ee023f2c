#include "audio/devices/AlsaLibrary.h"

#include "audio/codecs/AudioTrace.h"
#include "platform/files/SharedLibrary.h"

namespace VoiceEngine {

const TAlsa* Alsa() {
    static const TAlsa* const alsa = [] {
        auto loaded = platform::files::LoadLibrary<TAlsa>("libasound.so.2", "The ALSA library",
                                                          [](platform::files::CLibraryFunctions& f, TAlsa& t) {
#define TALMO_ALSA_FUNCTION(name) f(#name, t.name);
                                                              TALMO_ALSA_FUNCTIONS(TALMO_ALSA_FUNCTION)
#undef TALMO_ALSA_FUNCTION
                                                          });
        if (loaded.functions == nullptr) AudioTrace("Wave - %s", loaded.error.c_str());
        return loaded.functions.release();
    }();
    return alsa;
}

}  // namespace VoiceEngine
