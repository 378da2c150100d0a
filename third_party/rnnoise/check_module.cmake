# Stops the build unless the fetched module is exactly the one the denoiser was written against:
# its bytes, and the names under which it exports and imports what the wrapper calls.
# Run with -DMODULE=<rnnoise.wasm> -DOBJDUMP=<wasm-objdump> -DSTAMP=<file written on success>.
set(expected_sha256 677147b9248aedc0a00de79dc090d1ecead37c08c8bb773a790da16109d2c487)
set(expected_exports
  "memory[0] -> \"c\""
  "<__wasm_call_ctors> -> \"d\""
  "<rnnoise_init> -> \"e\""
  "<rnnoise_create> -> \"f\""
  "<malloc> -> \"g\""
  "<rnnoise_destroy> -> \"h\""
  "<free> -> \"i\""
  "<rnnoise_process_frame> -> \"j\"")
set(expected_imports
  "<emscripten_resize_heap> <- a.a"
  "<emscripten_memcpy_big> <- a.b")

function(refuse what)
  message(FATAL_ERROR "RNNoise module ${MODULE}: ${what}. The build expects @jitsi/rnnoise-wasm "
                      "0.2.1 as pinned in third_party/rnnoise/package-lock.json.")
endfunction()

file(SHA256 "${MODULE}" sha256)
if(NOT sha256 STREQUAL expected_sha256)
  refuse("SHA-256 is ${sha256}, not ${expected_sha256}")
endif()

function(section name out)
  execute_process(COMMAND "${OBJDUMP}" -x -j ${name} "${MODULE}"
    OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    refuse("wasm-objdump cannot read its ${name} section")
  endif()
  string(REGEX MATCHALL "\n - [^\n]*" lines "${text}")
  set(${out} ${lines} PARENT_SCOPE)
endfunction()

section(Export exports)
foreach(expected IN LISTS expected_exports)
  string(FIND "${exports}" "${expected}" at)
  if(at EQUAL -1)
    refuse("no export ${expected}")
  endif()
endforeach()

section(Import imports)
list(LENGTH imports count)
list(LENGTH expected_imports expected_count)
if(NOT count EQUAL expected_count)
  refuse("${count} imports instead of ${expected_count}")
endif()
foreach(expected IN LISTS expected_imports)
  string(FIND "${imports}" "${expected}" at)
  if(at EQUAL -1)
    refuse("no import ${expected}")
  endif()
endforeach()

file(WRITE "${STAMP}" "${sha256}\n")
