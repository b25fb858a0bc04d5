# The libraries the image codecs and the decoder programs use, where the
# build finds them, and so what can be built: ICNSPACK_DECODE (the PNG
# decoder, for icnsunpack -p and icnsmake) and ICNSPACK_MAKE_BUILT.

# A .icon package's document is JSON, read and written with nlohmann's
# library, which is headers alone. Built to WebAssembly, they are the
# machine's: a folder that holds them alone is put on the include path,
# as the machine's whole include folder would hide emscripten's.
# The machine's folders are named for a build to WebAssembly, whose own
# system folders are emscripten's.
find_path(ICNSPACK_JSON_INCLUDE nlohmann/json.hpp
          PATHS /usr/local/include /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(NOT ICNSPACK_JSON_INCLUDE)
  message(FATAL_ERROR "nlohmann's JSON library is not found (Debian's "
                      "nlohmann-json3-dev): icnsunpack and icnsmake read and "
                      "write .icon packages with it")
endif()
add_library(icnspack_json INTERFACE)
if(EMSCRIPTEN)
  set(json_headers ${PROJECT_BINARY_DIR}/json-headers)
  file(MAKE_DIRECTORY ${json_headers})
  file(CREATE_LINK ${ICNSPACK_JSON_INCLUDE}/nlohmann ${json_headers}/nlohmann
       SYMBOLIC)
  target_include_directories(icnspack_json SYSTEM INTERFACE ${json_headers})
else()
  target_include_directories(icnspack_json SYSTEM INTERFACE
                             ${ICNSPACK_JSON_INCLUDE})
endif()

# PNG files are read with libpng, and written by hand with libdeflate.
find_package(PNG)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(DEFLATE IMPORTED_TARGET libdeflate)
  pkg_check_modules(LCMS IMPORTED_TARGET lcms2)
  # The decoders refuse to work unconfined, and on Linux confinement is a
  # seccomp filter.
  pkg_check_modules(SECCOMP IMPORTED_TARGET libseccomp)
endif()
if(NOT (PNG_FOUND AND DEFLATE_FOUND))
  set(PNG_FOUND FALSE)
endif()
option(ICNSPACK_JPEG2000 "Decode JPEG 2000 icons with OpenJPEG, if found" ON)
if(ICNSPACK_JPEG2000)
  # Found by hand: some distributions' CMake files for it name files that
  # only other packages install.
  find_path(OPENJPEG_INCLUDE_DIR openjpeg.h
            PATH_SUFFIXES openjpeg-2.5 openjpeg-2.4 openjpeg-2.3)
  find_library(OPENJPEG_LIBRARY openjp2)
endif()
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(SECCOMP_FOUND TRUE)
endif()

set(ICNSPACK_DECODE FALSE)
if(PNG_FOUND AND LCMS_FOUND AND SECCOMP_FOUND)
  set(ICNSPACK_DECODE TRUE)
else()
  message(STATUS "libpng, libdeflate, littleCMS or libseccomp not found: "
                 "icnsunpack -p and icnsmake are left out")
endif()

option(ICNSPACK_MAKE "Build icnsmake with libvips and librsvg, if found" ON)
set(ICNSPACK_MAKE_BUILT FALSE)
if(ICNSPACK_MAKE AND PkgConfig_FOUND AND NOT EMSCRIPTEN)
  pkg_check_modules(VIPS IMPORTED_TARGET vips>=8.13)
  pkg_check_modules(RSVG IMPORTED_TARGET librsvg-2.0>=2.52 cairo fontconfig
                    zlib gdk-pixbuf-2.0)
  pkg_get_variable(ICNSPACK_PIXBUF_CACHE gdk-pixbuf-2.0 gdk_pixbuf_cache_file)
endif()
# Built to WebAssembly, the decoder of other images reads each format with
# its own library rather than with libvips, which brings glib.
if(EMSCRIPTEN AND PkgConfig_FOUND)
  pkg_check_modules(RASTER IMPORTED_TARGET libtiff-4 libjpeg libwebpdemux
                    libwebp giflib)
endif()
# Built to WebAssembly, icnsmake needs the PNG decoder alone.
if(ICNSPACK_MAKE AND ICNSPACK_DECODE AND
   ((VIPS_FOUND AND RSVG_FOUND) OR EMSCRIPTEN))
  set(ICNSPACK_MAKE_BUILT TRUE)
else()
  message(STATUS "libvips 8.13 or later, librsvg 2.52 or later with cairo, "
                 "or the PNG decoder not found: icnsmake is left out")
endif()

# icnspack_program(NAME SOURCE...): one of the tools, at the top of the
# build tree, where the README points.
function(icnspack_program name)
  add_executable(${name} ${ARGN})
  # A static C++ runtime starts faster and takes less memory, which counts
  # when the whole run is a few milliseconds.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT ICNSPACK_SANITIZE
     AND NOT ICNSPACK_FUZZ)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  target_link_options(${name} PRIVATE ${ICNSPACK_WASM_TOOL_OPTIONS})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS
               ${ICNSPACK_WASM_TOOL_FILES})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  set(ICNSPACK_TOOLS ${ICNSPACK_TOOLS} ${name} PARENT_SCOPE)
endfunction()
