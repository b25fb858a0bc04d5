# cmake -DICNSPACK=<icnspack> -DICONSET=<dir> -DOUTPUT=<file> -P <this>
#
# Packs ICONSET into OUTPUT, in the working directory, unless OUTPUT is at
# least as new as the folder (whose time changes when a file comes or goes)
# and everything in it.
set(stale TRUE)
if(EXISTS "${OUTPUT}")
  set(stale FALSE)
  file(GLOB entries LIST_DIRECTORIES true "${ICONSET}/*")
  foreach(entry IN ITEMS "${ICONSET}" LISTS entries)
    if(NOT "${OUTPUT}" IS_NEWER_THAN "${entry}")
      set(stale TRUE)
      break()
    endif()
  endforeach()
endif()
if(stale)
  get_filename_component(name "${OUTPUT}" NAME)
  message(STATUS "Packing ${name}")
  execute_process(COMMAND "${ICNSPACK}" "${ICONSET}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "icnspack failed on ${ICONSET}")
  endif()
endif()
