// The window system of the host platform, in memory: windows and classes,
// one message queue with scripted input, menus, cursors, icons, controls,
// dialogs, and GDI drawing on in-memory surfaces. There is no screen; tests
// look at the surfaces through PNG snapshots (see win32_testing.h).
#pragma once
#include <cstdint>

#include "win32/error_mode.h"

// ---- basic types -----------------------------------------------------------
using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned;
using LONG = std::int32_t;
using SHORT = std::int16_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using COLORREF = std::uint32_t;
using ATOM = WORD;

// BOOL is a plain int, so a true result may be some other nonzero value. Test results against zero
// rather than comparing them with TRUE.
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Handles are numbers in the stand-in's tables; they are never dereferenced.
struct HWND__;
// Each handle type points to its own incomplete struct, so passing an HDC where an HWND is wanted
// fails to compile. The void* types, HGDIOBJ, HLOCAL and HANDLE, give no such check.
struct HDC__;
struct HMENU__;
struct HCURSOR__;
struct HICON__;
struct HINSTANCE__;
struct HACCEL__;
struct HPEN__;
struct HBRUSH__;
struct HBITMAP__;
struct HPALETTE__;
struct HFONT__;
struct HRGN__;
using HWND = HWND__*;
using HDC = HDC__*;
using HMENU = HMENU__*;
using HCURSOR = HCURSOR__*;
using HICON = HICON__*;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using HACCEL = HACCEL__*;
using HPEN = HPEN__*;
using HBRUSH = HBRUSH__*;
using HBITMAP = HBITMAP__*;
using HPALETTE = HPALETTE__*;
using HFONT = HFONT__*;
using HRGN = HRGN__*;
struct HMETAFILE__;
struct HENHMETAFILE__;
using HMETAFILE = HMETAFILE__*;
using HENHMETAFILE = HENHMETAFILE__*;
using HGDIOBJ = void*;
using HLOCAL = void*;
using HANDLE = void*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Right and bottom lie just outside the area, so the width is right - left with no + 1: {10, 20,
// 110, 70} is 100 by 50.
struct RECT {
  LONG left, top, right, bottom;
};
struct POINT {
  LONG x, y;
};
struct SIZE {
  LONG cx, cy;
};
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
struct WNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
};
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
};
// Size and position run cy, cx, y, x, and the title comes before the class, the reverse of the
// CreateWindowEx arguments. Fill the members by name, since a positional initialiser would compile
// with the values swapped.
struct CREATESTRUCT {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy, cx, y, x;
  LONG style;
  const char* lpszName;
  const char* lpszClass;
};
// Here the class comes before the title and the numbers run x, y, cx, cy, unlike CREATESTRUCT, so
// the two can't be copied member for member.
struct MDICREATESTRUCT {
  const char* szClass;
  const char* szTitle;
  HANDLE hOwner;
  int x, y, cx, cy;
  DWORD style;
  LPARAM lParam;
};
struct CLIENTCREATESTRUCT {
  HANDLE hWindowMenu;
  UINT idFirstChild;
};
struct DRAWITEMSTRUCT {
  UINT CtlType, CtlID, itemID, itemAction, itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  UINT_PTR itemData;
};
// fVirt combines FVIRTKEY with the modifiers: Ctrl+Shift on a virtual key is 0x01 | 0x04 | 0x08 =
// 0x0D. Without FVIRTKEY, key is a character code instead.
struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};
// By the Win32 convention the caller stores the struct's size in the first member before calling
// GetVersionEx. Here that is 5 * 4 + 128 = 148 bytes.
struct OSVERSIONINFO {
  DWORD dwOSVersionInfoSize, dwMajorVersion, dwMinorVersion, dwBuildNumber, dwPlatformId;
  char szCSDVersion[128];
};
// Red comes first here but blue comes first in RGBQUAD, so converting a DIB colour table to a
// palette must go channel by channel, not by memcpy.
struct PALETTEENTRY {
  BYTE peRed, peGreen, peBlue, peFlags;
};
// The struct already has room for one entry, so allocate sizeof(LOGPALETTE) plus palNumEntries - 1
// more: 256 entries take 8 + 255 * 4 = 1028 bytes.
struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];  // palNumEntries entries follow
};
struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  UINT_PTR lbHatch;
};
struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
// The members pack into 40 bytes without padding, matching the DIB layout. A positive biHeight
// means the bottom row comes first. Rows are padded to four bytes, so five pixels of 24 bits take
// 16 bytes, not 15.
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth, biHeight;
  WORD biPlanes, biBitCount;
  DWORD biCompression, biSizeImage;
  LONG biXPelsPerMeter, biYPelsPerMeter;
  // Zero in biClrUsed means a full table for depths up to 8 bits, so an 8-bit DIB then has 256
  // entries. Code that finds the pixels behind the table must allow for this.
  DWORD biClrUsed, biClrImportant;
};
// The table's size depends on the usage argument. For 256 colours, header and table take 40 + 256
// * 4 = 1064 bytes with RGBQUADs, but 40 + 256 * 2 = 552 with WORD indices.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];  // colour table follows (WORD indices with DIB_PAL_COLORS)
};
// bmWidthBytes is the distance in bytes from one row to the next, padding included. Step through
// rows with it rather than with bmWidth.
struct BITMAP {
  LONG bmType, bmWidth, bmHeight, bmWidthBytes;
  WORD bmPlanes, bmBitsPixel;
  void* bmBits;
};
// tmHeight is ascent plus descent and leaves out tmExternalLeading, so lines of text are spaced by
// tmHeight + tmExternalLeading.
struct TEXTMETRIC {
  LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading;
  LONG tmAveCharWidth, tmMaxCharWidth, tmWeight;
  BYTE tmPitchAndFamily;
};
// A positive lfHeight asks for a cell height and a negative one for a character height, without
// internal leading. Angles are in tenths of a degree, so 900 is a quarter turn.
struct LOGFONT {
  LONG lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
  BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision,
      lfQuality, lfPitchAndFamily;
  // The terminator takes one of the 32 bytes, which leaves 31 for the name.
  char lfFaceName[32];
};

