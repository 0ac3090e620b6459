// The system's message numbers, style bits and related constants, named once.
#pragma once

#include <cstdint>

namespace plat {

constexpr std::uint32_t WM_NULL = 0x0000;
constexpr std::uint32_t WM_CREATE = 0x0001;
constexpr std::uint32_t WM_DESTROY = 0x0002;
constexpr std::uint32_t WM_MOVE = 0x0003;
constexpr std::uint32_t WM_SIZE = 0x0005;
constexpr std::uint32_t WM_SETFOCUS = 0x0007;
constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
constexpr std::uint32_t WM_PAINT = 0x000F;
constexpr std::uint32_t WM_CLOSE = 0x0010;
constexpr std::uint32_t WM_ERASEBKGND = 0x0014;
constexpr std::uint32_t WM_SHOWWINDOW = 0x0018;
constexpr std::uint32_t WM_SETCURSOR = 0x0020;
// On Windows, WM_NCCREATE comes before WM_CREATE and WM_NCDESTROY after WM_DESTROY, so state that
// handlers still need during destruction is released on WM_NCDESTROY.
constexpr std::uint32_t WM_NCCREATE = 0x0081;
constexpr std::uint32_t WM_NCDESTROY = 0x0082;
constexpr std::uint32_t WM_KEYDOWN = 0x0100;
constexpr std::uint32_t WM_KEYUP = 0x0101;
constexpr std::uint32_t WM_CHAR = 0x0102;
constexpr std::uint32_t WM_TIMER = 0x0113;
constexpr std::uint32_t WM_CTLCOLORSTATIC = 0x0138;
constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
// On Windows this takes the place of the second WM_LBUTTONDOWN of a double click, and only for
// windows whose class has CS_DBLCLKS.
constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr std::uint32_t WM_CAPTURECHANGED = 0x0215;
// Start of the range for a window class's own messages, such as WM_USER + 1 = 0x0401; the system's
// window messages above lie below it.
constexpr std::uint32_t WM_USER = 0x0400;

// Window styles.
constexpr std::uint32_t WS_POPUP = 0x80000000u;
constexpr std::uint32_t WS_CHILD = 0x40000000u;
constexpr std::uint32_t WS_VISIBLE = 0x10000000u;
constexpr std::uint32_t WS_DISABLED = 0x08000000u;
constexpr std::uint32_t WS_CLIPSIBLINGS = 0x04000000u;
constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000u;
constexpr std::uint32_t WS_BORDER = 0x00800000u;
// The low 16 style bits belong to the control class, so 0x0100 has this meaning for static
// controls only.
constexpr std::uint32_t SS_NOTIFY = 0x00000100u;

// Class styles.
constexpr std::uint32_t CS_VREDRAW = 0x0001;
constexpr std::uint32_t CS_HREDRAW = 0x0002;
constexpr std::uint32_t CS_DBLCLKS = 0x0008;
constexpr std::uint32_t CS_NOCLOSE = 0x0200;

// ShowWindow commands.
constexpr std::int32_t SW_HIDE = 0;
constexpr std::int32_t SW_SHOWNORMAL = 1;
constexpr std::int32_t SW_SHOW = 5;

// SetWindowPos flags and insert-after values.
constexpr std::uint32_t SWP_NOSIZE = 0x0001;
// The NO flags switch parts of the call off: SWP_NOSIZE | SWP_NOMOVE = 0x0003 keeps the rectangle,
// while 0 changes both size and position.
constexpr std::uint32_t SWP_NOMOVE = 0x0002;
constexpr std::uint32_t SWP_NOZORDER = 0x0004;
constexpr std::uint32_t SWP_NOACTIVATE = 0x0010;
constexpr std::uint32_t SWP_SHOWWINDOW = 0x0040;
constexpr std::uint32_t SWP_HIDEWINDOW = 0x0080;
// These numbers are not the Windows HWND_ values (there top is 0 and topmost is -1), so the two
// must not be cast into each other.
enum class InsertAfter : std::int32_t { None = 0, Top = 1, Bottom = 2, Topmost = 3, NoTopmost = 4 };

// WM_SIZE size types.
constexpr std::uint32_t SIZE_RESTORED = 0;

// Virtual keys the control looks at.
constexpr std::uint32_t VK_BACK = 0x08;
constexpr std::uint32_t VK_RETURN = 0x0D;
constexpr std::uint32_t VK_ESCAPE = 0x1B;
// Compare this with key messages only: as a WM_CHAR character, 0x2E is a full stop.
constexpr std::uint32_t VK_DELETE = 0x2E;

}  // namespace plat
