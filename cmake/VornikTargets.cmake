# Helpers shared by the four libraries, their tests and their tools.

set(VORNIK_LIBRARIES "" CACHE INTERNAL "Libraries of the SDK, in build order")

# vornik_library(<target> <alias> <folder>)
# A shared library with hidden visibility, a version and a SONAME. Headers are included by their
# path from the repository root ("platform/async/Job.h") and installed under include/vornik/.
function(vornik_library target alias folder)
  add_library(${target} SHARED)
  add_library(Vornik::${alias} ALIAS ${target})
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    EXPORT_NAME ${alias}
    VORNIK_FOLDER ${folder})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/vornik>)
  target_link_libraries(${target} PRIVATE vornik_warnings)
  # Sanitizer runtimes live in the executables, so sanitized libraries keep undefined symbols.
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set(VORNIK_LIBRARIES ${VORNIK_LIBRARIES} ${target} CACHE INTERNAL "")
endfunction()

# vornik_use_asio(<target> [PUBLIC|PRIVATE])
# Coroutine-heavy translation units are slow to parse: every user of asio precompiles it.
function(vornik_use_asio target)
  set(scope PRIVATE)
  if(ARGC GREATER 1)
    set(scope ${ARGV1})
  endif()
  target_link_libraries(${target} ${scope} vornik_asio)
  target_precompile_headers(${target} PRIVATE "${PROJECT_SOURCE_DIR}/platform/async/AsioPch.h")
endfunction()

# vornik_add_tests(<library> <files...>)
# Registers unit tests of a library. Files named *_concurrency_test.cpp go to a second binary that
# carries the label "concurrency", which the thread-sanitizer build runs; files named
# *_webkit_test.cpp to a third with the label "webkit" (web-engine tests, run under Xvfb).
function(vornik_add_tests library)
  foreach(file IN LISTS ARGN)
    get_filename_component(path "${file}" ABSOLUTE)
    if(path MATCHES "_concurrency_test\\.cpp$")
      set_property(GLOBAL APPEND PROPERTY VORNIK_CONCURRENCY_TESTS_${library} "${path}")
    elseif(path MATCHES "_webkit_test\\.cpp$")
      set_property(GLOBAL APPEND PROPERTY VORNIK_WEBKIT_TESTS_${library} "${path}")
    else()
      set_property(GLOBAL APPEND PROPERTY VORNIK_TESTS_${library} "${path}")
    endif()
  endforeach()
endfunction()

function(_vornik_test_binary name library sources labels)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${library} VornikTesting vornik_warnings GTest::gmock_main)
  vornik_use_asio(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT 120)
endfunction()

function(vornik_finalize_tests)
  # Builds only what the thread-sanitizer run needs.
  add_custom_target(concurrency-tests)
  foreach(library IN LISTS VORNIK_LIBRARIES)
    get_property(unit GLOBAL PROPERTY VORNIK_TESTS_${library})
    get_property(concurrency GLOBAL PROPERTY VORNIK_CONCURRENCY_TESTS_${library})
    get_property(webkit GLOBAL PROPERTY VORNIK_WEBKIT_TESTS_${library})
    if(unit)
      _vornik_test_binary(${library}_tests ${library} "${unit}" "unit")
    endif()
    if(concurrency)
      _vornik_test_binary(${library}_concurrency_tests ${library} "${concurrency}" "concurrency")
      add_dependencies(concurrency-tests ${library}_concurrency_tests)
    endif()
    if(webkit)
      _vornik_test_binary(${library}_webkit_tests ${library} "${webkit}" "webkit")
    endif()
  endforeach()
endfunction()

# vornik_fuzz_target(<name> <library>...)
# A libFuzzer target built from fuzz/fuzz_<name>.cpp; its seed corpus is fuzz/corpus/<name>/.
function(vornik_fuzz_target name)
  if(NOT TARGET fuzz-targets)
    add_custom_target(fuzz-targets)
  endif()
  add_executable(fuzz_${name} fuzz_${name}.cpp)
  add_dependencies(fuzz-targets fuzz_${name})
  target_link_libraries(fuzz_${name} PRIVATE ${ARGN} vornik_warnings)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()