// Red sits in the low byte, so RGB(1, 2, 3) is 0x030201. Channels are masked, not clamped: 256
// becomes 0. The top byte stays zero, which sets a plain colour apart from the palette forms
// below.
constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
// The three getters ignore the top byte, so they also work on a PALETTERGB value. On a
// PALETTEINDEX value they return pieces of the index, not a colour.
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
// The 1 in the top byte marks the low 16 bits as a palette position: PALETTEINDEX(5) is
// 0x01000005. Such a value has to be looked up before it can serve as a colour.
constexpr COLORREF PALETTEINDEX(int i) { return 0x01000000u | static_cast<COLORREF>(i & 0xFFFF); }
// Keeps the RGB bytes and puts 2 in the top byte, asking for the nearest entry of the palette:
// PALETTERGB(255, 0, 0) is 0x020000FF.
constexpr COLORREF PALETTERGB(int r, int g, int b) { return 0x02000000u | RGB(r, g, b); }
// The result is unsigned, so signed coordinates need a cast to SHORT: x = -5 is packed as 0xFFFB
// and reads back as 65531 until it is cast.
constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
// Takes bits 16 to 31 only. On a 64-bit build anything above bit 31 is dropped.
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// Masking keeps a negative low half from spilling into the high one. The step through DWORD stops
// sign extension on 64-bit builds: MAKELPARAM(10, -5) is 0xFFFB000A with the upper bits zero.
constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>(static_cast<DWORD>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
// Packs like MAKELPARAM. For WM_COMMAND the low half is the id and the high half the notification:
// MAKEWPARAM(100, LBN_DBLCLK) is 0x00020064.
constexpr WPARAM MAKEWPARAM(int lo, int hi) {
  return static_cast<WPARAM>(static_cast<DWORD>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
// Carries a number of up to 16 bits in a pointer, so code that accepts such names must test for a
// value up to 0xFFFF before reading it as a string. It can't be constexpr because of the
// reinterpret_cast.
inline const char* MAKEINTRESOURCE(int id) {
  return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(id & 0xFFFF));
}
// The top byte is 0xFF, which RGB, PALETTEINDEX and PALETTERGB never produce, so it can't be
// mistaken for a colour. White is 0x00FFFFFF.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// ---- window styles, messages and codes ---------------------------------------
constexpr DWORD WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000,
                WS_MINIMIZE = 0x20000000, WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000,
                WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000,
                WS_MAXIMIZE = 0x01000000, WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000,
                WS_DLGFRAME = 0x00400000, WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000,
                WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000, WS_GROUP = 0x00020000,
                WS_TABSTOP = 0x00010000, WS_MINIMIZEBOX = 0x00020000,
                WS_MAXIMIZEBOX = 0x00010000,
                WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                      WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// These go in the exstyle argument of CreateWindowEx. CreateWindow has no such argument, and in
// the ordinary style word the same bits would mean something else.
constexpr DWORD WS_EX_TOPMOST = 0x00000008, WS_EX_MDICHILD = 0x00000040;
// This is the lowest int. Compare for equality before doing arithmetic with it, since adding a
// negative offset would overflow.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);
constexpr UINT CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008,
               CS_GLOBALCLASS = 0x4000;

// Messages private to a window class start at WM_USER. Lower numbers belong to the system, so a
// private message there could clash with one of these.
constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003,
               WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007,
               WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A, WM_SETTEXT = 0x000C,
               WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E, WM_PAINT = 0x000F,
               WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014,
               WM_SHOWWINDOW = 0x0018, WM_SETCURSOR = 0x0020, WM_DRAWITEM = 0x002B,
               WM_SETFONT = 0x0030, WM_GETFONT = 0x0031, WM_CONTEXTMENU = 0x007B,
               WM_NCDESTROY = 0x0082, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
               WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112,
               WM_TIMER = 0x0113, WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115,
               WM_MENUSELECT = 0x011F, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201,
               WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204,
               WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDOWN = 0x0207,
               WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209, WM_MDICREATE = 0x0220,
               WM_MDIDESTROY = 0x0221, WM_MDIACTIVATE = 0x0222, WM_MDITILE = 0x0226,
               WM_MDICASCADE = 0x0227, WM_MDIGETACTIVE = 0x0229, WM_ENTERSIZEMOVE = 0x0231,
               WM_EXITSIZEMOVE = 0x0232, WM_QUERYNEWPALETTE = 0x030F,
               WM_PALETTECHANGED = 0x0311, WM_USER = 0x0400;
constexpr WPARAM MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004,
                 MK_CONTROL = 0x0008, MK_MBUTTON = 0x0010;
constexpr int VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10,
              VK_CONTROL = 0x11, VK_ESCAPE = 0x1B, VK_PRIOR = 0x21, VK_NEXT = 0x22,
              VK_END = 0x23, VK_HOME = 0x24, VK_UP = 0x26, VK_DOWN = 0x28;
// The low four bits of a WM_SYSCOMMAND wParam are used by the system, so mask with 0xFFF0 before
// comparing with this.
constexpr UINT SC_CLOSE = 0xF060;
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5, SW_SHOWDEFAULT = 10;
// PM_NOREMOVE leaves the message queued, so a loop that peeks this way must take it out by another
// call or it will find the same message again.
constexpr UINT PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001;
// The negative indices name a window's built-in values, while the DWL_ ones are offsets into a
// dialog's extra bytes and mean nothing for an ordinary window.
constexpr int GWL_WNDPROC = -4, GWL_HINSTANCE = -6, GWL_HWNDPARENT = -8, GWL_ID = -12, GWL_STYLE = -16,
              GWL_USERDATA = -21, DWL_MSGRESULT = 0, DWL_USER = 8;
// Three of these switch something off, so flags of 0 move, resize and reorder the window at once.
// To refresh only the frame, pass 0x0001 | 0x0002 | 0x0004 | 0x0020 = 0x0027.
constexpr UINT SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004,
               SWP_FRAMECHANGED = 0x0020, SWP_SHOWWINDOW = 0x0040;
// The value is null, so a null `after` in SetWindowPos means the top of the order, not "leave as
// is"; SWP_NOZORDER is what keeps the order.
inline HWND HWND_TOP() { return nullptr; }
// A marker for SetWindowPos, not a window. Going through intptr_t widens -1 to the full pointer
// size, so comparisons also hold on 64-bit builds.
inline HWND HWND_TOPMOST() { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)); }
inline HWND HWND_NOTOPMOST() { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2)); }
// To walk the children, start with GW_CHILD on the parent, then use GW_HWNDNEXT on each result
// until it is null.
constexpr UINT GW_CHILD = 5, GW_HWNDNEXT = 2;
// Flags for ScrollWindowEx, despite sharing a prefix with the ShowWindow commands. The compiler
// won't catch a mix-up: SW_SHOW is 5, the same as SW_SCROLLCHILDREN | SW_ERASE.
constexpr UINT SW_SCROLLCHILDREN = 0x0001, SW_INVALIDATE = 0x0002, SW_ERASE = 0x0004;
constexpr UINT RDW_INVALIDATE = 0x0001, RDW_ERASE = 0x0004, RDW_UPDATENOW = 0x0100;

