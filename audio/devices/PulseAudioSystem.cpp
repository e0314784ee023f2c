#include "audio/devices/FileAudioSystem.h"

namespace VoiceEngine {

IAudioEndpointSystem* CreatePulseAudioSystem() { return new CFileAudioSystem(); }

}  // namespace VoiceEngine
