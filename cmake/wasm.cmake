# The build to WebAssembly for node, the npm package's: its settings, and
# the scripts of npm/ that each kind of program is linked with. Included
# from CMakeLists.txt under emscripten.
#
# npm/runtime.js holds every use of the runtime's internals, written for
# one release of emscripten: another's may differ where nothing would say.
set(ICNSPACK_EMSCRIPTEN 3.1.6)
if(NOT EMSCRIPTEN_VERSION VERSION_EQUAL ICNSPACK_EMSCRIPTEN)
  message(FATAL_ERROR "npm/runtime.js was written for emscripten "
    "${ICNSPACK_EMSCRIPTEN}, and this is ${EMSCRIPTEN_VERSION}: check each "
    "of its uses of the runtime against this release, then the version here")
endif()

# Memory grows as needed; the module compiled before main, as a tool
# starts; C++ exceptions caught, as bad_alloc is. Every program has the
# runtime's part of npm/runtime.js.
set(npm ${PROJECT_SOURCE_DIR}/npm)
# The name of runtime.js's helpers starts with a $, which no command line
# here carries as it is: the setting reads it from a file.
set(included ${PROJECT_BINARY_DIR}/runtime_included.json)
file(WRITE ${included} "[\"$icnspackRuntime\"]\n")
add_compile_options(-fwasm-exceptions -msimd128)
add_link_options(-fwasm-exceptions -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0
  "SHELL:--js-library ${npm}/runtime.js"
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${included})

# The tools see node's files as they are (npm/tool/files.js), start their
# decoders in worker threads (npm/tool/decoders.js), and may be called by
# the package's API in a thread of their own (npm/tool/call.js).
set(ICNSPACK_WASM_TOOL_FILES ${npm}/runtime.js ${npm}/tool/files.js
  ${npm}/tool/decoders.js ${npm}/tool/call.js)
set(ICNSPACK_WASM_TOOL_OPTIONS -sNODERAWFS=1
  "SHELL:--pre-js ${npm}/tool/files.js"
  "SHELL:--pre-js ${npm}/tool/decoders.js"
  "SHELL:--pre-js ${npm}/tool/call.js")

# icnsmake can make its sizes on a thread a core, as natively: a worker of
# node's each, started as the master is decoded. Objects built for threads
# and objects built without them don't mix, so a build for threads is a
# build of its own, for icnsmake alone.
if(ICNSPACK_WASM_THREADS)
  add_compile_options(-pthread)
  set(ICNSPACK_WASM_THREAD_OPTIONS -pthread)
endif()

# A decoder sees no file and speaks over its channel (npm/decoder/io.js),
# and its memory has the bound a native decoder's address space has.
set(ICNSPACK_WASM_DECODER_FILES ${npm}/runtime.js ${npm}/decoder/io.js)
set(ICNSPACK_WASM_DECODER_OPTIONS -sMAXIMUM_MEMORY=1073741824
  "SHELL:--pre-js ${npm}/decoder/io.js")

# The npm package: its layout and the target that makes it, in the build
# without threads, which makes every program but icnsmake.
if(NOT ICNSPACK_WASM_THREADS)
  include(${CMAKE_CURRENT_LIST_DIR}/npm_package.cmake)
endif()
