# Writes a header holding every certificate of the Mozilla root set as one PEM text.
# Run as: cmake -DSOURCE_DIR=<folder of .crt files> -DOUTPUT=<header> -P public_roots.cmake
file(GLOB certificates "${SOURCE_DIR}/*.crt")
list(SORT certificates)
list(LENGTH certificates count)
if(count EQUAL 0)
  message(FATAL_ERROR "No root certificates in ${SOURCE_DIR}; install the ca-certificates package")
endif()
set(pem "")
foreach(certificate IN LISTS certificates)
  file(READ "${certificate}" text)
  string(APPEND pem "${text}")
endforeach()
# One raw literal per certificate keeps each below the compilers' literal length limits.
string(REPLACE "-----END CERTIFICATE-----\n" "-----END CERTIFICATE-----\n)pem\"\n    R\"pem(" pem "${pem}")
file(WRITE "${OUTPUT}.tmp" "#pragma once\n\n// Generated from the ca-certificates package at build time.\nnamespace qm::http::detail {\n\ninline constexpr char kPublicRootsPem[] =\n    R\"pem(${pem})pem\";\n\n}  // namespace qm::http::detail\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
