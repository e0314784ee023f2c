# The system's library targets, bottom layer first.

# Stand-ins for the platform services.
talmo_module(platform/text)
talmo_module(platform/time)
talmo_module(platform/sync DEPS talmo::platform_time)
talmo_module(platform/thread DEPS talmo::platform_sync)
talmo_module(platform/win DEPS talmo::platform_sync talmo::platform_time)
talmo_module(platform/registry DEPS talmo::platform_sync talmo::platform_time)
talmo_module(platform/net DEPS talmo::platform_sync talmo::platform_time talmo::platform_thread)

# Framework.
talmo_module(framework/memdbs DEPS talmo::platform_thread talmo::platform_sync talmo::platform_time)
talmo_module(framework/core DEPS talmo::framework_memdbs talmo::platform_thread talmo::platform_sync
                                 talmo::platform_time OpenSSL::Crypto)
talmo_module(framework/configuration DEPS talmo::framework_core talmo::platform_registry OpenSSL::Crypto)

talmo_module(framework/connections DEPS talmo::framework_core talmo::framework_memdbs talmo::platform_net
                                        CURL::libcurl resolv)

# Protocol.
talmo_module(protocol/signaling DEPS talmo::framework_core)
talmo_module(protocol/messages DEPS talmo::protocol_signaling talmo::framework_core)
talmo_module(kernel/crypto DEPS talmo::protocol_signaling talmo::framework_core talmo::platform_registry OpenSSL::Crypto)

# Audio: codecs, wave files, filters and detectors over the Debian codec libraries.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TALMO_AUDIO_LIBS REQUIRED IMPORTED_TARGET spandsp speex opus fftw3f)
find_library(TALMO_BCG729_LIBRARY bcg729 REQUIRED)
talmo_module(audio/codecs DEPS talmo::framework_core talmo::platform_time PkgConfig::TALMO_AUDIO_LIBS
                               ${TALMO_BCG729_LIBRARY})
