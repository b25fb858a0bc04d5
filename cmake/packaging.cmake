# Installing, the manual pages, the CMake package and the Debian package.

# The release's date, for the manual pages and the package's changelog.
set(ICNSPACK_DATE "2026-12-16")
set(ICNSPACK_CHANGELOG_DATE "Wed, 16 Dec 2026 12:00:00 +0000")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "icnspack developers <icnspack@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

install(TARGETS ${ICNSPACK_TOOLS} EXPORT icnspackTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(ICNSPACK_DECODERS)
  install(TARGETS ${ICNSPACK_DECODERS}
          RUNTIME DESTINATION ${ICNSPACK_LIBEXEC_INSTALL_DIR})
endif()

# Manual pages and the changelog are installed compressed, as distributions
# ship them; -n keeps the name and time out, so the bytes are reproducible.
find_program(GZIP gzip)
if(NOT GZIP)
  message(FATAL_ERROR "gzip is needed to compress the manual pages")
endif()
configure_file(packaging/changelog.Debian.in changelog.Debian @ONLY)
set(compressed)
set(pages)
foreach(tool ${ICNSPACK_TOOLS})
  list(APPEND pages ${tool}.1)
endforeach()
foreach(page ${pages} changelog.Debian)
  if(page MATCHES "[.]1$")
    configure_file(doc/${page}.in ${page} @ONLY)
  endif()
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${GZIP} -9nc ${page} > ${page}.gz
    DEPENDS ${PROJECT_BINARY_DIR}/${page}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    VERBATIM)
  list(APPEND compressed ${PROJECT_BINARY_DIR}/${page}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed})
list(FILTER compressed INCLUDE REGEX "[.]1[.]gz$")
install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Files that only a Debian package carries: a plain install leaves them out.
install(FILES ${PROJECT_BINARY_DIR}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME icnspack
        COMPONENT debian EXCLUDE_FROM_ALL)

# The CMake package: find_package(icnspack) gives the imported targets
# icnspack::icnspack and icnspack::icnsunpack, and icnspack_add_icns().
include(CMakePackageConfigHelpers)
set(ICNSPACK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/icnspack)
install(EXPORT icnspackTargets NAMESPACE icnspack::
        DESTINATION ${ICNSPACK_CMAKE_DIR})
configure_package_config_file(packaging/icnspackConfig.cmake.in
  icnspackConfig.cmake INSTALL_DESTINATION ${ICNSPACK_CMAKE_DIR})
write_basic_package_version_file(icnspackConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/icnspackConfig.cmake
              ${PROJECT_BINARY_DIR}/icnspackConfigVersion.cmake
              packaging/icnspackMakeIcns.cmake
        DESTINATION ${ICNSPACK_CMAKE_DIR})

set(CPACK_PACKAGE_NAME icnspack)
set(CPACK_PACKAGE_VENDOR "icnspack developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "pack, unpack and make macOS .icns icon files")
set(CPACK_PACKAGE_DESCRIPTION
    "icnspack packs an icon folder, Foo.iconset, into one Foo.icns file in\n\
the ICNS container format of macOS, copying each image byte for byte. It\n\
builds macOS app bundles' icons from Makefiles, CMake or CI scripts on\n\
Linux, and never leaves a broken file behind. icnsunpack is its exact\n\
inverse, and also lists and tests .icns and .ico files and exports their\n\
images as PNG files. icnsmake makes a Finder-ready .icns file from one\n\
master image, a drawing, an iconset or an older .icns file: every size\n\
resampled with Lanczos-3, the small sizes as ARGB, as current macOS wants\n\
them, and with --shape drawn into Apple's grid; and in the same run a\n\
Windows .ico file and a Linux icon theme's sizes of the icon. Whatever a\n\
stranger made is decoded in small confined decoder programs.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The packaging's own revision, so that its changelog is the Debian one.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# shlibdeps asks only for the libvips its symbols came in; icnsmake wants
# the release the build asked for, under the package name of its soname.
if(ICNSPACK_DECODERS)
  find_library(ICNSPACK_VIPS_LIBRARY vips HINTS ${VIPS_LIBRARY_DIRS})
  get_filename_component(vips_real "${ICNSPACK_VIPS_LIBRARY}" REALPATH)
  if(vips_real MATCHES "libvips[.]so[.]([0-9]+)")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libvips${CMAKE_MATCH_1} (>= 8.13)")
  endif()
  # gdk-pixbuf's own loaders read no WebP, which drawings may embed.
  list(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS webp-pixbuf-loader)
  string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS
         "${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
# One package of everything, the Debian-only files included.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL_IN_ONE_PACKAGE ON)
set(CPACK_COMPONENTS_ALL Unspecified debian)
include(CPack)
