// Pictures on forms: picture buttons (owner-drawn buttons whose face is a
// bitmap from a file) and icon controls (a picture drawn on the form window
// over the rectangle of its control, the control sized to the picture).
#pragma once
#include <cstdint>
#include <string>

#include "display/bridge/driver_lists.h"
#include "win32/win32.h"

namespace display {

constexpr int kPictureButtonList = 9;
constexpr std::int16_t kPictureButtonTag = 97;
constexpr int kIconControlList = 4;
constexpr std::int16_t kIconControlTag = 92;

struct PictureButtonRecord {
  std::int16_t id = 0;
  std::int32_t form = 0;
  HBITMAP bitmap = nullptr;
  HWND form_window = nullptr;
  HWND window = nullptr;
  RECT face{}, picture{};
  std::int32_t pressed = 0;
  std::int16_t tag = kPictureButtonTag;
};

// Format 0: a .bmp file; any other: the text bitmap formats.
DriverStatus picture_button_load(int form, std::int16_t id, const char* file, int format);
DriverStatus picture_button_load_bmp(int form, std::int16_t id, const char* file);
DriverStatus picture_button_load_xbm(int form, std::int16_t id, const char* file);
DriverStatus picture_button_draw(HWND button, HDC dc, int enabled, int focused, int toggle);
DriverStatus picture_button_draw_focus(HWND button, HDC dc);
DriverStatus picture_button_destroy(int form, std::int16_t id);
DriverStatus picture_buttons_destroy(int form);
DriverStatus find_picture_button(HWND button, PictureButtonRecord** record);

struct IconControlRecord {
  std::int32_t kind = 0;  // 0 program file's icon, 1 .bmp file, 2 text bitmap
  std::int16_t id = 0;
  std::int32_t form = 0;
  HICON icon = nullptr;
  HBITMAP bitmap = nullptr;
  HWND form_window = nullptr;
  std::string name;
  RECT rect{};
  std::int16_t tag = kIconControlTag;
};

DriverStatus icon_control_create(int form, std::int16_t id, int kind, const char* name,
                                 const RECT& rect, HWND form_window);
DriverStatus icon_control_create_icon(int form, std::int16_t id, const char* name, const RECT& rect);
DriverStatus icon_control_create_bmp(int form, std::int16_t id, const char* name, const RECT& rect);
DriverStatus icon_control_create_xbm(int form, std::int16_t id, const char* name, const RECT& rect);
DriverStatus icon_control_set_image(int form, std::int16_t id, const char* name);
void icon_controls_paint(HWND form_window);
// Follows a move or resize of the control window.
void icon_control_relayout(HWND control);
DriverStatus is_icon_control(int form, std::int16_t id, int* flag);
int form_has_icon_control(int form, int id);
int control_has_icon(HWND control);
DriverStatus icon_control_destroy(int form, std::int16_t id);
DriverStatus icon_controls_destroy(int form);
DriverStatus find_icon_control(int form, std::int16_t id, IconControlRecord** record);

}  // namespace display
