include(UnityBuild)
include(TestCosts)

# Definitions every test binary is compiled with.
function(talmo_test_definitions target)
  target_compile_definitions(${target} PRIVATE
    TALMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TALMO_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

# talmo_test_pch()
#   With TALMO_PCH, gtest, gmock and the standard library's headers the
#   modules' files use (TALMO_LIBRARY_PCH_HEADERS) are precompiled once (in
#   the target talmo_test_pch) and every test binary reuses that header.
function(talmo_test_pch)
  if(NOT TALMO_PCH OR TARGET talmo_test_pch)
    return()
  endif()
  set(src ${PROJECT_BINARY_DIR}/generated/talmo_test_pch.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// The test framework's precompiled header is built with this file.\n")
  endif()
  add_library(talmo_test_pch STATIC ${src})
  target_link_libraries(talmo_test_pch PRIVATE GTest::gtest GTest::gmock)
  talmo_test_definitions(talmo_test_pch)
  target_precompile_headers(talmo_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${TALMO_LIBRARY_PCH_HEADERS})
  target_compile_options(talmo_test_pch PRIVATE ${TALMO_TEST_COMPILE_OPTIONS})
endfunction()

# The standard library's headers most of the modules' files include,
# precompiled for the modules' library files (with TALMO_PCH).
set(TALMO_LIBRARY_PCH_HEADERS
    <algorithm> <array> <atomic> <cerrno> <chrono> <cmath> <condition_variable> <cstdarg> <cstddef> <cstdint>
    <cstdio> <cstdlib> <cstring> <ctime> <deque> <filesystem> <fstream> <functional> <map> <memory> <mutex>
    <optional> <set> <sstream> <string> <string_view> <thread> <utility> <vector>)

# talmo_library_pch()
#   With TALMO_PCH, the standard library's headers are precompiled once for
#   the modules' library files. A precompiled header serves only files
#   compiled with its options, so there is one per kind of module:
#   talmo_library_pch, talmo_library_pch_hot for the HOT modules when they
#   are compiled with options of their own, and with TALMO_FUZZ the same two
#   with the fuzzers' coverage instrumentation (talmo_library_pch_fuzzed,
#   talmo_library_pch_fuzzed_hot) for the modules a fuzzer feeds.
function(talmo_library_pch)
  if(NOT TALMO_PCH OR TARGET talmo_library_pch)
    return()
  endif()
  set(src ${PROJECT_BINARY_DIR}/generated/talmo_library_pch.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// The modules' precompiled header is built with this file.\n")
  endif()
  set(kinds talmo_library_pch)
  if(TALMO_FUZZ)
    list(APPEND kinds talmo_library_pch_fuzzed)
  endif()
  foreach(kind IN LISTS kinds)
    set(variants ${kind})
    if(TALMO_HOT_COMPILE_OPTIONS)
      list(APPEND variants ${kind}_hot)
    endif()
    foreach(pch IN LISTS variants)
      add_library(${pch} STATIC ${src})
      target_precompile_headers(${pch} PRIVATE ${TALMO_LIBRARY_PCH_HEADERS})
      if(kind STREQUAL "talmo_library_pch_fuzzed")
        target_compile_options(${pch} PRIVATE ${TALMO_FUZZ_COVERAGE})
      endif()
      if(pch MATCHES "_hot$")
        target_compile_options(${pch} PRIVATE ${TALMO_HOT_COMPILE_OPTIONS})
      endif()
    endforeach()
  endforeach()
endfunction()

# talmo_fuzzed_modules(<targets>...)
#   The modules whose input a fuzzer feeds (fuzz/CMakeLists.txt) get the
#   fuzzers' coverage instrumentation, which guides the fuzzer through their
#   code; every other module compiles without it (it costs a third of a
#   file's compile time and the tests do not need it).
function(talmo_fuzzed_modules)
  foreach(dep IN LISTS ARGN)
    get_target_property(target ${dep} ALIASED_TARGET)
    if(NOT target)
      set(target ${dep})
    endif()
    get_target_property(done ${target} TALMO_FUZZED)
    get_target_property(type ${target} TYPE)
    if(done OR type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    set_target_properties(${target} PROPERTIES TALMO_FUZZED ON)
    set_property(TARGET ${target} APPEND PROPERTY COMPILE_OPTIONS ${TALMO_FUZZ_COVERAGE})
    get_target_property(pch ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(pch)
      string(REPLACE "talmo_library_pch" "talmo_library_pch_fuzzed" pch ${pch})
      set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${pch})
      add_dependencies(${target} ${pch})
    endif()
  endforeach()
endfunction()

# talmo_test_support()
#   What every test program links: tests/support (scoped TALMO_HOME,
#   temporary folders, peers run as child processes). It stands on the
#   C++ library and POSIX alone, so any layer's tests may use it.
#   The tests' fonts: every test program (tests/support/startup) and every
#   test ctest runs get FONTCONFIG_FILE naming a configuration of the tree
#   (tests/support/fonts.conf.in) that lists the project's faces alone
#   (TALMO_TEST_FONT_DIR, from fonts-dejavu-core, and TALMO_TEST_CJK_FONT_DIR,
#   from fonts-wqy-microhei, for what DejaVu lacks), so that pictures compared
#   with golden ones do not depend on the fonts the machine has installed;
#   PULSE_RUNTIME_PATH a folder of the build (PulseAudio's clients would
#   each leave a folder in the temporary folder); and XDG_RUNTIME_DIR one too,
#   so that a test that runs the program without a home of its own leaves no
#   runtime folder behind in the temporary folder.
function(talmo_test_support)
  set(TALMO_TEST_FONT_DIR /usr/share/fonts/truetype/dejavu CACHE PATH "The faces the tests draw with")
  if(NOT EXISTS ${TALMO_TEST_FONT_DIR}/DejaVuSans.ttf)
    message(WARNING "No DejaVu fonts in ${TALMO_TEST_FONT_DIR} (fonts-dejavu-core): pictures will not match")
  endif()
  set(TALMO_TEST_CJK_FONT_DIR /usr/share/fonts/truetype/wqy CACHE PATH "The face the tests draw Chinese with")
  if(NOT EXISTS ${TALMO_TEST_CJK_FONT_DIR}/wqy-microhei.ttc)
    message(WARNING "No ${TALMO_TEST_CJK_FONT_DIR}/wqy-microhei.ttc (fonts-wqy-microhei): Chinese shows as boxes")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/tests/support/fonts.conf.in ${PROJECT_BINARY_DIR}/tests/fonts.conf @ONLY)
  file(WRITE ${PROJECT_BINARY_DIR}/tests/environment.cmake
       "set(ENV{FONTCONFIG_FILE} \"${PROJECT_BINARY_DIR}/tests/fonts.conf\")\n"
       "set(ENV{PULSE_RUNTIME_PATH} \"${PROJECT_BINARY_DIR}/tests/pulse-runtime\")\n"
       "set(ENV{XDG_RUNTIME_DIR} \"${PROJECT_BINARY_DIR}/tests/runtime\")\n")
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/tests/runtime)
  # The tests' scripts import the system's Python packages (scripts/deps.sh):
  # they run the system's python3 first on the PATH, never a version
  # manager's shim (a shell script that costs ten times the interpreter's
  # own start, on every call).
  if(EXISTS /usr/bin/python3)
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/tests/bin)
    file(CREATE_LINK /usr/bin/python3 ${PROJECT_BINARY_DIR}/tests/bin/python3 SYMBOLIC)
    file(APPEND ${PROJECT_BINARY_DIR}/tests/environment.cmake
         "set(ENV{PATH} \"${PROJECT_BINARY_DIR}/tests/bin:\$ENV{PATH}\")\n")
  endif()
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
               ${PROJECT_BINARY_DIR}/tests/environment.cmake)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
  add_library(talmo_test_support STATIC ${sources})
  target_include_directories(talmo_test_support PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(talmo_test_support PUBLIC Threads::Threads)
  talmo_test_definitions(talmo_test_support)
endfunction()

# talmo_test_program(<target>)
#   What every test program gets: its files compiled in batches
#   (cmake/UnityBuild.cmake), the test definitions, the test programs'
#   compile options (TALMO_TEST_COMPILE_OPTIONS) and the precompiled test
#   framework headers. talmo_module applies it to its tests; test programs
#   declared elsewhere call it themselves.
#   PCH <headers>: the program precompiles the test framework with these
#   headers (paths from the source root) instead of sharing the framework's
#   header: for programs whose files all parse the same heavy headers.
function(talmo_test_program target)
  cmake_parse_arguments(T "" "" "PCH" ${ARGN})
  talmo_unity(${target})
  talmo_test_definitions(${target})
  target_link_libraries(${target} PRIVATE talmo_test_support)
  # The tests' environment, set before anything runs (a file of its own: a
  # static library's would be left out).
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/startup/TestEnvironment.cpp)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/support/startup/TestEnvironment.cpp TARGET_DIRECTORY ${target}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  target_compile_options(${target} PRIVATE ${TALMO_TEST_COMPILE_OPTIONS})
  if(TARGET talmo_test_pch)
    target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock)
    if(T_PCH)
      list(TRANSFORM T_PCH PREPEND ${PROJECT_SOURCE_DIR}/)
      target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${TALMO_LIBRARY_PCH_HEADERS} ${T_PCH})
    else()
      target_precompile_headers(${target} REUSE_FROM talmo_test_pch)
    endif()
  endif()
