# Installing msnav: `cmake --install build --prefix P` gives
#   P/bin/msnav                          the command line (RPATH $ORIGIN/../lib)
#   P/lib/libmsnav.so*                   the MSn library, and the platform libraries it needs
#   P/lib/libmsnav-{afx,rawfile,plot,util}.so*
#   P/lib/libmsnav-run.so*               the C++ API, msnav::Run (installed by api/CMakeLists.txt)
#   P/include/msnav/MSnData.h ...        the public headers (#include <msnav/MSnData.h>)
#   P/lib/cmake/msnav/                   find_package(msnav) -> msnav::msnav
#   P/lib/pkgconfig/msnav.pc             pkg-config --cflags --libs msnav
#   P/share/man/man1/msnav.1             the manual page
#   P/share/msnav/sample.mzML            the bundled sample run the program opens without a run
# `cpack -G DEB` in the build folder packs the same tree as a Debian package.
include(CMakePackageConfigHelpers)

# The platform libraries carry the project's name, so that an installed libutil or libplot cannot be
# taken for a system library of that name.
foreach(lib afx rawfile plot util)
  set_target_properties(${lib} PROPERTIES OUTPUT_NAME msnav-${lib})
endforeach()
foreach(lib msnav afx rawfile plot util)
  set_target_properties(${lib} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endforeach()

set(MSNAV_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/msnav)
# Installed headers include each other as "afx/string.h", "engine/MSnTypes.h": both folders are searched.
target_include_directories(msnav INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
                                           $<INSTALL_INTERFACE:${MSNAV_INCLUDE_DIR}>)

install(TARGETS msnav_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS msnav afx rawfile plot util EXPORT msnavTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} ${MSNAV_INCLUDE_DIR})

# The public headers: the engine's three, and those of the stand-ins they and a host use.
install(FILES engine/MSnData.h DESTINATION ${MSNAV_INCLUDE_DIR})
install(FILES engine/MSnData.h engine/MSnScanList.h engine/MSnTypes.h DESTINATION ${MSNAV_INCLUDE_DIR}/engine)
install(DIRECTORY platform/afx/include/afx platform/rawfile/include/rawfile platform/plot/include/plot
                  platform/util/include/util
        DESTINATION ${MSNAV_INCLUDE_DIR})

install(EXPORT msnavTargets NAMESPACE msnav:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/msnav)
configure_package_config_file(cmake/msnavConfig.cmake.in ${CMAKE_BINARY_DIR}/msnavConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/msnav)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/msnavConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/msnavConfig.cmake ${CMAKE_BINARY_DIR}/msnavConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/msnav)

# The prefix as seen from the .pc file's own folder, so that the file stays right wherever
# `cmake --install --prefix` puts the tree.
file(RELATIVE_PATH MSNAV_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
configure_file(cmake/msnav.pc.in ${CMAKE_BINARY_DIR}/msnav.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/msnav.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES docs/msnav.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES examples/sample.mzML DESTINATION ${CMAKE_INSTALL_DATADIR}/msnav)

# The Debian package: the installed tree under /usr; dpkg-shlibdeps finds the system libraries needed.
set(CPACK_PACKAGE_NAME msnav)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MSn tandem mass-spectrometry runs as trees of experiments and spectra")
set(CPACK_PACKAGE_CONTACT "msnav developers <msnav@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Our own libraries are found through the programs' RPATH, not among the system's.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
include(CPack)
