# libmsnav: the MSn library. Only CMSnData is exported (its class carries default visibility; the
# rest of the library is hidden). The objects are also linked straight into the test programs, so
# that tests reach the library's internal pieces.
msnav_sources(MSNAV_LIB_SOURCES engine tree msnspectra peaks export res)
# The icon-drawing program in res/ is a tool, not part of the library.
list(FILTER MSNAV_LIB_SOURCES EXCLUDE REGEX "/res/make_icons\\.cpp$")
add_library(msnav_objects OBJECT ${MSNAV_LIB_SOURCES})
target_include_directories(msnav_objects PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(msnav_objects PUBLIC afx rawfile plot util msnav_res)
set_target_properties(msnav_objects PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_compile_definitions(msnav_objects PUBLIC MSNAV_BUILDING_LIBRARY)

add_library(msnav SHARED $<TARGET_OBJECTS:msnav_objects>)
target_include_directories(msnav PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>)
target_link_libraries(msnav PUBLIC afx rawfile plot util PRIVATE msnav_res)
# Inline variables of the standard library would otherwise leak out as unique symbols.
target_link_options(msnav PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/libmsnav.map)
set_target_properties(msnav PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/libmsnav.map)
