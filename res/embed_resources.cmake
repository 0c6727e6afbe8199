# Writes a C++ source with the bitmap resources of res/icons as byte arrays: the resource table of
# libmsnav. Each file name begins with its resource identifier ("14602-ms2.bmp").
# Run as: cmake -DINPUT_DIR=<folder> -DOUTPUT=<file.cpp> -P embed_resources.cmake
file(GLOB bitmaps ${INPUT_DIR}/*.bmp)
list(SORT bitmaps)
set(arrays "")
set(table "")
set(count 0)
foreach(bitmap ${bitmaps})
  get_filename_component(name ${bitmap} NAME)
  if(NOT name MATCHES "^([0-9]+)-")
    message(FATAL_ERROR "${name}: a resource file name begins with its identifier")
  endif()
  set(id ${CMAKE_MATCH_1})
  file(READ ${bitmap} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "// ${name}\nconst unsigned char kBitmap${id}[] = {\n    ${bytes}\n};\n")
  string(APPEND table "    {${id}, 2, kBitmap${id}, sizeof kBitmap${id}},\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no bitmap resources in ${INPUT_DIR}")
endif()
set(content "// Generated from res/icons by res/embed_resources.cmake; do not edit.
#include \"res/resources.h\"

namespace {
${arrays}} // namespace

extern const AFX_RESOURCE kMsnavBitmaps[] = {
${table}};
extern const std::size_t kMsnavBitmapCount = ${count};
")
# Only a changed table is written again, so that an unchanged one does not relink the library.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} previous)
endif()
if(NOT "${previous}" STREQUAL "${content}")
  file(WRITE ${OUTPUT} "${content}")
endif()