// Controls.
constexpr DWORD BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2,
                BS_AUTOCHECKBOX = 0x3, BS_RADIOBUTTON = 0x4, BS_GROUPBOX = 0x7,
                BS_AUTORADIOBUTTON = 0x9, BS_OWNERDRAW = 0xB, BS_TYPEMASK = 0xF;
constexpr UINT BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BST_UNCHECKED = 0, BST_CHECKED = 1;
// BN_CLICKED is 0, and a menu choice also has 0 in the high word of WM_COMMAND's wParam. The
// lParam tells them apart: it holds the control's handle, or 0 for a menu.
constexpr UINT BN_CLICKED = 0, ODT_BUTTON = 4, ODA_DRAWENTIRE = 1;
constexpr DWORD ES_PASSWORD = 0x0020, ES_AUTOHSCROLL = 0x0080;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT SBM_ENABLE_ARROWS = 0x00E4;
constexpr UINT ESB_ENABLE_BOTH = 0, ESB_DISABLE_BOTH = 3;
constexpr DWORD LBS_NOTIFY = 0x0001, LBS_USETABSTOPS = 0x0080, LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr UINT LB_ADDSTRING = 0x0180, LB_RESETCONTENT = 0x0184, LB_SETCURSEL = 0x0186,
               LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189, LB_GETTEXTLEN = 0x018A,
               LB_GETCOUNT = 0x018B, LB_GETCARETINDEX = 0x019F,
               LB_SETHORIZONTALEXTENT = 0x0194, LB_FINDSTRINGEXACT = 0x01A2;
