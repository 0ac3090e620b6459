// CZelvanePropPage: the control's only property page, "General". It shows an empty page and
// exchanges no data with the control.
#pragma once

#include <cstdint>

class CZelvanePropPage {
public:
    const char* Caption() const { return "General"; }
    const char* TypeName() const { return "Zelvane Property Page"; }
    // The size of the empty page, in pixels.
    std::int32_t Width() const { return 250; }
    std::int32_t Height() const { return 62; }
};
