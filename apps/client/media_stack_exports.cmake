# Writes the dynamic list of the symbols a program built on the client exports to the media
# module: the C++ symbols the module takes from the program, and those it defines only as weak
# copies (inline functions, templates and their statics), so that the module shares the
# program's copies, with one instance of each static, rather than using its own.
#   cmake -DNM=<nm> -DMODULE=<module> -DOUT=<list> -P media_stack_exports.cmake
execute_process(COMMAND ${NM} -D ${MODULE} OUTPUT_VARIABLE table COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" lines "${table}")
set(list "{\n")
foreach(line IN LISTS lines)
  # Each name as a pattern: the linker warns of a name the program does not define, but not of a
  # pattern that matches nothing, and most of the module's weak copies have no twin in a given
  # program.
  if(line MATCHES "^[0-9a-f ]* ([UWVu]) (_Z[^@ ]+)")
    string(APPEND list "  ${CMAKE_MATCH_2}*;\n")
  endif()
endforeach()
string(APPEND list "};\n")
file(WRITE ${OUT}.new "${list}")
# Unchanged contents keep their time stamp, so the programs are relinked only when it changes.
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
