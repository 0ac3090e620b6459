// The component registry: a per-user file of keys and named values, in the manner of a system
// registry. Registration writes the control's class, type library, property page and component
// categories into it; the host resolves a ProgID or class id through it.
//
// Keys are paths with '\' between levels ("CLSID\{...}\InprocServer32"), compared without regard
// to letter case and kept in the spelling they were created with. A value has a name; the empty
// name is the key's default value. Every operation reads the file afresh and every change rewrites
// it whole, atomically (a temporary file beside it, then rename), under an advisory lock so that
// two processes changing it at once lose nothing.
//
// File format (UTF-8 text):
//   [key\path]
//   @=default value
//   name=value
// '%', control characters, '=' and '@' in names, '[' and ']' in key paths, and '%' and control
// characters in values are written as %XX. Lines that fit none of these forms are ignored.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plat {

class Registry {
public:
    // The registry in the given file.
    explicit Registry(std::string filePath);

    // $XDG_CONFIG_HOME/zelvane/registry.ini (an absolute XDG_CONFIG_HOME only), else
    // ~/.config/zelvane/registry.ini; empty when no home folder can be found.
    static std::string defaultPath();

    const std::string& filePath() const { return filePath_; }

    // Creates the key and its missing parents. False when the file cannot be written.
    bool createKey(const std::string& key);
    bool keyExists(const std::string& key) const;

    // Sets a value, creating the key and its parents. False when the file cannot be written.
    bool setValue(const std::string& key, const std::string& name, const std::string& value);

    // The value, or nothing when the key or the value does not exist.
    std::optional<std::string> getValue(const std::string& key, const std::string& name) const;

    // Removes one value. False when it did not exist or the file cannot be written.
    bool deleteValue(const std::string& key, const std::string& name);

    // Removes the key with all keys below it. False when it did not exist or the file cannot be
    // written.
    bool deleteKey(const std::string& key);

    // Names (last level only) of the keys directly below key ("" lists the top level), in the
    // order they were created.
    std::vector<std::string> subKeys(const std::string& key) const;

    // The values of a key in the order they were set.
    std::vector<std::pair<std::string, std::string>> values(const std::string& key) const;

private:
    std::string filePath_;
};

}  // namespace plat
