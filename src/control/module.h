// The control library's module: what runs when libzelvane.so is loaded (Start) and unloaded (End),
// the count of live objects and locks that DllCanUnloadNow answers from, and the library's own
// path for registration.
#pragma once

#include <cstdint>
#include <string>

namespace zelvane_module {

// Registers the window classes, initialises the engine from the module folder (writing
// "Kovel InitLib failed!" to the trace output when that fails: the library still starts) and
// installs the engine's message handler. True when the window classes could be registered.
bool Start();
// Releases the engine and unregisters the window classes.
void End();
// True between Start and End.
bool Started();

void ObjectCreated();
void ObjectDestroyed();
// Server locks (a factory's LockServer, and every reference to a factory); each returns the new count.
std::uint32_t Lock();
std::uint32_t Unlock();
// No object and no lock alive.
bool CanUnload();

// The full path of the file this code was loaded from, or empty.
std::string LibraryPath();

}  // namespace zelvane_module
