find_package(GTest REQUIRED)
include(GoogleTest)

# quillmoor_add_test(<name> LABEL <module> SOURCES <files...> LIBS <targets...>)
# Every test carries its module's label, so `ctest -L <module>` runs one module.
# Tests run headless: Qt uses its offscreen platform.
function(quillmoor_add_test name)
  cmake_parse_arguments(arg "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT arg_LABEL)
    message(FATAL_ERROR "quillmoor_add_test(${name}): LABEL is required")
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS ${arg_LABEL}
      TIMEOUT 120
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()