// Index 0 is a valid item, so compare list box results with LB_ERR rather than testing them for
// zero.
constexpr LRESULT LB_ERR = -1, LB_ERRSPACE = -2;
constexpr UINT LBN_SELCHANGE = 1, LBN_DBLCLK = 2;
// With SB_CTL the window passed is the scroll bar control itself. The other two select a bar on
// the edge of the window passed.
constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2;
// These arrive in the low word of wParam. The two thumb codes carry the position in the high word,
// which has only 16 bits, so larger positions don't fit.
constexpr int SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3,
              SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7;
// Every answer is nonzero, IDNO included, so a bare truth test on MessageBox can't tell Yes from
// No.
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6,
              IDNO = 7;
// The button sets are numbers in the low four bits, not flags: MB_YESNOCANCEL is 3. The icons are
// numbers in the next four, where 0x30 is not hand plus question. Mask the field, then compare.
constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
               MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
               MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40, MB_SETFOREGROUND = 0x10000,
               MB_TASKMODAL = 0x2000;

// Menus.
constexpr UINT MF_BYCOMMAND = 0x0000, MF_BYPOSITION = 0x0400, MF_STRING = 0x0000,
               MF_ENABLED = 0x0000, MF_GRAYED = 0x0001, MF_DISABLED = 0x0002,
               MF_UNCHECKED = 0x0000, MF_CHECKED = 0x0008, MF_POPUP = 0x0010,
               MF_SEPARATOR = 0x0800;
// With TPM_RETURNCMD the BOOL result of TrackPopupMenu is the chosen item's id, or 0 when nothing
// was chosen, so an item with id 0 could not be told from a cancel.
constexpr UINT TPM_LEFTALIGN = 0x0000, TPM_RETURNCMD = 0x0100;
constexpr BYTE FVIRTKEY = 0x01, FSHIFT = 0x04, FCONTROL = 0x08;

// System metrics and colours.
constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3,
              SM_CYCAPTION = 4, SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7,
              SM_CYDLGFRAME = 8, SM_CXICON = 11, SM_CYICON = 12, SM_CXCURSOR = 13,
              SM_CYCURSOR = 14, SM_CYMENU = 15, SM_CXFRAME = 32, SM_CYFRAME = 33;
constexpr int COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_WINDOW = 5,
              COLOR_WINDOWFRAME = 6, COLOR_WINDOWTEXT = 8, COLOR_BTNFACE = 15,
              COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18,
              COLOR_BTNHIGHLIGHT = 20;

