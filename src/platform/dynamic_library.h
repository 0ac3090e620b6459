// A shared library loaded at run time (dlopen), closed when the object goes.
#pragma once

#include <string>

namespace plat {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads the library at path with every symbol resolved now; closes what was open before. On
    // failure returns false and error() holds the loader's text.
    bool open(const std::string& path);
    // The address of an exported symbol, or null (error() then holds the loader's text).
    void* symbol(const char* name);
    // Unloads; safe when nothing is open.
    void close();

    bool isOpen() const { return handle_ != nullptr; }
    // The loader's text for the last failed open or symbol, empty after a success.
    const std::string& error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace plat
