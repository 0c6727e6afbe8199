# msnav_sources(<var> <dir>...): the .cpp files of the given folders, picked up as they are added.
function(msnav_sources var)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# msnav_test(<name> <folder> [LABEL <label>] LIBS <libs>...): one GoogleTest executable for a tests/
# folder; its tests carry the label when one is given (`ctest -L slow`, `ctest -LE slow`).
function(msnav_test name folder)
  cmake_parse_arguments(T "" "LABEL" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT srcs)
    message(FATAL_ERROR "msnav_test(${name}): no tests in ${folder}/")
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # Tests include their shared helpers by path ("tests/support/Files.h").
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE MSNAV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             MSNAV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(T_LABEL)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 LABELS ${T_LABEL})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