// Cursors and icons of the system.
const char* const IDC_ARROW = MAKEINTRESOURCE(32512);
const char* const IDC_IBEAM = MAKEINTRESOURCE(32513);
const char* const IDC_WAIT = MAKEINTRESOURCE(32514);
const char* const IDC_CROSS = MAKEINTRESOURCE(32515);
// Has the same number as IDC_ARROW. Only the loading function, LoadIcon or LoadCursor, tells which
// is meant.
const char* const IDI_APPLICATION = MAKEINTRESOURCE(32512);

// Error codes (GetLastError).
constexpr DWORD ERROR_SUCCESS = 0, ERROR_FILE_NOT_FOUND = 2, ERROR_NOT_ENOUGH_MEMORY = 8,
                ERROR_INVALID_PARAMETER = 87, ERROR_INVALID_WINDOW_HANDLE = 1400,
                ERROR_INVALID_MENU_HANDLE = 1401, ERROR_INVALID_CURSOR_HANDLE = 1402,
                ERROR_CANNOT_FIND_WND_CLASS = 1407, ERROR_CLASS_ALREADY_EXISTS = 1410,
                ERROR_RESOURCE_NAME_NOT_FOUND = 1814, ERROR_MR_MID_NOT_FOUND = 317,
                ERROR_INVALID_HANDLE = 6, ERROR_WRITE_FAULT = 29;
constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x0100, FORMAT_MESSAGE_FROM_SYSTEM = 0x1000,
                FORMAT_MESSAGE_IGNORE_INSERTS = 0x0200, FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x00FF;
constexpr DWORD LANG_USER_DEFAULT = 0x0400;
constexpr DWORD VER_PLATFORM_WIN32s = 0, VER_PLATFORM_WIN32_WINDOWS = 1,
                VER_PLATFORM_WIN32_NT = 2;
// Without LMEM_ZEROINIT the memory starts with undefined contents. With GMEM_MOVEABLE the result
// is a handle, and GlobalLock gives the address.
constexpr UINT LMEM_FIXED = 0x0000, LMEM_ZEROINIT = 0x0040, GMEM_MOVEABLE = 0x0002;

// ---- GDI constants ----------------------------------------------------------
constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6,
                SRCINVERT = 0x00660046, NOTSRCCOPY = 0x00330008, PATCOPY = 0x00F00021,
                PATINVERT = 0x005A0049, DSTINVERT = 0x00550009, BLACKNESS = 0x00000042,
                WHITENESS = 0x00FF0062;
// SetROP2 modes are numbered separately from the blit codes above and can't be exchanged with
// them. Drawing twice with R2_XORPEN, R2_NOTXORPEN or R2_NOT restores the pixels, which suits
// rubber-band lines.
constexpr int R2_BLACK = 1, R2_NOT = 6, R2_XORPEN = 7, R2_MASKPEN = 9, R2_NOTXORPEN = 10,
              R2_NOP = 11, R2_COPYPEN = 13, R2_MERGEPEN = 15, R2_WHITE = 16;
// Window and viewport extents scale the drawing under MM_ANISOTROPIC but have no effect under
// MM_TEXT, so set the mode before the extents.
constexpr int MM_TEXT = 1, MM_ANISOTROPIC = 8;
// A geometric pen packs several fields in one word: geometric, dashed, flat caps and mitred joins
// make 0x10000 | 0x1 | 0x200 | 0x2000 = 0x12201. The round cap and join are 0, so mask a field and
// compare instead of testing a bit.
constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_NULL = 5, PS_INSIDEFRAME = 6,
              PS_STYLE_MASK = 0xF, PS_ENDCAP_ROUND = 0x000, PS_ENDCAP_SQUARE = 0x100,
              PS_ENDCAP_FLAT = 0x200, PS_ENDCAP_MASK = 0xF00, PS_JOIN_ROUND = 0x0000,
              PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000, PS_JOIN_MASK = 0xF000,
              PS_COSMETIC = 0x00000, PS_GEOMETRIC = 0x10000;
// Brush styles for LOGBRUSH, though button styles share the prefix: BS_SOLID and BS_PUSHBUTTON are
// both 0.
constexpr UINT BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_HATCHED = 2, BS_PATTERN = 3;
constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3,
              BLACK_BRUSH = 4, NULL_BRUSH = 5, HOLLOW_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7,
              NULL_PEN = 8, SYSTEM_FONT = 13, DEFAULT_PALETTE = 15, SYSTEM_FIXED_FONT = 16;