endfunction()

# talmo_module(<folder> [DEPS <targets>...])
#   One library target per source folder, named talmo_<folder with / as _>.
#   Sources are every .cpp under the folder (subfolders included, except
#   subfolders that are modules of their own, listed with EXCLUDE).
#   Tests are every .cpp directly in tests/<folder>, linked into one binary
#   and registered with ctest under the folder's name as label; TEST_PCH
#   <headers> precompiles those headers for it.
#   HOT: the module's code is where the tests spend their time; it is
#   compiled with TALMO_HOT_COMPILE_OPTIONS too (so a build can leave the
#   other libraries unoptimised to compile quicker).
function(talmo_module folder)
  cmake_parse_arguments(M "HOT" "" "DEPS;EXCLUDE;TEST_DEPS;TEST_PCH" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  set(target talmo_${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.c)
  foreach(ex IN LISTS M_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${ex}/")
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    talmo_unity(${target})
    if(TALMO_UNITY)
      set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${TALMO_UNITY_LIBRARY_BATCH_SIZE})
    endif()
    if(M_HOT)
      target_compile_options(${target} PRIVATE ${TALMO_HOT_COMPILE_OPTIONS})
    endif()
    if(TARGET talmo_library_pch)
      if(M_HOT AND TARGET talmo_library_pch_hot)
        target_precompile_headers(${target} REUSE_FROM talmo_library_pch_hot)
      else()
        target_precompile_headers(${target} REUSE_FROM talmo_library_pch)
      endif()
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC ${M_DEPS} Threads::Threads)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${target} INTERFACE ${M_DEPS} Threads::Threads)
  endif()
  add_library(talmo::${name} ALIAS ${target})
  set_property(GLOBAL APPEND PROPERTY TALMO_MODULES ${target})
  set_property(GLOBAL PROPERTY TALMO_FOLDER_${target} ${folder})
  talmo_layering_folders(dep_folders ${M_DEPS})
  set_property(GLOBAL APPEND PROPERTY TALMO_LAYERING "module ${folder} ${dep_folders}")

  if(TALMO_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
    if(tests)
      add_executable(${target}_tests ${tests})
      target_link_libraries(${target}_tests PRIVATE ${target} ${M_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
      # The modules the tests link beyond their own (which may be declared
      # later, the modules over this one among them) for the layering check.
      string(REPLACE ";" "," test_deps "${M_TEST_DEPS}")
      set_property(GLOBAL APPEND PROPERTY TALMO_TEST_LAYERING "${folder}|${test_deps}")
      talmo_test_program(${target}_tests PCH ${M_TEST_PCH})
      # Each test binary runs as a few ctest shards (gtest's own sharding),
      # not one process per test: starting a sanitized process costs more
      # than most tests. Labelled with the folder; ctest -L takes a regular
      # expression, so "ctest -L platform" runs every platform module and
      # "ctest -L framework/core" runs one. One test alone:
      #   build/<dir>/<target>_tests --gtest_filter=Suite.Name
      foreach(shard RANGE 1 ${TALMO_TEST_SHARDS})
        math(EXPR index "${shard} - 1")
        add_test(NAME ${folder}/${shard}-of-${TALMO_TEST_SHARDS}
                 COMMAND ${target}_tests --gtest_brief=1
                 WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
        set_tests_properties(${folder}/${shard}-of-${TALMO_TEST_SHARDS} PROPERTIES
          LABELS "${folder}" TIMEOUT 900
          ENVIRONMENT "GTEST_SHARD_INDEX=${index};GTEST_TOTAL_SHARDS=${TALMO_TEST_SHARDS}")
        if(DEFINED TALMO_TEST_COST_${folder})
          set_tests_properties(${folder}/${shard}-of-${TALMO_TEST_SHARDS} PROPERTIES COST ${TALMO_TEST_COST_${folder}})
        endif()
      endforeach()
    endif()
  endif()
endfunction()

# The folders of the talmo modules among `deps` (other libraries left out).
function(talmo_layering_folders out)
  set(folders "")
  foreach(dep IN LISTS ARGN)
    if(dep MATCHES "^talmo::(.+)$")
      get_property(folder GLOBAL PROPERTY TALMO_FOLDER_talmo_${CMAKE_MATCH_1})
      if(NOT folder)
        message(FATAL_ERROR "${dep} is used before it is declared")
      endif()
      list(APPEND folders ${folder})
    endif()
  endforeach()
  string(REPLACE ";" " " folders "${folders}")
  set(${out} "${folders}" PARENT_SCOPE)
endfunction()

# Links a program to the modules it uses and lets the layering check hold
# `path` (its source file or folder, relative to the source root) to them.
function(talmo_program_modules target path)
  target_link_libraries(${target} PRIVATE ${ARGN})
  talmo_layering_folders(folders ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TALMO_LAYERING "files ${path} ${folders}")
endfunction()

# Once every folder is read: each module's folder and dependencies into
# layering/modules.txt, checked by the "layering" test.
function(talmo_write_layering)
  get_property(lines GLOBAL PROPERTY TALMO_LAYERING)
  get_property(tests GLOBAL PROPERTY TALMO_TEST_LAYERING)
  foreach(entry IN LISTS tests)
    string(REGEX REPLACE "[|,]" ";" parts "${entry}")
    list(POP_FRONT parts folder)
    talmo_layering_folders(dep_folders ${parts})
    if(dep_folders)
      list(APPEND lines "tests ${folder} ${dep_folders}")
    endif()
  endforeach()
  string(REPLACE ";" "\n" text "${lines}")
  file(WRITE ${PROJECT_BINARY_DIR}/layering/modules.txt "${text}\n")
  if(TALMO_TESTS)
    find_package(Python3 COMPONENTS Interpreter REQUIRED)
    add_test(NAME layering
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/check_layering.py
                     ${PROJECT_BINARY_DIR}/layering/modules.txt ${PROJECT_SOURCE_DIR})
    set_tests_properties(layering PROPERTIES LABELS layering TIMEOUT 120)
    add_test(NAME layering.SelfTest
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/layering/check_layering_test.py)
    set_tests_properties(layering.SelfTest PROPERTIES LABELS layering TIMEOUT 120)
    # Every dialog and page of the user interface is made by the program, or named with its reason.
    add_test(NAME layering.TestOnlyDialogs
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/test_only_dialogs.py ${PROJECT_SOURCE_DIR}
                     --check ${PROJECT_SOURCE_DIR}/scripts/test_only_dialogs.txt)
    set_tests_properties(layering.TestOnlyDialogs PROPERTIES LABELS layering TIMEOUT 120)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL talmo_write_layering)

# talmo_test_resources()
#   Called once in each folder that declares tests: when the folder is read,
#   its tests take what CI's resource file offers (scripts/test.sh): two
#   "cpus" slots for each job, of which a test takes two, a whole CPU, or
#   one when its folder's tests mostly wait (TALMO_TEST_WAITS_<folder> in
#   cmake/TestCosts.cmake), so that two of those share a CPU. The runs of the
#   program (label tests/e2e, and the talmo.* runs) spend most of their time
#   waiting for the program's windows and peers and take no CPU slot: those
#   on a display take turns in the display queues (below), the others take
#   one of two "programs" slots, so that up to two of each run beside the
#   CPU-bound tests. Without a resource file (a plain `ctest -j N`) the
#   groups are not used.
function(talmo_test_resources)
  if(TALMO_TESTS)
    cmake_language(DEFER CALL talmo_test_resources_of_folder)
  endif()
endfunction()
function(talmo_test_resources_of_folder)
  get_property(tests DIRECTORY PROPERTY TESTS)
  set(displayed "")
  foreach(test IN LISTS tests)
    get_test_property(${test} LABELS labels)
    get_test_property(${test} RESOURCE_LOCK locks)
    if("e2e_display" IN_LIST locks)
      list(APPEND displayed ${test})
    elseif("tests/e2e" IN_LIST labels OR test MATCHES "^talmo\\.")
      set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "programs:1")
    else()
      set(slots 2)
      foreach(label IN LISTS labels)
        if(TALMO_TEST_WAITS_${label})
          set(slots 1)
        endif()
      endforeach()
      set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "cpus:${slots}")
    endif()
  endforeach()
  talmo_display_queues(${displayed})
endfunction()

# The runs on a display take turns in TALMO_E2E_DISPLAYS queues
# (e2e_display_0, _1, ...), so that that many run at a time at most. Each
# run joins the queue with the least cost so far, the costliest runs first,
# so that the queues end at about the same time (a run without a COST counts
# as TALMO_E2E_DEFAULT_COST seconds).
set(TALMO_E2E_DISPLAYS 3 CACHE STRING "Queues the end-to-end runs on a display take turns in")
set(TALMO_E2E_DEFAULT_COST 45)
function(talmo_display_queues)
  set(keyed "")
  foreach(test IN LISTS ARGN)
    get_test_property(${test} COST cost)
    if(NOT cost)
      set(cost ${TALMO_E2E_DEFAULT_COST})
    endif()
    string(REGEX REPLACE "\\..*" "" cost "${cost}")
    math(EXPR padded "1000000 + ${cost}")
    list(APPEND keyed "${padded}|${test}")
  endforeach()
  list(SORT keyed COMPARE NATURAL ORDER DESCENDING)
  math(EXPR last "${TALMO_E2E_DISPLAYS} - 1")
  foreach(queue RANGE ${last})
    get_property(sum_${queue} GLOBAL PROPERTY TALMO_E2E_DISPLAY_COST_${queue})
    if(NOT sum_${queue})
      set(sum_${queue} 0)
    endif()
  endforeach()
  foreach(entry IN LISTS keyed)
    string(REGEX MATCH "^([0-9]+)\\|(.*)$" _ "${entry}")
    math(EXPR cost "${CMAKE_MATCH_1} - 1000000")
    set(test "${CMAKE_MATCH_2}")
    set(best 0)
    foreach(queue RANGE ${last})
      if(sum_${queue} LESS sum_${best})
        set(best ${queue})
      endif()
    endforeach()
    # A run that runs alone (RUN_SERIAL) holds up neither queue.
    get_test_property(${test} RUN_SERIAL serial)
    if(NOT serial)
      math(EXPR sum_${best} "${sum_${best}} + ${cost}")
    endif()
    get_test_property(${test} RESOURCE_LOCK locks)
    list(TRANSFORM locks REPLACE "^e2e_display$" "e2e_display_${best}")
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK "${locks}")
  endforeach()
  foreach(queue RANGE ${last})
    set_property(GLOBAL PROPERTY TALMO_E2E_DISPLAY_COST_${queue} ${sum_${queue}})
  endforeach()
endfunction()
talmo_test_resources()
