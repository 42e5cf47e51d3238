# Libraries of the TV API layer.
#
# tvs_add_tvapi_library(<name> SOURCES ... [HEADERS ...] [EXPORTS ...] [CLASSES ...] [LIBS ...])
#   Builds lib<name>.so. EXPORTS are its extern "C" functions, with exactly the names callers
#   link against; HEADERS declare them, each noexcept (checked at compile time), and each body runs
#   inside tvapi::NoThrow so that no exception leaves the library. CLASSES are the C++ classes it
#   exports whole, fully qualified (members, typeinfo, vtable). A generated version script
#   exports these and nothing else, and the test <name>_exports proves it on the built file.
#   LIBS are linked publicly: a library's headers expose the classes it embeds.
#
# tvs_add_tvapi_export_check(NAME <test> LIBRARY <target> [EXPORTS ...] [CLASSES ...])
#   The export test alone: `nm -D --defined-only` of the library must list every name of EXPORTS
#   as a function, symbols of CLASSES, and nothing else.
#
# Run as a script (cmake -P) this file is that check.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  # -DLIBRARY=<file> -DNM=<nm> -DEXPORTS=<a,b,...> -DCLASSES=<a,b,...>
  string(REPLACE "," ";" exports "${EXPORTS}")
  string(REPLACE "," ";" classes "${CLASSES}")
  execute_process(COMMAND ${NM} -D -C --defined-only ${LIBRARY}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${err}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${out}")
  set(undeclared "")
  set(seen_exports "")
  set(seen_classes "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
      list(APPEND undeclared "${line}")
      continue()
    endif()
    set(type "${CMAKE_MATCH_1}")
    set(symbol "${CMAKE_MATCH_2}")
    if(symbol IN_LIST exports)
      if(NOT type MATCHES "^[TtWwi]$")
        list(APPEND undeclared "${symbol} (declared a function, exported as type ${type})")
      endif()
      list(APPEND seen_exports "${symbol}")
      continue()
    endif()
    set(owner "")
    foreach(class IN LISTS classes)
      string(FIND "${symbol}" "${class}::" at)
      if(at EQUAL 0 OR symbol STREQUAL "typeinfo for ${class}" OR symbol STREQUAL "typeinfo name for ${class}"
         OR symbol STREQUAL "vtable for ${class}")
        set(owner "${class}")
        break()
      endif()
    endforeach()
    if(owner)
      list(APPEND seen_classes "${owner}")
    else()
      list(APPEND undeclared "${symbol}")
    endif()
  endforeach()
  set(missing "")
  foreach(name IN LISTS exports classes)
    if(NOT name IN_LIST seen_exports AND NOT name IN_LIST seen_classes)
      list(APPEND missing "${name}")
    endif()
  endforeach()
  foreach(symbol IN LISTS undeclared)
    message("exported but not declared: ${symbol}")
  endforeach()
  foreach(name IN LISTS missing)
    message("declared but not exported: ${name}")
  endforeach()
  if(undeclared OR missing)
    message(FATAL_ERROR "${LIBRARY} does not export exactly its declared names")
  endif()
  list(LENGTH lines count)
  message(STATUS "${LIBRARY}: ${count} symbols, all declared")
  return()
endif()

include_guard(GLOBAL)

function(tvs_add_tvapi_export_check)
  cmake_parse_arguments(C "" "NAME;LIBRARY" "EXPORTS;CLASSES" ${ARGN})
  if(NOT CMAKE_NM)
    message(FATAL_ERROR "nm not found: the export check of ${C_LIBRARY} needs it")
  endif()
  list(JOIN C_EXPORTS "," exports)
  list(JOIN C_CLASSES "," classes)
  add_test(NAME ${C_NAME}
           COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${C_LIBRARY}> -DNM=${CMAKE_NM}
                   -DEXPORTS=${exports} -DCLASSES=${classes} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  set_tests_properties(${C_NAME} PROPERTIES LABELS unit)
endfunction()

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
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name} LINK_DEPENDS ${map})
  target_link_libraries(${name} PUBLIC tvs_tvapi_include ${L_LIBS})
  target_link_options(${name} PRIVATE "-Wl,--version-script=${map}")
  if(TVS_SANITIZE STREQUAL "")
    target_link_options(${name} PRIVATE "-Wl,--no-undefined")
  endif()

  tvs_add_tvapi_export_check(NAME ${name}_exports LIBRARY ${name} EXPORTS ${L_EXPORTS} CLASSES ${L_CLASSES})
endfunction()
