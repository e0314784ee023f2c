# Batched compiling ("unity build"): with TALMO_UNITY, each module's files,
# and each test program's, are compiled a few at a time, as one translation
# unit per batch. Most of a file's compile time goes to parsing the headers
# it includes (the standard library above all); a batch parses them once.
#
# Files in one batch share their file-level names: two files that each
# define, say, an anonymous `kMessageTypes` or a helper of the same name
# cannot share a batch, nor can a file whose system headers (X11) define
# names that another file uses. Such files, or whole folders whose files all
# follow one such pattern, are listed here and compiled alone, as before.
# A new file that clashes in a batch: rename its file-level names, or list
# it here.
set(TALMO_UNITY_ALONE
  # X11's headers define Display, Cursor, None, Bool... as types and macros.
  platform/win/X11BackEnd.cpp
  ui/shell/DesktopIntegration.cpp
  tests/platform/win/x11_test.cpp
  tests/ui/shell/tray_icon_position_test.cpp
  tests/app/composition/composition_test.cpp
  # Each message file describes its own message under the same local names.
  protocol/messages
  protocol/signaling/names/LanguageNames.cpp
  kernel/session/KernelLogon.cpp
  calls/Click2Call.cpp
  ui/skin/SkinImage.cpp
  ui/skin/SkinXml.cpp
  # Each file has its own private home (g_home) and event tables.
  tests/calls
  # Test files with local helpers of the same names as their neighbours'.
  tests/app/composition/database_composition_test.cpp
  tests/app/composition/management_link_composition_test.cpp
  tests/app/composition/mq_composition_test.cpp
  tests/app/composition/version_server_test.cpp
  tests/audio/devices/pulse_test.cpp
  tests/audio/dsp/resampling_control_test.cpp
  tests/framework/configuration/push_service_test.cpp
  tests/framework/connections/configured/configured_tls_test.cpp
  tests/framework/connections/configured/management_link_test.cpp
  tests/framework/connections/dns_query_test.cpp
  tests/framework/connections/dns_resolver_test.cpp
  tests/framework/connections/engine_test.cpp
  tests/framework/connections/framing_test.cpp
  tests/framework/connections/status_message_test.cpp
  tests/framework/connections/tcp64_engine_test.cpp
  tests/framework/connections/tcp64_frames_test.cpp
  tests/framework/connections/tcp64_wire_test.cpp
  tests/framework/connections/tls_layer_test.cpp
  tests/framework/connections/udp_test.cpp
  tests/framework/core/timers_service_test.cpp
  tests/framework/core/timers_v2_test.cpp
  tests/framework/database/postgres_test.cpp
  tests/framework/management/message_test.cpp
  tests/framework/messaging/messaging_dump_test.cpp
  tests/framework/messaging/messaging_members_test.cpp
  tests/framework/services/portal_connection_test.cpp
  tests/framework/services/rdc_test.cpp
  tests/framework/services/status_interface_test.cpp
  tests/framework/xml/xml_read_test.cpp
  tests/kernel/session/request_test.cpp
  tests/kernel/session/userserver_test.cpp
  tests/kernel/session/webconfig_test.cpp
  tests/protocol/messages/user_account_test.cpp
  tests/protocol/messages/user_server_test.cpp
  tests/protocol/messages/verification_test.cpp
  tests/ui/skin/skin_dialog_test.cpp
  # Most of their time goes to instantiating the table for many key classes:
  # a batch would save little and make one very long file to wait for.
  tests/framework/memdbs/differential_test.cpp
  tests/framework/memdbs/instances_test.cpp
)

# talmo_unity(<target>)
#   Compiles the target's files in batches (with TALMO_UNITY), leaving out
#   of the batches the files TALMO_UNITY_ALONE names. Called where the
#   target is declared (source file properties belong to that folder).
function(talmo_unity target)
  if(NOT TALMO_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TALMO_UNITY_BATCH_SIZE})
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    foreach(alone IN LISTS TALMO_UNITY_ALONE)
      if(relative STREQUAL alone OR relative MATCHES "^${alone}/")
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        break()
      endif()
    endforeach()
  endforeach()
endfunction()
