# nm -D --defined-only must list exactly the twelve library functions as function symbols.
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(functions "")
foreach(line IN LISTS lines)
  if(line MATCHES " [TtWwi] ([^ ]+)$")
    list(APPEND functions ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT functions)
set(expected QuenmarkGetDroppedPictureNumber QuenmarkGetEncodedPictureNumber QuenmarkPushAudioData
    QuenmarkPushVideoData QuenmarkRunning QuenmarkSetCallbackOnEnd QuenmarkSetCallbackOnOutputData
    QuenmarkSetCallbackOnStatus QuenmarkSetConfig QuenmarkSetFilenames QuenmarkStart QuenmarkStop)
if(NOT functions STREQUAL expected)
  message(FATAL_ERROR "exported functions: ${functions}\nexpected: ${expected}")
endif()
