# Libraries of the TV API layer.
#
# tvs_add_tvapi_library(<name> SOURCES ... [HEADERS ...] [EXPORTS ...] [CLASSES ...] [LIBS ...])
#   Builds lib<name>.so. EXPORTS are its extern "C" functions, with exactly the names callers
#   link against; HEADERS declare them, each noexcept (checked at compile time), and each body runs
#   inside tvapi::NoThrow so that no exception leaves the library. CLASSES are the C++ classes it
#   exports whole, fully qualified (members, typeinfo, vtable). A generated version script
#   exports these and nothing else, and the test <name>_exports (tvs_add_export_check) proves it
#   on the built file.
#   LIBS are linked publicly: a library's headers expose the classes it embeds.

include_guard(GLOBAL)

function(tvs_add_tvapi_library name)
  cmake_parse_arguments(L "" "" "SOURCES;HEADERS;EXPORTS;CLASSES;LIBS" ${ARGN})
  if(L_EXPORTS AND NOT L_HEADERS)
    message(FATAL_ERROR "${name}: name the HEADERS that declare its EXPORTS")
  endif()

  # Exactly the declared names leave the library.
  set(script "{\n")
  if(L_EXPORTS OR L_CLASSES)
    string(APPEND script "  global:\n")
    foreach(export IN LISTS L_EXPORTS)
      string(APPEND script "    ${export};\n")
    endforeach()
    if(L_CLASSES)
      string(APPEND script "    extern \"C++\" {\n")
      foreach(class IN LISTS L_CLASSES)
        string(APPEND script "      ${class}::*;\n      \"typeinfo for ${class}\";\n"
                             "      \"typeinfo name for ${class}\";\n      \"vtable for ${class}\";\n")
      endforeach()
      string(APPEND script "    };\n")
    endif()
  endif()
  string(APPEND script "  local: *;\n};\n")
  set(map ${CMAKE_CURRENT_BINARY_DIR}/lib${name}.map)
  file(CONFIGURE OUTPUT ${map} CONTENT "${script}" @ONLY)

  # Every export is declared noexcept: an exception cannot propagate into a C caller.
  set(check "// Generated: every export of lib${name} is declared noexcept.\n#include <type_traits>\n")
  foreach(header IN LISTS L_HEADERS)
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE header)
    string(APPEND check "#include \"${header}\"\n")
  endforeach()
  string(APPEND check "namespace tvapi {}\nnamespace {\nusing namespace tvapi;\n"
                      "template <class F>\nstruct IsNoexcept : std::false_type {};\n"
                      "template <class R, class... A>\nstruct IsNoexcept<R(A...) noexcept> : std::true_type {};\n")
  foreach(export IN LISTS L_EXPORTS)
    string(APPEND check "static_assert(IsNoexcept<decltype(${export})>::value, "
                        "\"export ${export} must be declared noexcept\");\n")
  endforeach()
  string(APPEND check "}  // namespace\n")
  set(noexcept_check ${CMAKE_CURRENT_BINARY_DIR}/lib${name}_noexcept.cpp)
  file(CONFIGURE OUTPUT ${noexcept_check} CONTENT "${check}" @ONLY)

  add_library(${name} SHARED ${L_SOURCES} ${L_HEADERS} ${noexcept_check})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name})
  target_link_libraries(${name} PUBLIC tvs_tvapi_include ${L_LIBS})
  tvs_link_version_script(${name} ${map})

  tvs_add_export_check(NAME ${name}_exports LIBRARY ${name} FUNCTIONS ${L_EXPORTS} CLASSES ${L_CLASSES})
endfunction()
