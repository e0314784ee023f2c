# The system's library targets, bottom layer first.

# Stand-ins for the platform services.
talmo_module(platform/text)
talmo_module(platform/time)
talmo_module(platform/bytes)
# Per-user files rewritten whole (temporary file, sync, rename).
talmo_module(platform/files DEPS ${CMAKE_DL_LIBS})
# The user's folders (configuration, data, state, desktop, runtime).
talmo_module(platform/paths)
talmo_module(platform/sync DEPS talmo::platform_time)
talmo_module(platform/thread DEPS talmo::platform_sync)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TALMO_GDI_LIBS REQUIRED IMPORTED_TARGET cairo cairo-ft fontconfig freetype2 libpng libjpeg)
find_library(TALMO_GIF_LIBRARY gif REQUIRED)
# (the library alone: its pkg-config flags would change the shared test header)
# libtiff is not linked: the picture decoder loads it at the first TIFF; the
# tests that make TIFF files link it.
find_library(TALMO_TIFF_LIBRARY tiff REQUIRED)
talmo_module(platform/gdi DEPS talmo::platform_text talmo::platform_bytes talmo::platform_files PkgConfig::TALMO_GDI_LIBS
                               ${TALMO_GIF_LIBRARY} HOT)
pkg_check_modules(TALMO_X11_LIBS REQUIRED IMPORTED_TARGET x11 xext xtst xscrnsaver xrandr)
talmo_module(platform/win DEPS talmo::platform_paths talmo::platform_sync talmo::platform_thread talmo::platform_time talmo::platform_gdi talmo::platform_text PkgConfig::TALMO_X11_LIBS
                         EXCLUDE platform/win/dialogs HOT)
# Dialogs, message boxes, menus and the file dialogs, made of the standard controls.
talmo_module(platform/win/dialogs DEPS talmo::platform_win talmo::platform_gdi talmo::platform_text)
# The system's sleep: systemd-logind on the system bus.
pkg_check_modules(TALMO_SYSTEMD_LIBS REQUIRED IMPORTED_TARGET libsystemd)
talmo_module(platform/power DEPS talmo::platform_win talmo::platform_sync PkgConfig::TALMO_SYSTEMD_LIBS)
talmo_module(platform/registry DEPS talmo::platform_files talmo::platform_paths talmo::platform_sync talmo::platform_time talmo::platform_text talmo::platform_bytes)
talmo_module(platform/net DEPS talmo::platform_sync talmo::platform_time talmo::platform_thread)

# Framework.
talmo_module(framework/xml DEPS talmo::platform_text talmo::platform_files)
talmo_module(framework/memdbs DEPS talmo::platform_thread talmo::platform_sync talmo::platform_time HOT)
talmo_module(framework/core DEPS talmo::framework_memdbs talmo::platform_thread talmo::platform_sync
                                 talmo::platform_time talmo::platform_win talmo::platform_text talmo::platform_bytes)
talmo_module(framework/messaging DEPS talmo::framework_core talmo::platform_text talmo::platform_bytes talmo::platform_sync
                                      OpenSSL::Crypto)
talmo_module(framework/configuration DEPS talmo::framework_core talmo::platform_registry OpenSSL::Crypto)

# (libcurl is loaded by the first web request, not linked: its headers only)
talmo_module(framework/connections DEPS talmo::framework_core talmo::framework_memdbs talmo::framework_messaging talmo::platform_net
                                        OpenSSL::Crypto OpenSSL::SSL resolv talmo::platform_files
                                   EXCLUDE framework/connections/configured)
