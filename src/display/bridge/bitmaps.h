// GDI operations on bitmaps: reading a .bmp file, copies between bitmaps
// and device contexts, a 3D button face, the embossed (disabled) look of a
// bitmap and a focus frame.
#pragma once
#include "display/bridge/driver_lists.h"
#include "win32/win32.h"

namespace display {

// A bitmap from a .bmp file; status 0 when the file cannot be opened or
// does not hold a bitmap whose sizes agree with the file.
DriverStatus load_bmp_file(HDC dc, const char* file, HBITMAP* bitmap, int* width, int* height);
DriverStatus blit_bitmap(HDC dc, HBITMAP bitmap, const RECT& rect);
DriverStatus blit_bitmap_from(HDC dc, HBITMAP bitmap, const RECT& rect, POINT source);
DriverStatus draw_disabled_bitmap(HDC dc, HBITMAP bitmap, const RECT& rect);
DriverStatus draw_button_face(HDC dc, const RECT& rect, int pressed);
DriverStatus fill_rect_color(HDC dc, const RECT& rect, COLORREF colour);
HBITMAP stretch_bitmap(HDC dc, int width, int height, const RECT& rect, HBITMAP bitmap);
DriverStatus draw_focus_frame(HDC dc, const RECT& rect);
DriverStatus save_screen_area(HDC dc, HBITMAP bitmap, const RECT& rect);
DriverStatus get_bitmap_size(HBITMAP bitmap, int* height, int* width);
HBITMAP create_mono_bitmap(int width, int height, const void* bits);
HBITMAP create_compatible_bitmap(int width, int height, HDC dc);
DriverStatus copy_bitmap_area(HDC dc, HBITMAP source, HBITMAP target, const RECT& rect);
DriverStatus copy_bitmap_into(HDC dc, HBITMAP source, HBITMAP target, const RECT& rect);

}  // namespace display
