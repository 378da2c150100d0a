# Compiler settings shared by every target of the tree.

find_program(QUILLMOOR_CCACHE ccache)
if(QUILLMOOR_CCACHE)
  # Paths relative to the tree, so every clone (CI makes a fresh one) shares one cache.
  set(launcher env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${QUILLMOOR_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

add_compile_options(-Wall -Wextra -Wpedantic)
# g++ 12 reports Asio's coroutine frames as freed with a mismatched operator delete wherever
# inlining lets it see both ends; the frames use Asio's own matching allocator and delete, so
# the warning is false in every target that awaits.
add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-mismatched-new-delete>)
if(QUILLMOOR_WERROR)
  add_compile_options(-Werror)
endif()

if(QUILLMOOR_SANITIZE AND QUILLMOOR_SANITIZE_THREAD)
  message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer: use two build trees")
endif()
if(QUILLMOOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QUILLMOOR_SANITIZE_THREAD)
  # -Wno-tsan: g++ warns that the sanitizer does not model the standalone fences inside Asio and
  # libstdc++; our own code orders memory through the atomics themselves.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
endif()

if(QUILLMOOR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUILLMOOR_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # Every library gets the coverage the fuzzer steers by; only the fuzz targets link its main.
  # Clang 14's function sanitizer trips over coroutine frames, so it stays off.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                      -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=function)
endif()

# Linking dominates incremental builds of the test binaries.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=mold" QUILLMOOR_HAS_MOLD)
if(QUILLMOOR_HAS_MOLD)
  add_link_options(-fuse-ld=mold)
endif()
