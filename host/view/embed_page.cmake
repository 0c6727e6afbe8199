# Writes a C++ source with the page's bundled files as byte arrays (host/view/PageFiles.h).
# Run as: cmake -DINPUT_DIR=<bundle folder> -DOUTPUT=<file.cpp> -P embed_page.cmake
# The files and the paths they are served at; nothing else of the folder is embedded.
set(files "index.html|/|text/html"
          "app.js|/app.js|text/javascript"
          "app.css|/app.css|text/css")
set(arrays "")
set(table "")
set(n 0)
foreach(entry ${files})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 path)
  list(GET parts 2 type)
  if(NOT EXISTS ${INPUT_DIR}/${name})
    message(FATAL_ERROR "the page bundle lacks ${name} (in ${INPUT_DIR})")
  endif()
  file(READ ${INPUT_DIR}/${name} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char kFile${n}[] = {${bytes}};\n")
  string(APPEND table "    {\"${path}\", \"${type}\", kFile${n}, sizeof kFile${n}},\n")
  math(EXPR n "${n} + 1")
endforeach()
set(content "// Generated from the page bundle by host/view/embed_page.cmake; do not edit.
#include <cstring>

#include \"host/view/PageFiles.h\"

namespace msnav::view {
namespace {
${arrays}
const PageFile kFiles[] = {
${table}};
} // namespace

const PageFile* FindPageFile(const std::string& path) {
    for (const PageFile& file : kFiles)
        if (path == file.path)
            return &file;
    return nullptr;
}

} // namespace msnav::view
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} previous)
endif()
if(NOT "${previous}" STREQUAL "${content}")
  file(WRITE ${OUTPUT} "${content}")
endif()
