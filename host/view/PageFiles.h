// The page's files, embedded into the program at build time from the bundle of web/: the server
// answers only these paths with files, so no request path ever reaches the file system.
#pragma once

#include <cstddef>
#include <string>

namespace msnav::view {

struct PageFile {
    const char* path;        // as requested: "/", "/app.js", "/app.css"
    const char* contentType; // with its character set
    const unsigned char* data;
    std::size_t size;
};

// The file served for a request path, nullptr for any other path.
const PageFile* FindPageFile(const std::string& path);

} // namespace msnav::view
