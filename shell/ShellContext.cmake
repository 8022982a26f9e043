# shell_add_context(<target> CONFIG <file>)
# Generates the application context from a configuration file and its
# frontend directory, and makes <target>, a library that defines
# shell::app_context(). Link exactly one such target into an application.
function(shell_add_context target)
  cmake_parse_arguments(ARG "" "CONFIG" "" ${ARGN})
  get_filename_component(config "${ARG_CONFIG}" ABSOLUTE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}/app_context.cpp")
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  # The depfile lists every input; the glob re-runs CMake when files are added.
  get_filename_component(config_dir "${config}" DIRECTORY)
  file(READ "${config}" config_text)
  string(JSON frontend GET "${config_text}" frontendDir)
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS "${config_dir}/*.json" "${config_dir}/${frontend}/*")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND shell_generate_context "${config}" "${out}" "${out}.d"
    DEPENDS shell_generate_context "${config}" ${inputs}
    DEPFILE "${out}.d"
    COMMENT "Generating the application context of ${target}"
    VERBATIM)
  add_library(${target} STATIC "${out}")
  # The context is data of the shell's base; the application links the
  # shell itself.
  target_link_libraries(${target} PUBLIC shell_base)
endfunction()
