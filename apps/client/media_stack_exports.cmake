# Writes the dynamic list of the symbols a program built on the client exports to the media
# modules: the C++ symbols a module takes from the program, and those it defines only as weak
# copies (inline functions, templates and their statics), so that the module shares the
# program's copies, with one instance of each static, rather than using its own.
#   cmake -DNM=<nm> -DMODULES=<module>,<module>... -DOUT=<list> -P media_stack_exports.cmake
string(REPLACE "," ";" modules "${MODULES}")
set(table "")
foreach(module IN LISTS modules)
  execute_process(COMMAND ${NM} -D ${module} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(APPEND table "${symbols}")
endforeach()
string(REPLACE "\n" ";" lines "${table}")
set(names "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f ]* ([UWVu]) (_Z[^@ ]+)")
    list(APPEND names ${CMAKE_MATCH_2})
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
# Each name as a pattern: the linker warns of a name the program does not define, but not of a
# pattern that matches nothing, and most of the modules' weak copies have no twin in a given
# program.
set(list "{\n")
foreach(name IN LISTS names)
  string(APPEND list "  ${name}*;\n")
endforeach()
string(APPEND list "};\n")
file(WRITE ${OUT}.new "${list}")
# Unchanged contents keep their time stamp, so the programs are relinked only when it changes.
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
