# Files that are installed compressed, as Debian wants manual pages and a package's changelog:
# gzip at its best ratio and without the file's name and time in the header (gzip -9n), so that
# two builds of one source give the same bytes. Each file is compressed when the build runs and
# installed from the build tree, so `cmake --install` and CPack install the same thing.
find_program(VELMORA_GZIP gzip REQUIRED)

# velmora_gzip_file(<source> <output>): builds <output>, the compressed <source>, with the
# build's default targets.
function(velmora_gzip_file source output)
  get_filename_component(source "${source}" ABSOLUTE)
  get_filename_component(dir "${output}" DIRECTORY)
  get_filename_component(name "${output}" NAME)
  string(REGEX REPLACE "\\.gz$" "" plain "${name}")
  # gzip replaces the file it compresses: it works on a copy, in a directory of its own, so
  # that a source in the build tree (a configured file) stays where it is.
  set(stage "${dir}/gzip-stage")
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${stage}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${stage}/${plain}"
    COMMAND "${VELMORA_GZIP}" -9nf "${stage}/${plain}"
    COMMAND "${CMAKE_COMMAND}" -E rename "${stage}/${plain}.gz" "${output}"
    DEPENDS "${source}"
    COMMENT "Compressing ${name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "gzip_${name}" target)
  add_custom_target(${target} ALL DEPENDS "${output}")
endfunction()

# velmora_install_man_page(<page>): installs a manual page, such as doc/velmora.1 (relative to
# the calling CMakeLists.txt, or absolute), compressed into the section that its name ends in:
# share/man/man1/velmora.1.gz. Every program of the project installs its page through this.
function(velmora_install_man_page page)
  get_filename_component(name "${page}" NAME)
  if(NOT name MATCHES "\\.([1-9])[a-z]*$")
    message(FATAL_ERROR "velmora_install_man_page: ${page} does not end in a section number")
  endif()
  set(section "${CMAKE_MATCH_1}")
  set(compressed "${CMAKE_BINARY_DIR}/man/man${section}/${name}.gz")
  velmora_gzip_file("${page}" "${compressed}")
  install(FILES "${compressed}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}")
endfunction()