constexpr int TRANSPARENT = 1, OPAQUE = 2;
// The modes differ where an outline crosses itself: the centre of a five-pointed star stays empty
// with ALTERNATE and is filled with WINDING.
constexpr int ALTERNATE = 1, WINDING = 2;
constexpr UINT DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1;
constexpr DWORD BI_RGB = 0, CBM_INIT = 4;
// AnimatePalette changes only entries flagged PC_RESERVED. With PC_EXPLICIT the entry's low word
// is a hardware palette index, so its red and green bytes are not colours.
constexpr BYTE PC_RESERVED = 0x01, PC_EXPLICIT = 0x02, PC_NOCOLLAPSE = 0x04;
// Check RASTERCAPS for RC_PALETTE before relying on SIZEPALETTE or NUMRESERVED, which have meaning
// only on palette devices. HORZSIZE and VERTSIZE are in millimetres, HORZRES and VERTRES in
// pixels.
constexpr int BITSPIXEL = 12, PLANES = 14, NUMCOLORS = 24, RASTERCAPS = 38, SIZEPALETTE = 104,
              NUMRESERVED = 106, HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10,
              LOGPIXELSX = 88, LOGPIXELSY = 90;
constexpr int RC_PALETTE = 0x0100;
// An empty region is NULLREGION, which is 1, so a zero result means failure and not "nothing to
// draw".
constexpr int ERROR_REGION = 0, NULLREGION = 1, SIMPLEREGION = 2;
constexpr int RGN_AND = 1, RGN_COPY = 5;
constexpr UINT GDI_ERROR = 0xFFFFFFFFu;
constexpr LONG FW_NORMAL = 400, FW_BOLD = 700;
constexpr BYTE FIXED_PITCH = 1, VARIABLE_PITCH = 2;

// ---- KERNEL32 ---------------------------------------------------------------
DWORD GetLastError();
// Clear the code before a call whose zero result is ambiguous. SetWindowLong, for one, returns the
// old value, which may itself be 0.
void SetLastError(DWORD code);
// With FORMAT_MESSAGE_ALLOCATE_BUFFER, buffer is really the address of a char* cast to char*. The
// text is then allocated for the caller, who releases it with LocalFree.
DWORD FormatMessage(DWORD flags, const void* source, DWORD code, DWORD language, char* buffer,
                    DWORD size, void* arguments);
HLOCAL LocalAlloc(UINT flags, std::size_t bytes);
HLOCAL LocalFree(HLOCAL memory);
HANDLE GlobalAlloc(UINT flags, std::size_t bytes);
void* GlobalLock(HANDLE memory);
BOOL GlobalUnlock(HANDLE memory);
HANDLE GlobalFree(HANDLE memory);
HMODULE GetModuleHandle(const char* name);
HMODULE LoadLibrary(const char* name);
BOOL GetVersionEx(OSVERSIONINFO* info);
// The count wraps after about 49.7 days. Subtract as DWORD to get elapsed time: from 0xFFFFFFF0 to
// 0x00000010 is 0x20, or 32 ms, despite the wrap.
DWORD GetTickCount();
void Sleep(DWORD ms);
// Multiplies in 64 bits, so the product can't overflow, then rounds to nearest: MulDiv(10, 96, 72)
// is 13. A zero denominator gives -1.
int MulDiv(int number, int numerator, int denominator);
BOOL MessageBeep(UINT type);

