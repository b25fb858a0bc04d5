# cmake -DTOOL=<icnspack|icnsmake> -DSOURCE=<path> -DOUTPUT=<file>
#       -DOPTIONS_FILE=<file> [-DMADE_FILES=<file>;...] -P <this>
#
# Makes OUTPUT from SOURCE, an iconset folder or an image, in the working
# directory, unless OUTPUT, and each of MADE_FILES that icnsmake's other
# outputs hold, is at least as new as SOURCE and, for a folder, everything
# in it (a folder's time changes when a file comes or goes), and as
# OPTIONS_FILE, which holds icnsmake's options as a list (its other outputs
# among them). icnspack names its output itself; icnsmake is told it with
# -o.
set(stale FALSE)
set(entries)
if(IS_DIRECTORY "${SOURCE}")
  file(GLOB entries LIST_DIRECTORIES true "${SOURCE}/*")
endif()
foreach(made IN ITEMS "${OUTPUT}" LISTS MADE_FILES)
  if(NOT EXISTS "${made}")
    set(stale TRUE)
  endif()
  foreach(entry IN ITEMS "${SOURCE}" "${OPTIONS_FILE}" LISTS entries)
    if(NOT stale AND NOT "${made}" IS_NEWER_THAN "${entry}")
      set(stale TRUE)
    endif()
  endforeach()
endforeach()
if(stale)
  get_filename_component(name "${OUTPUT}" NAME)
  message(STATUS "Making ${name}")
  get_filename_component(tool "${TOOL}" NAME)
  if(tool MATCHES "^icnsmake")
    set(options)
    if(EXISTS "${OPTIONS_FILE}")
      file(READ "${OPTIONS_FILE}" options)
    endif()
    set(command "${TOOL}" ${options} -o "${OUTPUT}" -- "${SOURCE}")
  else()
    set(command "${TOOL}" "${SOURCE}")
  endif()
  execute_process(COMMAND ${command} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${tool} failed on ${SOURCE}")
  endif()
endif()
