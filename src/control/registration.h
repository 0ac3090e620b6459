// What the control library writes into the component registry when it registers itself, and takes
// out again when it unregisters: the type library, the control class with its ProgID, miscellaneous
// status and component categories, and the property page class. Each step can run any number of
// times: registering over an earlier registration rewrites it, unregistering what is not there
// succeeds.
#pragma once

#include "platform/registry.h"

#include <cstdint>
#include <string>

namespace registration {

inline constexpr const char* kLibraryId = "{6F3C2A40-8B1D-4E7A-9C52-3D0E1F7A9B21}";
inline constexpr const char* kDispatchInterfaceId = "{6F3C2A43-8B1D-4E7A-9C52-3D0E1F7A9B21}";
inline constexpr const char* kEventInterfaceId = "{6F3C2A44-8B1D-4E7A-9C52-3D0E1F7A9B21}";
inline constexpr const char* kCategorySafeForScripting = "{7DD95801-9882-11CF-9FA9-00AA006C42C4}";
inline constexpr const char* kCategorySafeForInitializing = "{7DD95802-9882-11CF-9FA9-00AA006C42C4}";
// OLEMISC_RECOMPOSEONRESIZE | CANTLINKINSIDE | INSIDEOUT | ACTIVATEWHENVISIBLE | SETCLIENTSITEFIRST.
inline constexpr std::uint32_t kMiscStatus = 0x20191;

// Both return 0, or ZELVANE_SELFREG_E_TYPELIB / ZELVANE_SELFREG_E_CLASS for the step that failed.
// libraryPath is the full path of libzelvane.so, which the class keys name as their server.
std::int32_t RegisterServer(plat::Registry& registry, const std::string& libraryPath);
std::int32_t UnregisterServer(plat::Registry& registry);

// The library path a ProgID or a class id text resolves to, or empty.
std::string ResolveServerPath(const plat::Registry& registry, const std::string& progIdOrClassId);

}  // namespace registration
