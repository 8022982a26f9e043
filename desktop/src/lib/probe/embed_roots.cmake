# Writes OUTPUT: a C++ file that holds every PEM file in INPUTS (a list
# separated by "|") as one string piece per file, so that the program carries
# its own root certificates and never reads the machine's.
#
# One piece per file keeps each literal far below the length limits of
# compilers that cap string literals.

string(REPLACE "|" ";" input_list "${INPUTS}")
set(body "")
set(count 0)
foreach(input IN LISTS input_list)
  if(input STREQUAL "")
    continue()
  endif()
  file(READ "${input}" pem)
  string(FIND "${pem}" ")pem\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${input} cannot be embedded as a raw string")
  endif()
  get_filename_component(name "${input}" NAME)
  string(APPEND body "    // ${name}\n    R\"pem(${pem})pem\",\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no root certificates to embed")
endif()

file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from Debian's ca-certificates; do not edit.
#include \"builtin_roots.h\"

namespace lumora::probe {

const std::string_view kBuiltinRootPem[] = {
${body}};

const std::size_t kBuiltinRootPemCount = ${count};

}  // namespace lumora::probe
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
