# Installing msnav: `cmake --install build --prefix P` gives (LIB: CMAKE_INSTALL_LIBDIR, lib/<triplet>
# on Debian when the build is configured for the prefix /usr, else lib)
#   P/bin/msnav                          the command line (RPATH $ORIGIN/../LIB)
#   P/LIB/libmsnav.so.0*                 the MSn library, and the platform libraries it needs
#   P/LIB/libmsnav-{afx,rawfile,plot,util}.so.0*
#   P/LIB/libmsnav-run.so.0*             the C++ API, msnav::Run (installed by api/CMakeLists.txt)
#   P/include/msnav/MSnData.h ...        the public headers (#include <msnav/MSnData.h>)
#   P/LIB/cmake/msnav/                   find_package(msnav) -> msnav::msnav
#   P/LIB/pkgconfig/msnav.pc             pkg-config --cflags --libs msnav
#   P/share/man/man1/msnav.1.gz          the manual page
#   P/share/msnav/sample.mzML            the bundled sample run the program opens without a run
#   P/<python site>/msnav/               the Python module (python/)
# `cpack` in the build folder packs the same files as four Debian packages, one per install component
# (see the end of this file).
include(CMakePackageConfigHelpers)

# The platform libraries carry the project's name, so that an installed libutil or libplot cannot be
# taken for a system library of that name.
foreach(lib afx rawfile plot util)
  set_target_properties(${lib} PROPERTIES OUTPUT_NAME msnav-${lib})
endforeach()
set(MSNAV_SHARED_LIBRARIES msnav afx rawfile plot util)
# The libraries find each other in their own folder, whatever its depth under the prefix.
foreach(lib ${MSNAV_SHARED_LIBRARIES})
  set_target_properties(${lib} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
                                          INSTALL_RPATH "$ORIGIN")
endforeach()

set(MSNAV_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/msnav)
# Installed headers include each other as "afx/string.h", "engine/MSnTypes.h": both folders are searched.
target_include_directories(msnav INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
                                           $<INSTALL_INTERFACE:${MSNAV_INCLUDE_DIR}>)

install(TARGETS msnav_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(TARGETS ${MSNAV_SHARED_LIBRARIES} EXPORT msnavTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries NAMELINK_COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} ${MSNAV_INCLUDE_DIR})

# The public headers: the engine's three, and those of the stand-ins they and a host use.
install(FILES engine/MSnData.h DESTINATION ${MSNAV_INCLUDE_DIR} COMPONENT development)
install(FILES engine/MSnData.h engine/MSnScanList.h engine/MSnTypes.h DESTINATION ${MSNAV_INCLUDE_DIR}/engine
        COMPONENT development)
install(DIRECTORY platform/afx/include/afx platform/rawfile/include/rawfile platform/plot/include/plot
                  platform/util/include/util
        DESTINATION ${MSNAV_INCLUDE_DIR} COMPONENT development)

install(EXPORT msnavTargets NAMESPACE msnav:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/msnav
        COMPONENT development)
configure_package_config_file(cmake/msnavConfig.cmake.in ${CMAKE_BINARY_DIR}/msnavConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/msnav)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/msnavConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/msnavConfig.cmake ${CMAKE_BINARY_DIR}/msnavConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/msnav COMPONENT development)