// ---- USER32: classes and windows ----------------------------------------------
ATOM RegisterClass(const WNDCLASS* wc);
BOOL GetClassInfo(HINSTANCE instance, const char* name, WNDCLASS* wc);
BOOL UnregisterClass(const char* name, HINSTANCE instance);
// For a WS_CHILD window the menu argument carries the control's id cast to HMENU, the number
// GetDlgItem later looks for.
HWND CreateWindowEx(DWORD exstyle, const char* cls, const char* title, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    void* param);
HWND CreateWindow(const char* cls, const char* title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND w);
BOOL IsWindow(HWND w);
BOOL IsWindowVisible(HWND w);
BOOL IsWindowEnabled(HWND w);
BOOL ShowWindow(HWND w, int cmd);
BOOL EnableWindow(HWND w, BOOL enable);
BOOL UpdateWindow(HWND w);
BOOL InvalidateRect(HWND w, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND w, const RECT* rect);
BOOL RedrawWindow(HWND w, const RECT* rect, HRGN region, UINT flags);
BOOL MoveWindow(HWND w, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND w, HWND after, int x, int y, int cx, int cy, UINT flags);
BOOL GetWindowRect(HWND w, RECT* rect);
BOOL GetClientRect(HWND w, RECT* rect);
// Turns a wanted client rectangle into the outer one. Starting from 0, left and top can become
// negative, so take the size as right - left and bottom - top.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
BOOL ScreenToClient(HWND w, POINT* p);
BOOL ClientToScreen(HWND w, POINT* p);
HWND GetParent(HWND w);
HWND SetParent(HWND w, HWND parent);
HWND GetWindow(HWND w, UINT cmd);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND w);
HWND FindWindow(const char* cls, const char* title);
BOOL IsChild(HWND parent, HWND w);
int GetClassName(HWND w, char* buffer, int size);
BOOL SetWindowText(HWND w, const char* text);
int GetWindowText(HWND w, char* buffer, int size);
// Leaves out the terminator, while the size given to GetWindowText includes it, so allocate one
// more than this returns.
int GetWindowTextLength(HWND w);
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size);
// The value is pointer-sized, so an object's address fits in GWL_USERDATA on 64-bit builds. When
// replacing GWL_WNDPROC, keep the result and pass unhandled messages to it through CallWindowProc.
LONG_PTR SetWindowLong(HWND w, int index, LONG_PTR value);
LONG_PTR GetWindowLong(HWND w, int index);
LRESULT CallWindowProc(WNDPROC proc, HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT DefWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
HWND SetFocus(HWND w);
HWND GetFocus();
HWND SetActiveWindow(HWND w);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND w);
HWND GetForegroundWindow();
HWND SetCapture(HWND w);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL BringWindowToTop(HWND w);
int GetSystemMetrics(int index);
DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* r, POINT p);
BOOL SetRect(RECT* r, int left, int top, int right, int bottom);
BOOL OffsetRect(RECT* r, int dx, int dy);
int ScrollWindowEx(HWND w, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                   RECT* updated, UINT flags);
int SetScrollRange(HWND w, int bar, int min, int max, BOOL redraw);
int SetScrollPos(HWND w, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND w, int bar);
BOOL GetScrollRange(HWND w, int bar, int* min, int* max);

// MDI frame and children.
LRESULT DefFrameProc(HWND frame, HWND client, UINT msg, WPARAM wp, LPARAM lp);
LRESULT DefMDIChildProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
BOOL TranslateMDISysAccel(HWND client, MSG* msg);

// ---- messages and timers ---------------------------------------------------------
BOOL PostMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp);
// Returns only after the window procedure has handled the message, so lp may point to a local
// variable. PostMessage merely queues, so such a pointer would be stale on arrival.
LRESULT SendMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wp, LPARAM lp);
// Returns 0 for WM_QUIT but -1 on an error, so a loop should test for a result above 0, not just
// for nonzero.
BOOL GetMessage(MSG* msg, HWND w, UINT first, UINT last);
BOOL PeekMessage(MSG* msg, HWND w, UINT first, UINT last, UINT remove);
// Call it before DispatchMessage: it queues the WM_CHAR that belongs to a WM_KEYDOWN, and leaves
// the message itself unchanged.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int code);
BOOL WaitMessage();
UINT_PTR SetTimer(HWND w, UINT_PTR id, UINT ms, TIMERPROC proc);
BOOL KillTimer(HWND w, UINT_PTR id);
SHORT GetKeyState(int key);
HACCEL LoadAccelerators(HINSTANCE instance, const char* name);
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
int TranslateAccelerator(HWND w, HACCEL table, MSG* msg);
// A TRUE result means the message has already been processed, so the loop must not translate or
// dispatch it again.
BOOL IsDialogMessage(HWND dialog, MSG* msg);

