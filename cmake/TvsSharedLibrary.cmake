# tvs_shared_library(NAME name CORE static-target VERSION_SCRIPT file.map [SOURCES ...]
#                    [FUNCTIONS f ...] [CLASSES ns::Class ...] [LABELS label])
# lib<name>.so: the whole static core (which tests link directly) in one shared library whose linker
# version script exports the deliverable's interface and nothing else, plus the test
# lib<name>_exports_only_its_interface (tvs_add_export_check): nm must find exactly FUNCTIONS and the
# symbols of CLASSES exported, each class whole (a device class is exported whole: its members,
# vtable and type information; the version script names them in an extern "C++" block).
function(tvs_shared_library)
  cmake_parse_arguments(L "" "NAME;CORE;VERSION_SCRIPT" "SOURCES;FUNCTIONS;CLASSES;LABELS" ${ARGN})
  add_library(${L_NAME} SHARED ${L_SOURCES})
  target_link_libraries(${L_NAME} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${L_CORE}>")
  tvs_link_version_script(${L_NAME} ${L_VERSION_SCRIPT})
  tvs_add_export_check(NAME lib${L_NAME}_exports_only_its_interface LIBRARY ${L_NAME} FUNCTIONS ${L_FUNCTIONS}
                       CLASSES ${L_CLASSES} LABELS ${L_LABELS})
endfunction()