target_include_directories(talmo_framework_connections PUBLIC $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
if(TALMO_TESTS AND TARGET talmo_framework_connections_tests)
  # A library named as libcurl but without its functions, in a folder of its own.
  add_library(talmo_test_curl_stub MODULE ${PROJECT_SOURCE_DIR}/tests/framework/connections/stub/curl_stub.cpp)
  set_target_properties(talmo_test_curl_stub PROPERTIES PREFIX "" OUTPUT_NAME "libcurl" SUFFIX ".so.4"
                        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/curl-stub)
  set_property(GLOBAL APPEND PROPERTY TALMO_LAYERING "files tests/framework/connections/stub")
  target_compile_definitions(talmo_framework_connections_tests PRIVATE
                             TALMO_CURL_STUB_FOLDER="${PROJECT_BINARY_DIR}/curl-stub")
  add_dependencies(talmo_framework_connections_tests talmo_test_curl_stub)
endif()
# Configured servers and links, described by the configuration tree.
talmo_module(framework/connections/configured DEPS talmo::framework_connections talmo::framework_configuration
                                                   talmo::framework_core talmo::framework_messaging talmo::platform_text
                                                   talmo::platform_sync)
# The framework's services: status reports to the local monitoring agent,
# the service messages, the version-server client.
talmo_module(framework/services DEPS talmo::framework_connections talmo::framework_connections_configured
                                     talmo::framework_configuration talmo::framework_core
                                     talmo::framework_messaging talmo::platform_thread talmo::platform_sync
                                     talmo::platform_time talmo::platform_text talmo::platform_bytes)
if(TALMO_TESTS AND TARGET talmo_framework_services_tests)
  # A framework process with one portal that serves sessions (the portal tests run several).
  add_executable(talmo_portal_peer ${PROJECT_SOURCE_DIR}/tests/framework/services/peer/portal_peer.cpp)
  talmo_program_modules(talmo_portal_peer tests/framework/services/peer talmo::framework_services)
  talmo_test_definitions(talmo_portal_peer)
  target_compile_definitions(talmo_framework_services_tests PRIVATE TALMO_PORTAL_PEER="$<TARGET_FILE:talmo_portal_peer>")
  add_dependencies(talmo_framework_services_tests talmo_portal_peer)
endif()
# The management protocol: the configuration-server connection, its message
# handler and the link that writes values into the management service.
talmo_module(framework/management DEPS talmo::framework_configuration talmo::framework_connections
                                       talmo::framework_messaging talmo::framework_core talmo::platform_text
                                       OpenSSL::Crypto)
if(TALMO_TESTS AND TARGET talmo_framework_management_tests)
  # A framework process that speaks the management protocol (the tests run two).
  add_executable(talmo_management_peer ${PROJECT_SOURCE_DIR}/tests/framework/management/peer/management_peer.cpp)
  talmo_program_modules(talmo_management_peer tests/framework/management/peer talmo::framework_management)
  talmo_test_definitions(talmo_management_peer)
  target_compile_definitions(talmo_framework_management_tests PRIVATE
                             TALMO_MANAGEMENT_PEER="$<TARGET_FILE:talmo_management_peer>")
  add_dependencies(talmo_framework_management_tests talmo_management_peer)
endif()
# Message Queuing output over AMQP (librabbitmq).
# (librabbitmq is loaded when a queue is first opened, not linked; the tests'
# broker calls it itself.)
find_library(TALMO_RABBITMQ_LIBRARY rabbitmq REQUIRED)
talmo_module(framework/mq DEPS talmo::framework_configuration talmo::framework_connections talmo::framework_core
                               talmo::platform_text talmo::platform_files OpenSSL::Crypto)
if(TALMO_TESTS AND TARGET talmo_framework_mq_tests)
  target_link_libraries(talmo_framework_mq_tests PRIVATE ${TALMO_RABBITMQ_LIBRARY})
endif()
# Database access over unixODBC: connections, pools, queries, the CONFIG table store
# (the driver manager is loaded when a database is first opened, not linked;
# the tests that call it themselves link it).
talmo_module(framework/database DEPS talmo::framework_configuration talmo::framework_connections talmo::framework_core
                                     talmo::platform_files ${CMAKE_DL_LIBS})
if(TALMO_TESTS AND TARGET talmo_framework_database_tests)
  target_link_libraries(talmo_framework_database_tests PRIVATE odbc)
endif()

# Protocol.
talmo_module(protocol/signaling DEPS talmo::platform_time talmo::platform_bytes)
talmo_module(protocol/messages DEPS talmo::protocol_signaling talmo::framework_messaging)
talmo_module(protocol/crypto DEPS talmo::protocol_signaling talmo::framework_core talmo::platform_registry OpenSSL::Crypto HOT)
# (the tests compare the media cipher with libsrtp2's)
find_library(TALMO_SRTP2_LIBRARY srtp2 REQUIRED)
if(TARGET talmo_protocol_crypto_tests)
  target_link_libraries(talmo_protocol_crypto_tests PRIVATE ${TALMO_SRTP2_LIBRARY})
endif()

# Audio: codecs, wave files, filters and detectors over the Debian codec libraries.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TALMO_AUDIO_LIBS REQUIRED IMPORTED_TARGET spandsp speex opus fftw3f)
find_library(TALMO_BCG729_LIBRARY bcg729 REQUIRED)
# The program does not link them: audio/codecs/CodecLibraries.cpp loads each
# when a codec first needs it (an idle client uses none). Their headers only;
# the codecs' own tests and benchmark compare with them and link them.
talmo_module(audio/codecs DEPS talmo::framework_core talmo::framework_xml talmo::platform_time talmo::platform_files HOT)
target_include_directories(talmo_audio_codecs SYSTEM PUBLIC ${TALMO_AUDIO_LIBS_INCLUDE_DIRS})
set(TALMO_CODEC_LIBRARIES PkgConfig::TALMO_AUDIO_LIBS ${TALMO_BCG729_LIBRARY})
if(TARGET talmo_audio_codecs_tests)
  target_link_libraries(talmo_audio_codecs_tests PRIVATE ${TALMO_CODEC_LIBRARIES})
endif()
talmo_module(audio/dsp DEPS talmo::audio_codecs talmo::framework_memdbs HOT)
# The signal loops run per sample and per bin: g++ vectorises them at -O2
# only with the cost model that -O3 uses, and turns their selects into
# vector code only when floating-point operations are not taken to trap
# (both are clang's defaults; no result changes, nothing here traps).
foreach(dsp talmo_audio_codecs talmo_audio_dsp)
  target_compile_options(${dsp} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fvect-cost-model=dynamic -fno-trapping-math>)
endforeach()
talmo_module(audio/jitter DEPS talmo::audio_codecs talmo::framework_memdbs talmo::platform_thread talmo::platform_sync HOT)
# Audio devices: endpoints on PulseAudio or wave files, capture, playout.
# (the library alone: its pkg-config flags would change the shared test header;
# libasound is loaded when an ALSA device is first listed or opened, not linked)
find_library(TALMO_PULSE_LIBRARY pulse REQUIRED)
find_library(TALMO_ASOUND_LIBRARY asound REQUIRED)
talmo_module(audio/devices DEPS talmo::audio_jitter talmo::audio_codecs talmo::framework_core talmo::platform_text
                                talmo::platform_thread talmo::platform_sync talmo::platform_files
                                ${TALMO_PULSE_LIBRARY} HOT)
function(talmo_link_alsa_tests target)
  # The tests' ALSA configuration checks call libasound themselves.
  if(TALMO_TESTS AND TARGET ${target})
    target_link_libraries(${target} PRIVATE ${TALMO_ASOUND_LIBRARY})
  endif()
endfunction()
talmo_link_alsa_tests(talmo_audio_devices_tests)
# The voice engine: conference streams, event thread, pipeline and facade.
talmo_module(audio/engine DEPS talmo::audio_devices talmo::audio_jitter talmo::audio_dsp talmo::audio_codecs talmo::framework_core
                               talmo::platform_thread talmo::platform_sync HOT)
talmo_link_alsa_tests(talmo_audio_engine_tests)
# The program's own sounds, the sound player and recorder, the audio device
# list by name and the audio test (no window; the kernel and the calls use it).
talmo_module(audio/sounds DEPS talmo::audio_engine talmo::audio_devices talmo::audio_codecs talmo::framework_core
                               talmo::platform_win talmo::platform_sync talmo::platform_bytes)

# The Zup transport: the TLS link to a proxy with the connection-server
# session and RTP sessions; SNTP.
talmo_module(zup DEPS talmo::protocol_messages talmo::framework_connections talmo::framework_core talmo::platform_bytes
                      OpenSSL::SSL)

# Call routing, direct routes and NAT detection.
talmo_module(p2p DEPS talmo::zup talmo::protocol_crypto talmo::protocol_messages talmo::protocol_signaling
                     talmo::framework_connections talmo::framework_core talmo::platform_win talmo::platform_text
                     talmo::platform_sync OpenSSL::SSL
                     talmo::platform_files)
# Countries: the country tables, the number functions and the flag sheet
# (no window; contacts, import and the controls use them).
talmo_module(countries DEPS talmo::platform_text TEST_DEPS z)
include(${PROJECT_SOURCE_DIR}/cmake/FlagSheet.cmake)
# Contacts: the contact record, the contact and group tables (no window;
# the kernel keeps the tables).
talmo_module(contacts DEPS talmo::countries talmo::protocol_signaling talmo::framework_memdbs talmo::framework_core
                           talmo::platform_files talmo::platform_paths talmo::platform_registry
                  EXCLUDE contacts/files contacts/import)
talmo_module(kernel/session DEPS talmo::audio_sounds talmo::contacts talmo::p2p talmo::protocol_crypto talmo::protocol_messages talmo::protocol_signaling
                                 talmo::framework_connections talmo::framework_memdbs talmo::framework_core
                                 talmo::platform_win
               TEST_PCH tests/kernel/session/kernel_test_support.h)

# Calls: the call object, its state machines, signalling and media, call
# history records and click-to-call.
talmo_module(calls DEPS talmo::kernel_session talmo::p2p talmo::protocol_crypto talmo::protocol_signaling
                        talmo::protocol_messages talmo::framework_core talmo::platform_win talmo::platform_text
                        talmo::platform_time talmo::platform_files
               TEST_PCH tests/calls/CallFakes.h)

# Settings and translation: the translation engine and its language files,
# the language-file catalogue, the texts of the compiled-in resources (no
# window; the controls and dialogs use it); the settings of the account that
# is logged on and the Zup transport's texts in the user's profile.
talmo_module(settings DEPS talmo::platform_files talmo::platform_win talmo::platform_text
                           talmo::kernel_session talmo::zup talmo::protocol_crypto talmo::framework_core
                           talmo::platform_registry talmo::framework_connections talmo::framework_messaging
                           talmo::p2p talmo::audio_codecs)
# VoipAPI: other programs of the user drive the softphone with text commands
# over window messages (windowless; the main window is its host).
talmo_module(voipapi DEPS talmo::kernel_session talmo::protocol_signaling talmo::framework_core
                          talmo::framework_memdbs talmo::platform_win talmo::platform_thread talmo::platform_sync
                          talmo::platform_time talmo::platform_text)
if(TALMO_TESTS AND TARGET talmo_voipapi_tests)
  # The tests run the client program against a host in the test process.
  target_compile_definitions(talmo_voipapi_tests PRIVATE TALMO_VOIPAPI_TOOL="$<TARGET_FILE:talmo-voipapi>")
  add_dependencies(talmo_voipapi_tests talmo-voipapi)
endif()
# Chat, SMS and history: SMS texts measured, SMS records and their
# delivery, the history store, chat history files (no window).
talmo_module(chat DEPS talmo::calls talmo::framework_xml talmo::platform_files talmo::protocol_signaling talmo::framework_core talmo::platform_text talmo::platform_sync pugixml::pugixml)
# The account: the stored account and its password in the user's profile,
# the computer's hardware address, the web gateway's message and the web
# requests directly or through the gateway (no window needed).
talmo_module(account DEPS talmo::protocol_crypto talmo::platform_registry talmo::platform_net talmo::platform_sync
                          talmo::platform_text talmo::framework_messaging talmo::framework_connections
                          talmo::framework_core talmo::kernel_session talmo::zup
                          talmo::platform_gdi talmo::platform_files talmo::p2p talmo::platform_win)
# Contact files: the contact list backed up to and restored from vCard and
# ".pelc" files on worker threads, and a reader of character-separated files
# (no window; the main window starts the workers).
talmo_module(contacts/files DEPS talmo::contacts talmo::countries talmo::settings talmo::account talmo::kernel_session
                                 talmo::framework_xml talmo::protocol_signaling talmo::platform_files
                                 talmo::platform_paths talmo::platform_text talmo::platform_win talmo::platform_sync
                                 pugixml::pugixml)
# Contact import: the contact sources (Skype's desktop API over window
# messages; MSN Messenger and Outlook, which are not available here) and the
# import flows: found contacts, the address search, adding the chosen
# contacts, invitations and the number pickers (no window).
talmo_module(contacts/import DEPS talmo::contacts talmo::countries talmo::protocol_signaling talmo::protocol_crypto talmo::platform_win
                                  talmo::platform_sync talmo::platform_text
                         TEST_DEPS talmo_testservice_lib)

# User interface: the application shell's toolbox (no window needed).
# (libssh2 alone: its pkg-config flags would change the shared test header)
find_library(TALMO_SSH2_LIBRARY ssh2 REQUIRED)
talmo_module(ui/shell DEPS talmo::countries talmo::audio_codecs talmo::platform_files talmo::platform_registry talmo::platform_net talmo::platform_sync talmo::platform_win talmo::platform_win_dialogs talmo::framework_core
                           talmo::framework_connections OpenSSL::Crypto ${TALMO_SSH2_LIBRARY} ${CMAKE_DL_LIBS}
                           talmo::zup)

# The skin engine's ground: skin XML through pugixml, skin packages through
# minizip, the skin document, pictures, the mini-HTML renderer and the link
# opener; the controls and the skinned dialog stand on it.
find_package(pugixml REQUIRED)
# (the library alone: minizip's include folder would shadow system headers such as crypt.h)
find_library(TALMO_MINIZIP_LIBRARY minizip REQUIRED)
# The live update unpacks zipped update files.
target_link_libraries(talmo_account PUBLIC ${TALMO_MINIZIP_LIBRARY} z OpenSSL::Crypto)
# New GUIDs come from libuuid.
find_library(TALMO_UUID_LIBRARY uuid REQUIRED)
target_link_libraries(talmo_account PUBLIC ${TALMO_UUID_LIBRARY})
talmo_module(ui/skin DEPS talmo::framework_core talmo::platform_gdi talmo::platform_win talmo::platform_sync
                          talmo::platform_text talmo::platform_bytes pugixml::pugixml ${TALMO_MINIZIP_LIBRARY} z
                     EXCLUDE ui/skin/dialog ui/skin/select HOT)
include(${PROJECT_SOURCE_DIR}/cmake/BuiltinSkin.cmake)
# User interface: the program's own controls and the skinned controls.
talmo_module(ui/controls DEPS talmo::ui_skin talmo::ui_shell talmo::settings talmo::framework_core talmo::platform_gdi talmo::platform_win
                              talmo::platform_sync talmo::platform_text
                              talmo::platform_win_dialogs)
# The settings dialogs: the direct-call number and the simple message, the
# options sheet with its pages, the about box, the dashboard, the web page
# addresses and the translation editor's table.
talmo_module(ui/settings DEPS talmo::ui_controls talmo::account talmo::settings talmo::protocol_crypto
                              talmo::platform_registry talmo::platform_win talmo::platform_win_dialogs
                              talmo::ui_skin talmo::ui_shell talmo::chat talmo::kernel_session talmo::platform_text
                              talmo::contacts_files talmo::platform_files
                              EXCLUDE ui/settings/audiowizard ui/settings/translate)
# The audio wizard with its device pages and the playout volume slider, and
# the bandwidth test dialog.
talmo_module(ui/settings/audiowizard DEPS talmo::ui_controls talmo::ui_skin talmo::ui_shell talmo::settings
                                          talmo::audio_sounds talmo::audio_devices ${TALMO_PULSE_LIBRARY}
                                          talmo::framework_connections talmo::protocol_crypto talmo::platform_win
                                          talmo::platform_win_dialogs talmo::platform_gdi talmo::platform_text)
# The call lists: the active-call list and the rows, scrolling, selection
# and account-page link that the history list shares with it.
talmo_module(ui/calls DEPS talmo::ui_controls talmo::ui_skin talmo::ui_shell talmo::account talmo::kernel_session
                           talmo::protocol_crypto talmo::protocol_signaling talmo::platform_win talmo::platform_gdi
                           talmo::platform_text OpenSSL::Crypto)
# The chat history viewer: history files transformed by their style sheet
# (libxslt) and drawn as a table; the call list's history list.
# (the libraries alone: libxml2's include folder stays this module's own;
# libxslt is loaded when the first history is shown, not linked)
find_library(TALMO_XSLT_LIBRARY xslt REQUIRED)
find_library(TALMO_XML2_LIBRARY xml2 REQUIRED)
talmo_module(ui/chat DEPS talmo::chat talmo::contacts talmo::ui_skin talmo::platform_gdi ${CMAKE_DL_LIBS}
                           talmo::ui_calls talmo::ui_controls talmo::ui_shell talmo::account talmo::settings
                           talmo::protocol_signaling talmo::platform_win talmo::platform_win_dialogs
                           talmo::kernel_session talmo::p2p talmo::protocol_crypto talmo::framework_core
                           talmo::platform_text
                     EXCLUDE ui/chat/sms)
target_include_directories(talmo_ui_chat PRIVATE /usr/include/libxml2)
# Combo boxes that remember what was entered in them, and the history button.
talmo_module(ui/history DEPS talmo::ui_controls talmo::ui_skin talmo::ui_shell talmo::platform_win talmo::platform_text)
# The country choosers and the number entries with a country flag.
talmo_module(ui/countries DEPS talmo::ui_history talmo::ui_controls talmo::ui_skin talmo::countries talmo::protocol_signaling
                               talmo::platform_gdi talmo::platform_win talmo::platform_text)
# The skinned combo boxes, the date picker and the Unicode edit.
talmo_module(ui/combos DEPS talmo::ui_countries talmo::ui_history talmo::ui_controls talmo::ui_skin talmo::countries
                            talmo::platform_gdi talmo::platform_win talmo::platform_text)
# The skinned dialog, which makes the skinned controls.
talmo_module(ui/skin/dialog DEPS talmo::ui_controls talmo::ui_skin talmo::platform_gdi talmo::platform_win
                                 talmo::platform_text
                                 talmo::ui_combos talmo::framework_connections)
# The translation editor's window over the editor's table.
talmo_module(ui/settings/translate DEPS talmo::ui_settings talmo::ui_skin_dialog talmo::ui_skin talmo::ui_controls
                                        talmo::ui_shell talmo::settings talmo::framework_core talmo::platform_win
                                        talmo::platform_win_dialogs talmo::platform_text)
# The contact list: its items without a window, its painting and its window, and the contacts page.
talmo_module(ui/contacts DEPS talmo::ui_controls talmo::ui_skin talmo::ui_shell talmo::contacts talmo::countries
                              talmo::platform_win_dialogs talmo::settings talmo::ui_skin_dialog
                              talmo::platform_gdi talmo::platform_win talmo::platform_text
                              talmo::ui_countries talmo::kernel_session talmo::protocol_signaling
                              talmo::contacts_import talmo::protocol_crypto talmo::framework_core
                              talmo::p2p talmo::account)
if(TALMO_TESTS AND TARGET talmo_ui_contacts_tests)
  # A stand-in Skype program for the contact import's Skype client.
  add_executable(talmo_skype_peer ${PROJECT_SOURCE_DIR}/tests/ui/contacts/peer/skype_peer.cpp)
  talmo_program_modules(talmo_skype_peer tests/ui/contacts/peer talmo::platform_win)
  talmo_test_definitions(talmo_skype_peer)
  target_compile_definitions(talmo_ui_contacts_tests PRIVATE TALMO_SKYPE_PEER="$<TARGET_FILE:talmo_skype_peer>")
  add_dependencies(talmo_ui_contacts_tests talmo_skype_peer)
endif()
# (after the history combo boxes and the contact forms, which the logon dialog uses)
# The account dialogs: logon, registration, re-logon, password change, the
# credit message, the test-version notice and the captcha.
talmo_module(ui/account DEPS talmo::ui_history talmo::ui_controls talmo::ui_skin talmo::ui_shell talmo::ui_settings
                             talmo::account
                             talmo::settings talmo::kernel_session talmo::protocol_crypto talmo::platform_registry
                             talmo::platform_gdi talmo::platform_win talmo::platform_win_dialogs talmo::platform_text
                             talmo::platform_time OpenSSL::Crypto
                             talmo::ui_countries talmo::countries talmo::contacts talmo::platform_files
                             talmo::ui_contacts talmo::ui_skin_dialog
                             EXCLUDE ui/account/update ui/account/wizard)
if(TARGET talmo_ui_account_tests)
  target_link_libraries(talmo_ui_account_tests PRIVATE ${TALMO_TIFF_LIBRARY})  # the tests write TIFF files
endif()
# The live-update window (a skinned dialog over the update files).
talmo_module(ui/account/update DEPS talmo::ui_account talmo::ui_skin_dialog talmo::ui_skin talmo::ui_shell talmo::account
                                    talmo::kernel_session talmo::protocol_crypto talmo::framework_core talmo::platform_sync
                                    talmo::platform_gdi talmo::platform_win talmo::platform_win_dialogs talmo::platform_text)
# The SMS page: recipients, caller id, the counter and the sending.
talmo_module(ui/chat/sms DEPS talmo::ui_contacts talmo::ui_skin_dialog talmo::chat talmo::countries talmo::account
                              talmo::contacts talmo::platform_win talmo::platform_win_dialogs talmo::platform_text
                              talmo::kernel_session talmo::settings talmo::framework_core talmo::protocol_crypto
                              talmo::ui_shell)

# The skin selection dialog of the main window's "Select Skin..." command.
talmo_module(ui/skin/select DEPS talmo::ui_skin_dialog talmo::ui_controls talmo::ui_shell talmo::settings
                                 talmo::platform_win_dialogs talmo::platform_win talmo::platform_text)
# The fixed numbers of the main window (messages, timers, page and control ids), the message router and the texts
# every area shows.
talmo_module(ui/mainwindow/base DEPS talmo::ui_shell talmo::kernel_session talmo::framework_core talmo::platform_win
                                     talmo::platform_text)
# What the window tells of the service: the kernel's notices, logon results, the account's money and credit texts,
# contacts coming online, reconnecting, links that failed, new versions and the live update, the verification prompt.
talmo_module(ui/mainwindow/notices DEPS talmo::ui_mainwindow_base talmo::ui_skin_dialog talmo::ui_controls
                                        talmo::ui_skin talmo::ui_shell talmo::ui_account talmo::calls
                                        talmo::kernel_session talmo::contacts talmo::account
                                        talmo::platform_win_dialogs talmo::framework_core talmo::platform_win
                                        talmo::platform_gdi talmo::platform_text talmo::platform_time
                                        talmo::ui_account_update talmo::platform_sync talmo::protocol_signaling
                                        talmo::protocol_crypto)
# The calls as the window makes and shows them: the call host over the kernel, starting and answering calls, the call
# buttons, sounds and notifications, the results of calls and click-to-calls, conference offers, the number entry, the
# speakerphone, the volume and audio-device changes, the bandwidth test's owner.
talmo_module(ui/mainwindow/calls DEPS talmo::ui_mainwindow_notices talmo::ui_mainwindow_base talmo::ui_controls
                                      talmo::ui_skin talmo::ui_shell talmo::settings talmo::calls
                                      talmo::kernel_session talmo::contacts talmo::account talmo::platform_win_dialogs
                                      talmo::audio_sounds talmo::framework_core talmo::platform_win
                                      talmo::platform_gdi talmo::platform_text talmo::ui_settings_audiowizard
                                      talmo::audio_dsp talmo::countries talmo::platform_time talmo::ui_countries
                                      talmo::audio_devices talmo::protocol_signaling talmo::protocol_crypto)
# Contacts and chats in the window: contacts to approve, the kernel's contact reports and the contacts page's updates,
# the View menu's contact groups, imports and their offers, backups restored, display pictures, received contacts and
# the sessions admitted.
talmo_module(ui/mainwindow/contacts DEPS talmo::ui_mainwindow_notices talmo::ui_mainwindow_base talmo::ui_controls
                                         talmo::ui_shell talmo::settings talmo::ui_account talmo::ui_chat talmo::chat
                                         talmo::kernel_session talmo::p2p talmo::contacts talmo::account
                                         talmo::platform_win_dialogs talmo::framework_core talmo::platform_win
                                         talmo::platform_gdi talmo::ui_contacts talmo::protocol_signaling
                                         talmo::contacts_import)
# The window's frame: its menus, the tray icon, the size button and sizes, the skin and position it keeps, its key map
# and hot keys, the window's own keys and activation, the automatic away status, the system's sleep, shut-down and the
# shell's host.
talmo_module(ui/mainwindow/frame DEPS talmo::ui_mainwindow_contacts talmo::ui_mainwindow_calls
                                      talmo::ui_mainwindow_notices talmo::ui_mainwindow_base talmo::ui_skin_dialog
                                      talmo::ui_controls talmo::ui_skin talmo::ui_shell talmo::settings talmo::chat
                                      talmo::kernel_session talmo::platform_win_dialogs talmo::audio_sounds
                                      talmo::framework_core talmo::platform_win talmo::platform_gdi
                                      talmo::platform_text talmo::ui_settings talmo::platform_power
                                      talmo::platform_time talmo::audio_devices)
# Signing in and out: the sign-in steps and their host, the pages shown once signed in, the own profile after a
# change, the account page command and the number-verification wizard.
talmo_module(ui/mainwindow/signin DEPS talmo::ui_mainwindow_frame talmo::ui_mainwindow_contacts
                                       talmo::ui_mainwindow_notices talmo::ui_mainwindow_base talmo::ui_controls
                                       talmo::ui_shell talmo::settings talmo::ui_account talmo::kernel_session
                                       talmo::contacts talmo::account talmo::ui_calls talmo::platform_win_dialogs
                                       talmo::framework_core talmo::platform_win talmo::platform_text
                                       talmo::platform_time talmo::protocol_signaling talmo::protocol_crypto)
# The window's pages over the one interface they ask of the window: the start page, the active calls, the call list,
# the dial pad, the direct-call page, the starting and logon pages with their overlapped frame and the message viewer.
# Their tests drive the pages in a real window where the window's part is what they show.
talmo_module(ui/mainwindow/pages DEPS talmo::ui_mainwindow_frame talmo::ui_mainwindow_calls talmo::ui_mainwindow_base
                                      talmo::ui_skin_dialog talmo::ui_controls talmo::ui_skin talmo::ui_shell
                                      talmo::ui_calls talmo::ui_chat talmo::chat talmo::settings talmo::account
                                      talmo::framework_core talmo::platform_win talmo::platform_win_dialogs
                                      talmo::platform_gdi talmo::platform_text talmo::ui_contacts talmo::ui_combos
                                      talmo::ui_history talmo::protocol_signaling talmo::protocol_crypto
                                 TEST_DEPS talmo::ui_mainwindow)
# The window driven from outside: the VoIP API's actions, call commands and history, the control interface's timers,
# the program's own command line.
talmo_module(ui/mainwindow/external DEPS talmo::ui_mainwindow_calls talmo::ui_mainwindow_base talmo::ui_shell
                                         talmo::chat talmo::calls talmo::contacts talmo::framework_core
                                         talmo::platform_text talmo::voipapi)
# The main window itself, over its areas: the window (which serves the pages' window interface), the adapters that
# serve the areas' interfaces from the window and the kernel, and the window of the kernel's notifications.
talmo_module(ui/mainwindow DEPS talmo::ui_mainwindow_external talmo::ui_mainwindow_pages talmo::ui_mainwindow_signin
                                talmo::ui_mainwindow_frame talmo::ui_mainwindow_contacts talmo::ui_mainwindow_calls
                                talmo::ui_mainwindow_notices talmo::ui_mainwindow_base talmo::ui_skin_dialog
                                talmo::ui_controls talmo::ui_skin talmo::ui_shell talmo::settings talmo::ui_account
                                talmo::ui_chat talmo::chat talmo::calls talmo::kernel_session talmo::p2p
                                talmo::contacts talmo::account talmo::ui_calls talmo::ui_skin_select
                                talmo::platform_win_dialogs talmo::framework_core talmo::platform_win
                                talmo::platform_gdi talmo::platform_text talmo::ui_settings talmo::ui_contacts
                                talmo::ui_chat_sms talmo::ui_settings_audiowizard talmo::ui_settings_translate
                                talmo::countries talmo::platform_time talmo::ui_countries talmo::ui_account_update
                                talmo::voipapi talmo::contacts_files talmo::platform_registry
                                talmo::framework_connections talmo::protocol_signaling talmo::protocol_crypto
                           EXCLUDE ui/mainwindow/base ui/mainwindow/notices ui/mainwindow/calls ui/mainwindow/contacts
                                   ui/mainwindow/frame ui/mainwindow/signin ui/mainwindow/pages ui/mainwindow/external)
# (the options sheet's namespace would hide the settings library's in the rest)
set_source_files_properties(${PROJECT_SOURCE_DIR}/ui/mainwindow/MainWindowOptions.cpp
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
set_source_files_properties(${PROJECT_SOURCE_DIR}/ui/mainwindow/ProgramCommandsHost.cpp
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
set_source_files_properties(${PROJECT_SOURCE_DIR}/ui/mainwindow/ProgramResources.cpp
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# The getting-started wizard and its test-call page, over the logon pages,
# the audio wizard's pages, the bandwidth test and the main window's calls.
talmo_module(ui/account/wizard DEPS talmo::ui_account talmo::ui_settings_audiowizard talmo::ui_mainwindow
                                    talmo::ui_contacts talmo::ui_skin_dialog
                                    talmo::ui_controls talmo::ui_skin talmo::ui_shell talmo::account talmo::calls
                                    talmo::kernel_session talmo::settings talmo::framework_connections
                                    talmo::protocol_crypto talmo::protocol_signaling talmo::platform_registry
                                    talmo::platform_win talmo::platform_win_dialogs talmo::platform_gdi
                                    talmo::platform_text)

# The program's composition root (used by talmo and talmo-tool).
talmo_module(app/composition DEPS talmo::framework_configuration talmo::framework_management talmo::framework_connections
                                  talmo::framework_connections_configured talmo::framework_services talmo::framework_mq
                                  talmo::framework_database
                                  talmo::calls talmo::audio_engine talmo::audio_sounds talmo::account
                                  talmo::platform_registry talmo::ui_shell talmo::audio_codecs talmo::kernel_session
                                  talmo::platform_win talmo::ui_controls
                                  talmo::settings
                                  talmo::zup
                                  talmo::chat talmo::contacts
                                  talmo::ui_skin_dialog talmo::ui_mainwindow talmo::ui_account_wizard talmo::ui_chat_sms
                                  talmo::platform_win_dialogs talmo::platform_power talmo::audio_devices
                                  talmo::platform_files
               TEST_PCH tests/app/composition/call_support.h)
if(TALMO_TESTS AND TARGET talmo_app_composition_tests)
  # The database composition test calls the driver manager itself.
  target_link_libraries(talmo_app_composition_tests PRIVATE odbc)
endif()
