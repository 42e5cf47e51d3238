# tvs_shared_library(NAME name CORE static-target VERSION_SCRIPT file.map [SOURCES ...]
#                    [FUNCTIONS f ...] [CLASSES ns::Class ...] [LABELS label])
# lib<name>.so: the whole static core (which tests link directly) in one shared library whose linker
# version script exports the deliverable's interface and nothing else, plus the test
# lib<name>_exports_only_its_interface: nm must find exactly FUNCTIONS as exported functions besides
# the members of CLASSES, and every member of each of CLASSES that the library defines exported too
# (a device class is exported whole: its members, vtable and type information; the version script
# names them in an extern "C++" block).
function(tvs_shared_library)
  cmake_parse_arguments(L "" "NAME;CORE;VERSION_SCRIPT" "SOURCES;FUNCTIONS;CLASSES;LABELS" ${ARGN})
  get_filename_component(script ${L_VERSION_SCRIPT} ABSOLUTE)
  add_library(${L_NAME} SHARED ${L_SOURCES})
  target_link_libraries(${L_NAME} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${L_CORE}>")
  target_link_options(${L_NAME} PRIVATE "-Wl,--version-script=${script}")
  # The sanitizer runtimes resolve at load time, so only the plain build can insist.
  if(TVS_SANITIZE STREQUAL "")
    target_link_options(${L_NAME} PRIVATE "-Wl,--no-undefined")
  endif()
  set_target_properties(${L_NAME} PROPERTIES LINK_DEPENDS ${script})
  if(NOT L_LABELS)
    set(L_LABELS unit)
  endif()
  list(JOIN L_FUNCTIONS "," functions)
  list(JOIN L_CLASSES "," classes)
  add_test(NAME lib${L_NAME}_exports_only_its_interface
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${L_NAME}> "-DFUNCTIONS=${functions}"
            "-DCLASSES=${classes}" -P ${TVS_CMAKE_DIR}/checkExports.cmake)
  set_tests_properties(lib${L_NAME}_exports_only_its_interface PROPERTIES LABELS "${L_LABELS}")
endfunction()
