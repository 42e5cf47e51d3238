# GStreamer for the media layer: imported targets, the plug-in helper and the GStreamer test set-up.
#
# tvs_add_gst_plugin(NAME name SOURCES ... [LIBS ...])
#   Builds lib<name>.so into ${TVS_GST_PLUGIN_DIR}. The name must be the one given to GST_PLUGIN_DEFINE:
#   the loader looks up gst_plugin_<name>_get_desc from the file name. Only the plug-in entry points are
#   exported (hidden visibility and a version script), and a test checks that.
#
# tvs_add_gst_test(NAME name SOURCES ... [LIBS ...] [LABELS label] [ENVIRONMENT VAR=value ...])
#   tvs_add_test with everything a GStreamer test needs, so that no test repeats it: one gst_init per
#   process (the shared test main), a registry file per build tree, G_SLICE=always-malloc, and our
#   plug-ins found on GST_PLUGIN_PATH, or in sanitizer builds loaded by file inside the test process
#   (the forked scanner is not instrumented and would blacklist them). The sanitizer options that
#   GLib needs are compiled into the test main (tests/support/media/SanitizerDefaults.cpp).

find_package(PkgConfig REQUIRED)
pkg_check_modules(GST REQUIRED IMPORTED_TARGET gstreamer-1.0>=1.22 gstreamer-base-1.0)
pkg_check_modules(GSTAV REQUIRED IMPORTED_TARGET gstreamer-video-1.0 gstreamer-audio-1.0 gstreamer-app-1.0)
# GstHarness, for tests that drive one element.
pkg_check_modules(GSTCHECK REQUIRED IMPORTED_TARGET gstreamer-check-1.0)

set(TVS_GST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/gst-plugins)
set(TVS_GST_REGISTRY ${CMAKE_BINARY_DIR}/gst-registry.bin)
# Where an installed system keeps our plug-ins; the media layer scans it at start when it exists.
set(TVS_GST_INSTALL_PLUGIN_DIR ${CMAKE_INSTALL_PREFIX}/lib/tvsuite/gstreamer-1.0)

function(tvs_add_gst_plugin)
  cmake_parse_arguments(P "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${P_NAME} MODULE ${P_SOURCES})
  set_target_properties(${P_NAME} PROPERTIES
    OUTPUT_NAME ${P_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${TVS_GST_PLUGIN_DIR}
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${P_NAME} PRIVATE PACKAGE="tvsuite" GST_PACKAGE_NAME="tvsuite"
                                               GST_PACKAGE_ORIGIN="tvsuite")
  target_link_libraries(${P_NAME} PRIVATE ${P_LIBS} PkgConfig::GST)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/lib${P_NAME}.map)
  file(WRITE ${map} "{\n  global:\n    gst_plugin_${P_NAME}_get_desc;\n  local:\n    *;\n};\n")
  tvs_link_version_script(${P_NAME} ${map})
  install(TARGETS ${P_NAME} LIBRARY DESTINATION lib/tvsuite/gstreamer-1.0)
  set_property(GLOBAL APPEND PROPERTY TVS_GST_PLUGINS ${P_NAME})

  tvs_add_export_check(NAME ${P_NAME}_exports_only_the_plugin_entry LIBRARY ${P_NAME}
                       FUNCTIONS gst_plugin_${P_NAME}_get_desc)
endfunction()

function(tvs_add_gst_test)
  cmake_parse_arguments(T "SERIAL" "NAME" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  get_property(plugins GLOBAL PROPERTY TVS_GST_PLUGINS)
  set(env G_SLICE=always-malloc GST_REGISTRY=${TVS_GST_REGISTRY} GST_REGISTRY_FORK=yes ${T_ENVIRONMENT})
  if(TVS_SANITIZE STREQUAL "")
    list(APPEND env GST_PLUGIN_PATH=${TVS_GST_PLUGIN_DIR})
  else()
    set(files "")
    foreach(p IN LISTS plugins)
      string(APPEND files "$<TARGET_FILE:${p}>:")
    endforeach()
    list(APPEND env GST_PLUGIN_PATH= TVS_GST_PLUGIN_FILES=${files})
  endif()
  set(serial "")
  if(T_SERIAL)
    set(serial SERIAL)
  endif()
  tvs_add_test(NAME ${T_NAME} SOURCES ${T_SOURCES} LIBS ${T_LIBS} tvs_media_test_main LABELS ${T_LABELS}
               ENVIRONMENT ${env} ${serial})
  if(plugins)
    add_dependencies(${T_NAME} ${plugins})
  endif()
endfunction()
