// The files of host/web/ (the page's script library, the device page and its parts), built into
// the host so that it serves them wherever it is installed.
#pragma once

#include <cstddef>
#include <string_view>

struct WebFile {
    const char* path;  // "/zelvane.js"
    const char* data;
    std::size_t size;
};

// The file served at a path, or null.
const WebFile* FindWebFile(std::string_view path);