# The prefix as seen from the .pc file's own folder, so that the file stays right wherever
# `cmake --install --prefix` puts the tree. No RPATH in it: where the libraries are found at run time
# is the loader's business (the system's library folders) or the user's.
file(RELATIVE_PATH MSNAV_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
configure_file(cmake/msnav.pc.in ${CMAKE_BINARY_DIR}/msnav.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/msnav.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# The manual page is installed compressed, as man finds it and Debian ships it; -n leaves the source's
# name and time out of the file, so that two builds give the same bytes.
find_program(MSNAV_GZIP gzip REQUIRED)
set(MSNAV_MAN_PAGE ${CMAKE_BINARY_DIR}/man/msnav.1.gz)
add_custom_command(
  OUTPUT ${MSNAV_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND sh -c "'${MSNAV_GZIP}' -9n <'${CMAKE_SOURCE_DIR}/docs/msnav.1' >'${MSNAV_MAN_PAGE}'"
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/msnav.1
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(msnav_man_page ALL DEPENDS ${MSNAV_MAN_PAGE})
install(FILES ${MSNAV_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
install(FILES examples/sample.mzML DESTINATION ${CMAKE_INSTALL_DATADIR}/msnav COMPONENT program)

# The Debian packages: one per install component, under /usr.
#   msnav          the program, its manual page and the sample run
#   libmsnav0      the shared libraries (SONAME libmsnav*.so.0, the C++ API's libmsnav-run too) in the
#                  multiarch folder
#   libmsnav-dev   headers, the libraries' unversioned names, CMake package and pkg-config files
#   python3-msnav  the Python module, in the folder Debian's python3 searches
# Each carries the licence as /usr/share/doc/<package>/copyright (machine-readable format) and a
# changelog; the plain install tree does not (EXCLUDE_FROM_ALL).
set(MSNAV_DEB_VERSION ${PROJECT_VERSION})
set(MSNAV_DEB_COMPONENTS program libraries development)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME msnav)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME libmsnav${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libmsnav-dev)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-msnav)
if(MSNAV_BUILD_PYTHON)
  list(APPEND MSNAV_DEB_COMPONENTS python)
endif()
# Whoever builds the packages for others puts their own address here (-DMSNAV_PACKAGE_CONTACT=...).
set(MSNAV_PACKAGE_CONTACT "msnav developers <msnav@example.org>" CACHE STRING "Maintainer of the Debian packages")
# A package built from the source tree itself (a native package, in Debian's terms) carries a changelog
# in Debian's format; its date is the configure time, or SOURCE_DATE_EPOCH.
string(TIMESTAMP MSNAV_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(cmake/deb/changelog.in ${CMAKE_BINARY_DIR}/deb/changelog @ONLY)
set(MSNAV_DEB_CHANGELOG ${CMAKE_BINARY_DIR}/deb/changelog.gz)
add_custom_command(
  OUTPUT ${MSNAV_DEB_CHANGELOG}
  COMMAND sh -c "'${MSNAV_GZIP}' -9n <'${CMAKE_BINARY_DIR}/deb/changelog' >'${MSNAV_DEB_CHANGELOG}'"
  DEPENDS ${CMAKE_BINARY_DIR}/deb/changelog
  VERBATIM)
add_custom_target(msnav_deb_changelog ALL DEPENDS ${MSNAV_DEB_CHANGELOG})
foreach(component ${MSNAV_DEB_COMPONENTS})
  string(TOUPPER ${component} upper)
  install(FILES cmake/deb/copyright ${MSNAV_DEB_CHANGELOG}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

# Installed under /usr the programs and libraries find each other in the system's library folders;
# the relocatable $ORIGIN RPATH is only for a tree under any other prefix (and Debian forbids RPATHs
# that name system folders). Run last, after every component's files are in place.
set(MSNAV_RPATH_FILES
    "${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:msnav_cli>|program")
foreach(lib ${MSNAV_SHARED_LIBRARIES})
  list(APPEND MSNAV_RPATH_FILES "${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:${lib}>|libraries")
endforeach()
# The C++ API's library (api/) is installed by its own folder's rules, which run before these.
if(TARGET msnav_run)
  list(APPEND MSNAV_RPATH_FILES "${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:msnav_run>|libraries")
endif()
if(MSNAV_BUILD_PYTHON)
  list(APPEND MSNAV_RPATH_FILES "${MSNAV_PYTHON_INSTALL_DIR}/msnav/$<TARGET_FILE_NAME:msnav_python>|python")
endif()
foreach(entry ${MSNAV_RPATH_FILES})
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 file)
  list(GET entry 1 component)
  install(CODE "if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
  file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\")
endif()" COMPONENT ${component})
endforeach()

set(CPACK_PACKAGE_NAME msnav)
set(CPACK_PACKAGE_VERSION ${MSNAV_DEB_VERSION})
set(CPACK_PACKAGE_CONTACT "${MSNAV_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed with DESTDIR, so that the install rules see the prefix /usr (and drop the RPATHs).
set(CPACK_SET_DESTDIR ON)
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL ${MSNAV_DEB_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries are not yet installed when the packages are made: dpkg-shlibdeps finds them in the
# build folder, and the packages name libmsnav0 themselves, at exactly this version.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_STRIP_FILES ON)
set(msnav_libraries "${CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME} (= ${MSNAV_DEB_VERSION})")

set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "${msnav_libraries}")
# Each description's first line is the summary.
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
    "MSn tandem mass-spectrometry runs as trees of experiments and spectra
msnav opens an mzML or mzXML run, finds its MSn experiments (scans of MS order
2 and higher grouped by their chains of precursor masses) and shows them as a
tree. Any tree item turns into a spectrum: one scan, an average, a composite of
one precursor chain or the total composite of an MS2 precursor. The program
prints, plots, exports (mzML, MGF, MSP) and searches them against spectral
libraries, and serves them to a web browser.")

# The libraries draw printed pages and plots in DejaVu Sans, found by fontconfig by that name.
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# dpkg runs ldconfig once it is done (a trigger), as Debian asks of a package of shared libraries.
configure_file(cmake/deb/libraries.triggers ${CMAKE_BINARY_DIR}/deb/libraries/triggers COPYONLY)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/deb/libraries/triggers)
set(CPACK_DEBIAN_LIBRARIES_DESCRIPTION
    "MSn library of msnav: runs as trees of MSn experiments
The shared libraries of msnav: the C++ API (libmsnav-run), the MSn engine
(libmsnav) and the platform libraries it is built on (libmsnav-afx,
libmsnav-rawfile, libmsnav-plot, libmsnav-util).")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${msnav_libraries}")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "MSn library of msnav: development files
Headers, CMake package files (find_package(msnav)) and the pkg-config file
(msnav.pc) for building programs against the shared libraries of msnav.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${msnav_libraries}, ${MSNAV_PYTHON_DEB_DEPENDS}")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
    "MSn runs of msnav in Python
The Python module msnav: runs, their MSn trees and spectra as NumPy arrays,
exports and library searches, over the shared libraries of msnav.")
include(CPack)
