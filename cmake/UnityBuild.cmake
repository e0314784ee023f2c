# Batched compiling ("unity build"): with TALMO_UNITY, each module's library
# files are compiled a few at a time, as one translation unit per batch. Most
# of a library file's compile time goes to parsing the headers it includes
# (the standard library above all); a batch parses them once. The test
# programs stay file by file: their files share the test framework's
# precompiled header already, many define helpers of the same names, and
# batches would change the order their tests run in.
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
  # Each message file describes its own message under the same local names.
  protocol/messages
  protocol/signaling/names/LanguageNames.cpp
  kernel/session/KernelLogon.cpp
  calls/Click2Call.cpp
  ui/skin/SkinImage.cpp
  ui/skin/SkinXml.cpp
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
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ takes a batched .cpp for a header and reports its classes whose
    # members have types from the file's anonymous namespace; in a .cpp of
    # its own that is what the anonymous namespace is for.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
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
