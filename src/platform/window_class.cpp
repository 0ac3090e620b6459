/*
 * Keeps a process-wide table from lower-cased class names to shared records and counts the
 * registrations of each name. registerClass adds a record or raises its count, and unregisterClass
 * drops the table's reference when the count reaches zero. Calls that take a name search the table
 * under its mutex; calls that take a window go through the window's own record to its class and do
 * not consult the table.
 */
#include "platform/window_class.h"

#include "platform/gdi_objects.h"
#include "platform/static_control.h"
#include "platform/system_error.h"
#include "platform/window_table.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace plat {

namespace detail {

ClassRecord::~ClassRecord() { releaseSelection(background); }

// The new brush is retained and stored before the old one is released, so background does not name
// a brush this record has given up. Setting the current brush again leaves the references as they
// are.
void ClassRecord::replaceBackground(HBRUSH brush) {
    if (brush == background) return;
    retainSelection(brush);
    HBRUSH previous = background;
    background = brush;
    releaseSelection(previous);
}

}  // namespace detail

namespace {

// Both "Static" and "STATIC" become "static"; the record keeps the spelling it was registered
// with. The lambda takes unsigned char because tolower is undefined for negative values other than
// EOF.
std::string classKey(const std::string& name) {
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return key;
}

struct ClassTable {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<detail::ClassRecord>> classes;  // guarded by mutex

    ClassTable() {
        auto record = std::make_shared<detail::ClassRecord>();
        record->name = WC_STATIC;
        record->windowProc = staticWindowProc;
        record->registrations = 1;
        record->builtIn = true;
        record->mouseTransparent = true;
        // std::move is only a cast here, so record is still intact when classKey reads its name.
        classes.emplace(classKey(record->name), std::move(record));
    }
};

ClassTable& classTable() {
    static ClassTable* table = new ClassTable;  // lives for the whole process
    return *table;
}

}  // namespace

namespace detail {

// The returned pointer shares ownership, so the record stays alive for the caller even if the
// class is unregistered afterwards.
std::shared_ptr<ClassRecord> findClass(const std::string& name) {
    ClassTable& table = classTable();
    std::lock_guard lock(table.mutex);
    auto it = table.classes.find(classKey(name));
    return it == table.classes.end() ? nullptr : it->second;
}

}  // namespace detail

bool registerClass(const WindowClass& windowClass) {
    if (windowClass.name.empty() || !windowClass.windowProc) {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    ClassTable& table = classTable();
    std::lock_guard lock(table.mutex);
    auto& slot = table.classes[classKey(windowClass.name)];
    if (slot) {
        // Brush and cursor are not compared: a repeated registration that differs in those
        // succeeds, but the first one's values stay in force.
        if (slot->builtIn || slot->windowProc != windowClass.windowProc || slot->style != windowClass.style) {
            setLastError(ERROR_CLASS_ALREADY_EXISTS);
            return false;
        }
        ++slot->registrations;
        return true;
    }
    auto record = std::make_shared<detail::ClassRecord>();
    record->name = windowClass.name;
    record->style = windowClass.style;
    record->windowProc = windowClass.windowProc;
    record->cursor = windowClass.cursor;
    record->replaceBackground(windowClass.background);
    record->registrations = 1;
    slot = std::move(record);
    return true;
}

bool unregisterClass(const std::string& name) {
    // Locals are destroyed in reverse order, so standing before the lock makes this release its
    // reference after the mutex is unlocked.
    std::shared_ptr<detail::ClassRecord> released;  // freed outside the lock
    ClassTable& table = classTable();
    std::lock_guard lock(table.mutex);
    auto it = table.classes.find(classKey(name));
    if (it == table.classes.end()) {
        setLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return false;
    }
    if (it->second->builtIn) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (--it->second->registrations == 0) {
        released = std::move(it->second);
        table.classes.erase(it);
    }
    return true;
}

bool getClassInfo(const std::string& name, WindowClass* out) {
    auto record = detail::findClass(name);
    if (!record) {
        setLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return false;
    }
    if (out) {
        out->name = record->name;
        out->style = record->style;
        out->windowProc = record->windowProc;
        // Copies the handle without taking a reference for the caller.
        out->background = record->background;
        out->cursor = record->cursor;
    }
    return true;
}

std::uint32_t classRegistrationCount(const std::string& name) {
    auto record = detail::findClass(name);
    return record ? record->registrations : 0;
}

HBRUSH setClassBackground(HWND window, HBRUSH brush) {
    detail::WindowRecord* record = detail::findWindowOrFail(window);
    if (!record) return nullptr;
    // Read first, because replaceBackground overwrites the field.
    HBRUSH previous = record->windowClass->background;
    record->windowClass->replaceBackground(brush);
    return previous;
}

// Null can mean a stale window or a class without a brush.
HBRUSH getClassBackground(HWND window) {
    detail::WindowRecord* record = detail::findWindowOrFail(window);
    return record ? record->windowClass->background : nullptr;
}

std::uint32_t getClassStyle(HWND window) {
    detail::WindowRecord* record = detail::findWindowOrFail(window);
    return record ? record->windowClass->style : 0;
}

std::string getClassName(HWND window) {
    detail::WindowRecord* record = detail::findWindowOrFail(window);
    return record ? record->windowClass->name : std::string();
}

}  // namespace plat
