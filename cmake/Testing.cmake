find_package(GTest REQUIRED)
include(GoogleTest)

# Tests that need the Janus media server run in a network namespace of their own through this
# wrapper, which exits with this code when it cannot (no namespaces, no Janus).
set(QUILLMOOR_NETNS_RUN ${CMAKE_CURRENT_LIST_DIR}/../devserver/tests/netns-run)
set(QUILLMOOR_SKIP_RETURN_CODE 77)

# The sanitizers' settings for every test. GCC 12's runtime takes a dynamic TLS block that
# happens to start 16 bytes into a page for a glibc 2.19 one and reads the two words before it
# as that block's bounds; the leak check at exit then faults in its tracer ("Tracer caught
# signal 11") after a test has passed. Not following __tls_get_addr avoids that; the static TLS
# of every thread is still scanned.
set(QUILLMOOR_SANITIZER_ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0;UBSAN_OPTIONS=print_stacktrace=1")

# quillmoor_add_test(<name> LABEL <module> [LABELS <extra...>] SOURCES <files...> LIBS <targets...>)
# Every test carries its module's label, so `ctest -L <module>` runs one module. Extra labels
# mark tests that need an outside service (`pulse`: a private PulseAudio daemon; `janus`: the
# Janus media server, run with its discovery through the namespace wrapper).
# Tests run headless: Qt uses its offscreen platform.
function(quillmoor_add_test name)
  cmake_parse_arguments(arg "" "LABEL" "LABELS;SOURCES;LIBS" ${ARGN})
  if(NOT arg_LABEL)
    message(FATAL_ERROR "quillmoor_add_test(${name}): LABEL is required")
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gmock GTest::gtest_main)
  set(extra_properties)
  if("janus" IN_LIST arg_LABELS)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${QUILLMOOR_NETNS_RUN})
    # Real audio flows in real time: with the rest of the suite beside it, an unoptimised
    # sanitizer build misses its 20 ms ticks and the voices drop out.
    set(extra_properties SKIP_RETURN_CODE ${QUILLMOOR_SKIP_RETURN_CODE} RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS)
  # gtest_discover_tests flattens list-valued PROPERTIES (a second label, a second variable would
  # become property names), so ctest sets them from a file of its own, read after the tests have
  # been discovered.
  set(labels ${arg_LABEL} ${arg_LABELS})
  set(environment
    "QT_QPA_PLATFORM=offscreen;${QUILLMOOR_SANITIZER_ENVIRONMENT};TSAN_OPTIONS=halt_on_error=1")
  set(properties "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  # Heap checks (test names ending in "HeapFlat") repeat their work hundreds of times; under
  # the sanitizers that takes minutes rather than seconds.
  file(WRITE "${properties}"
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    LABELS \"${labels}\" TIMEOUT 120 ENVIRONMENT \"${environment}\" ${extra_properties})\n"
    "  foreach(test IN LISTS ${name}_TESTS)\n"
    "    if(test MATCHES \"HeapFlat(/|$)\")\n"
    "      set_tests_properties(\${test} PROPERTIES TIMEOUT 600)\n"
    "    endif()\n"
    "  endforeach()\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties}")
endfunction()
