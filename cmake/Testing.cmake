find_package(GTest REQUIRED)
include(GoogleTest)

# Tests that need the Janus media server run in a network namespace of their own through this
# wrapper, which exits with this code when it cannot (no namespaces, no Janus).
set(QUILLMOOR_NETNS_RUN ${CMAKE_CURRENT_LIST_DIR}/../devserver/tests/netns-run)
set(QUILLMOOR_SKIP_RETURN_CODE 77)

# quillmoor_add_test(<name> LABEL <module> [EXTRA_LABELS <labels...>] SOURCES <files...>
#                    LIBS <targets...>)
# Every test carries its module's label, so `ctest -L <module>` runs one module; extra labels
# mark what a test needs besides. The label `janus` runs the test and its discovery through the
# namespace wrapper.
# Tests run headless: Qt uses its offscreen platform.
function(quillmoor_add_test name)
  cmake_parse_arguments(arg "" "LABEL" "SOURCES;LIBS;EXTRA_LABELS" ${ARGN})
  if(NOT arg_LABEL)
    message(FATAL_ERROR "quillmoor_add_test(${name}): LABEL is required")
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gmock GTest::gtest_main)
  set(extra_properties)
  if("janus" IN_LIST arg_EXTRA_LABELS)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${QUILLMOOR_NETNS_RUN})
    set(extra_properties SKIP_RETURN_CODE ${QUILLMOOR_SKIP_RETURN_CODE})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS ${arg_LABEL}
      ${extra_properties}
      TIMEOUT 120
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
  if(arg_EXTRA_LABELS)
    # gtest_discover_tests cannot pass a list in its properties, so the full list of labels is
    # set on the discovered tests by a file that ctest reads after theirs.
    set(labels ${arg_LABEL} ${arg_EXTRA_LABELS})
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${labels_file}
      "if(${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endif()
endfunction()
