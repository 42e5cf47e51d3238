# What a shared library or plug-in exports, and the one test that proves it.
#
# tvs_link_version_script(<target> <script>)
#   Links the target with the linker version script (relinked when it changes) and, in the plain
#   build, with --no-undefined: the sanitizer runtimes resolve only at load time.
#
# tvs_add_export_check(NAME <test> LIBRARY <target> [FUNCTIONS ...] [CLASSES ...] [LABELS ...])
#   The test (checkExports.cmake) that nm finds in the built file exactly FUNCTIONS as functions and
#   the symbols of CLASSES (fully qualified), each class exported whole, and nothing else.
include_guard(GLOBAL)

function(tvs_link_version_script target script)
  get_filename_component(script ${script} ABSOLUTE)
  target_link_options(${target} PRIVATE "-Wl,--version-script=${script}")
  if(TVS_SANITIZE STREQUAL "")
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()

function(tvs_add_export_check)
  cmake_parse_arguments(C "" "NAME;LIBRARY" "FUNCTIONS;CLASSES;LABELS" ${ARGN})
  if(NOT CMAKE_NM)
    message(FATAL_ERROR "nm not found: the export check of ${C_LIBRARY} needs it")
  endif()
  if(NOT C_LABELS)
    set(C_LABELS unit)
  endif()
  list(JOIN C_FUNCTIONS "," functions)
  list(JOIN C_CLASSES "," classes)
  add_test(NAME ${C_NAME}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${C_LIBRARY}> "-DFUNCTIONS=${functions}"
            "-DCLASSES=${classes}" -P ${TVS_CMAKE_DIR}/checkExports.cmake)
  set_tests_properties(${C_NAME} PROPERTIES LABELS "${C_LABELS}")
endfunction()
