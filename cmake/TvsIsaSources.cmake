# tvs_isa_sources(TARGET target NAMESPACE ns ISA sse2|avx2 SOURCES file...)
# Adds sources written for one instruction-set level: each is compiled with that level's flags and
# with TVS_ISA_NAMESPACE set to ns::<isa>, the namespace its code (and every template or inline
# function of a header it shares with the other levels) must live in. Two levels' copies of shared
# source then never meet as one weak symbol, so the linker cannot hand one level's code to the other.
# Call it from the folder of the sources; the target may be defined elsewhere.
set(TVS_ISA_FLAGS_sse2 -msse2)
set(TVS_ISA_FLAGS_avx2 -mavx2)

function(tvs_isa_sources)
  cmake_parse_arguments(I "" "TARGET;NAMESPACE;ISA" "SOURCES" ${ARGN})
  if(NOT DEFINED TVS_ISA_FLAGS_${I_ISA})
    message(FATAL_ERROR "tvs_isa_sources: unknown ISA '${I_ISA}' (sse2 or avx2)")
  endif()
  target_sources(${I_TARGET} PRIVATE ${I_SOURCES})
  set_source_files_properties(${I_SOURCES} TARGET_DIRECTORY ${I_TARGET} PROPERTIES
    COMPILE_OPTIONS "${TVS_ISA_FLAGS_${I_ISA}}"
    COMPILE_DEFINITIONS "TVS_ISA_NAMESPACE=${I_NAMESPACE}::${I_ISA}")
endfunction()

# tvs_add_isa_object_check(NAME test TARGET static-library NAMESPACE ns [ISAS sse2 avx2] [LABELS ...])
# A test that reads the target's objects with nm and fails when an object of an ISA source
# (<name>_<isa>.cpp) defines a global or weak symbol outside ns::<isa>.
function(tvs_add_isa_object_check)
  cmake_parse_arguments(C "" "NAME;TARGET;NAMESPACE" "ISAS;LABELS" ${ARGN})
  if(NOT C_ISAS)
    set(C_ISAS sse2 avx2)
  endif()
  if(NOT C_LABELS)
    set(C_LABELS unit)
  endif()
  list(JOIN C_ISAS "," isas)
  add_test(NAME ${C_NAME}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DARCHIVE=$<TARGET_FILE:${C_TARGET}> -DNAMESPACE=${C_NAMESPACE}
            -DISAS=${isas} -P ${TVS_CMAKE_DIR}/checkIsaObjects.cmake)
  set_tests_properties(${C_NAME} PROPERTIES LABELS "${C_LABELS}")
endfunction()