// ---- menus, cursors, icons ---------------------------------------------------------
HMENU CreateMenu();
HMENU CreatePopupMenu();
HMENU LoadMenu(HINSTANCE instance, const char* name);
BOOL DestroyMenu(HMENU menu);
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const char* text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
// Detaches a submenu without destroying it, so the caller still owns it. DeleteMenu destroys the
// submenu too.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags);
HMENU GetMenu(HWND w);
BOOL SetMenu(HWND w, HMENU menu);
HMENU GetSystemMenu(HWND w, BOOL revert);
BOOL DrawMenuBar(HWND w);
BOOL GetMenuItemRect(HWND w, HMENU menu, UINT position, RECT* rect);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND w,
                    const RECT* rect);
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL GetCursorPos(POINT* p);
BOOL SetCursorPos(int x, int y);
HICON LoadIcon(HINSTANCE instance, const char* name);
HICON ExtractIcon(HINSTANCE instance, const char* file, UINT index);
BOOL DestroyIcon(HICON icon);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

// ---- controls and dialogs ------------------------------------------------------------
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first, int last, int id);
INT_PTR DialogBox(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc);
INT_PTR DialogBoxParam(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc,
                       LPARAM param);
HWND CreateDialog(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc);
HWND CreateDialogParam(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc,
                       LPARAM param);
// Ends a DialogBox loop and supplies its return value. DestroyWindow is for the modeless dialogs
// made by CreateDialog.
BOOL EndDialog(HWND dialog, INT_PTR result);
LONG GetDialogBaseUnits();
// Horizontal dialog units are quarters of the base width, vertical ones eighths of the base
// height: with a base of 8 by 16, 40 by 14 units become 80 by 28 pixels.
BOOL MapDialogRect(HWND dialog, RECT* rect);
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// ---- SHELL32 -----------------------------------------------------------------------
BOOL WinHelp(HWND w, const char* file, UINT command, UINT_PTR data);

// ---- GDI32 ---------------------------------------------------------------------------
HDC GetDC(HWND w);
HDC GetWindowDC(HWND w);
// Pairs with GetDC and GetWindowDC. A context from CreateCompatibleDC goes to DeleteDC, and one
// from BeginPaint to EndPaint.
int ReleaseDC(HWND w, HDC dc);
HDC BeginPaint(HWND w, PAINTSTRUCT* ps);
BOOL EndPaint(HWND w, const PAINTSTRUCT* ps);
// A new memory context holds a one-by-one monochrome bitmap, so select a bitmap of the needed size
// before drawing.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);
// Returns the object it replaces. Keep that and select it back before deleting your own, since an
// object must not be deleted while selected.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
int GetObject(HGDIOBJ object, int size, void* out);
HPEN CreatePen(int style, int width, COLORREF colour);
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD count,
                  const DWORD* styles);
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits, const void* data);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage);
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT start,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop);
BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop);
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int SetPolyFillMode(HDC dc, int mode);
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old);
BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
// The end point itself is not drawn, so joined segments don't paint the shared pixel twice, which
// matters with the XOR modes.
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL DrawFocusRect(HDC dc, const RECT* rect);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
// Metafile device contexts: every call below made on one is recorded as a
// Windows metafile or enhanced metafile record; closing writes the file
// (or keeps it in memory when no file name was given).
HDC CreateMetaFile(const char* file);
// Ends the recording and the context with it. The metafile returned is a separate object, released
// with DeleteMetaFile.
HMETAFILE CloseMetaFile(HDC dc);
BOOL DeleteMetaFile(HMETAFILE metafile);
HDC CreateEnhMetaFile(HDC reference, const char* file, const RECT* frame, const char* description);
HENHMETAFILE CloseEnhMetaFile(HDC dc);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
int SetMapMode(HDC dc, int mode);
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old);
int SelectClipRgn(HDC dc, HRGN region);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int GetClipBox(HDC dc, RECT* rect);
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL background);
// Selecting a palette maps no colours yet. Call this after SelectPalette and before drawing with
// palette colours.
UINT RealizePalette(HDC dc);
BOOL AnimatePalette(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* out);
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour);
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* out);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                 DWORD italic, DWORD underline, DWORD strikeout, DWORD charset,
                 DWORD out_precision, DWORD clip_precision, DWORD quality, DWORD pitch,
                 const char* face);
HFONT CreateFontIndirect(const LOGFONT* font);
BOOL TextOut(HDC dc, int x, int y, const char* text, int count);
BOOL GetTextExtentPoint32(HDC dc, const char* text, int count, SIZE* size);
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm);
int GetTextFace(HDC dc, int size, char* face);
