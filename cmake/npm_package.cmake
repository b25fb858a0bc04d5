# The npm package's layout, in one place. Included in the build to
# WebAssembly without threads, it adds the target npm_package, which builds
# the tools and decoders and then runs this file as a script (cmake -P) to
# lay the package out in ICNSPACK_NPM_OUT/package and pack it there as
# NAME-VERSION.tgz; icnsmake comes from the build for threads, at
# ICNSPACK_WASM_THREADS_BUILD. scripts/build-npm drives both builds.
#
#   package/  bin/, index.js, thread.js, tool.js, names.js, index.d.ts,
#             README.md, LICENSE, package.json
#             (name, version and description from project()), test/ with
#             the sample iconset
#   lib/      each program's .js and .wasm (icnsmake's worker too), the
#             channel and decoder host scripts they load at run time, and
#             resvg's WebAssembly build with its notice

# resvg's WebAssembly build, at a release whose tarball is checked against
# the SHA-512 it was published with.
set(resvg_name @resvg/resvg-wasm)
set(resvg_version 2.6.2)
set(resvg_sha512 16a00b98723c0f8a3a964fcb4560e7870f79cf978ef9e01ae8e463560d3d61147b06470cea83c753dbb20b482d406e6fa452ef829794e3ecc4033d87f003c737)

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(ICNSPACK_NPM_OUT ${PROJECT_BINARY_DIR}/.. CACHE PATH
      "Where the npm package is laid out and packed")
  set(ICNSPACK_WASM_THREADS_BUILD ${PROJECT_BINARY_DIR}/../wasm-threads
      CACHE PATH "The build to WebAssembly for threads, which makes icnsmake")
  add_custom_target(npm_package
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}
            -DBUILD=${PROJECT_BINARY_DIR}
            -DTHREADS_BUILD=${ICNSPACK_WASM_THREADS_BUILD}
            -DOUT=${ICNSPACK_NPM_OUT} -DNAME=${PROJECT_NAME}
            -DVERSION=${PROJECT_VERSION}
            "-DDESCRIPTION=${PROJECT_DESCRIPTION}"
            -P ${CMAKE_CURRENT_LIST_FILE}
    VERBATIM)
  add_dependencies(npm_package icnspack icnsunpack icnsmake-png icnsmake-svg
                   icnsmake-raster)
  return()
endif()

set(package ${OUT}/package)
set(vendor ${OUT}/vendor/resvg-wasm-${resvg_version})
if(NOT EXISTS ${vendor}/index_bg.wasm)
  file(REMOVE_RECURSE ${OUT}/vendor)
  file(MAKE_DIRECTORY ${vendor})
  execute_process(COMMAND npm pack --silent ${resvg_name}@${resvg_version}
                  WORKING_DIRECTORY ${OUT}/vendor RESULT_VARIABLE failed
                  OUTPUT_QUIET)
  set(tarball ${OUT}/vendor/resvg-resvg-wasm-${resvg_version}.tgz)
  if(failed OR NOT EXISTS ${tarball})
    message(FATAL_ERROR "npm could not fetch ${resvg_name}@${resvg_version}")
  endif()
  file(SHA512 ${tarball} sha512)
  if(NOT sha512 STREQUAL resvg_sha512)
    message(FATAL_ERROR "resvg's tarball is not the one published")
  endif()
  file(ARCHIVE_EXTRACT INPUT ${tarball} DESTINATION ${OUT}/vendor/unpacked)
  file(COPY ${OUT}/vendor/unpacked/package/ DESTINATION ${vendor})
endif()

file(REMOVE_RECURSE ${package})
file(MAKE_DIRECTORY ${package}/lib/resvg ${package}/test/fixtures)
file(COPY ${SOURCE}/npm/package/bin ${SOURCE}/npm/package/index.js
          ${SOURCE}/npm/package/thread.js ${SOURCE}/npm/package/tool.js
          ${SOURCE}/npm/package/names.js
          ${SOURCE}/npm/package/index.d.ts ${SOURCE}/npm/package/README.md
          ${SOURCE}/LICENSE DESTINATION ${package})
file(GLOB tests ${SOURCE}/npm/package/test/*.test.js)
file(COPY ${tests} DESTINATION ${package}/test)
file(COPY ${SOURCE}/examples/Sample.iconset
     DESTINATION ${package}/test/fixtures)
foreach(program icnspack icnsunpack icnsmake-png icnsmake-svg icnsmake-raster)
  file(COPY ${BUILD}/${program}.js ${BUILD}/${program}.wasm
       DESTINATION ${package}/lib)
endforeach()
file(COPY ${THREADS_BUILD}/icnsmake.js ${THREADS_BUILD}/icnsmake.wasm
          ${THREADS_BUILD}/icnsmake.worker.js DESTINATION ${package}/lib)
file(COPY ${SOURCE}/npm/channel.js ${SOURCE}/npm/decoder/host.js
     DESTINATION ${package}/lib)
file(COPY ${vendor}/index.js ${vendor}/index_bg.wasm
          ${SOURCE}/npm/decoder/resvg/NOTICE DESTINATION ${package}/lib/resvg)
file(READ ${SOURCE}/npm/package/package.json.in manifest)
string(CONFIGURE "${manifest}" manifest @ONLY)
file(WRITE ${package}/package.json "${manifest}")
file(GLOB old ${OUT}/*.tgz)
if(old)
  file(REMOVE ${old})
endif()
execute_process(COMMAND npm pack --silent ./package WORKING_DIRECTORY ${OUT}
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "npm could not pack the package")
endif()
