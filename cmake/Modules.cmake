# The system's library targets, bottom layer first.

# Stand-ins for the platform services.
talmo_module(platform/time)
talmo_module(platform/sync DEPS talmo::platform_time)
talmo_module(platform/thread DEPS talmo::platform_sync)
talmo_module(platform/win DEPS talmo::platform_sync)
talmo_module(platform/registry DEPS talmo::platform_sync talmo::platform_time)

# Framework.
talmo_module(framework/memdbs DEPS talmo::platform_thread talmo::platform_sync talmo::platform_time)
talmo_module(framework/core DEPS talmo::framework_memdbs talmo::platform_thread talmo::platform_sync
                                 talmo::platform_time OpenSSL::Crypto)

# Protocol.
talmo_module(protocol/signaling DEPS talmo::framework_core)
