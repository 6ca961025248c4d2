// The form-level entries of the widget toolkit: creating a form with a
// title, a placement and a size, showing it fitted and placed relative to
// the screen, another form or a canvas window, forms that are a menu bar
// only, the timed message form, focus, menu item state, enabling and the
// geometry queries. Every argument by reference; texts are terminated.
#pragma once
#include <cstdint>
#include <string>

#include "display/bridge/driver_lists.h"
#include "display/canvas/input_loop.h"
#include "win32/win32.h"

namespace display {

constexpr int kMessageForm = 2500;
constexpr std::int16_t kMessageLabel = 2501;
constexpr int kMeasureForm = 56;
constexpr int kTitleCapacity = 1024;

// Entries.
void CREATEFORM(const int& ignored1, const int& ignored2, const int& form, const char* title,
                const int& title_length, window_placement& placement, window_size& size,
                const int& menu_flag, int& status);
void SHOWFORM();
void DESTROYFORM(const int& form);
void CLOSEFORM(const int& form);
void CLOSEBUTTONFORM(const int& form);
void WAITFORM(int& item, int& form, int& code);
void DISABLEFORMS();
void ENABLEFORMS(const int& count, const int* forms);
void GETFORMRECT(const int& form, int& x, int& y, int& width, int& height);
void GETFORMSIZE(const int& form, int& x, int& y, int& height, int& width, int& status);
void FORMNOP(const int& ignored);
void CREATEMENUFORM(const int& mode, const int& form, const char* title, const int& title_length,
                    window_placement& placement, window_size& size, int& status);
void CREATEPULLDOWNFORM(const int& mode, const int& form, const char* title,
                        const int& title_length, window_placement& placement, window_size& size,
                        int& status);
void SETWIDGETFOCUS(const int& widget, const int& form, const int& mode);
void GETWIDGETCORNER(const int& widget, const int& form, int& x, int& bottom);
void GETFOCUSWIDGET(const int& form, int& widget);
void ADDMENUITEMS(const char* text, const int& ignored, const int& text_length, const int& count,
                  const int& first);
void ADDPOPUPMENU(const char* text, const int& id, const int& text_length);
void CHECKFORMMENU(const int& form, const int& item, const int& flag);
void ENABLEFORMMENU(const int& form, const int& position, const int& flag);
void SHOWMESSAGE(const char* text, const int& seconds, const int& mode);

// Placement of a form, in its dialog units. The size record is rewritten
// (kind 0 and the form's size) when it does not give both sides.
RECT place_form(int form, const window_placement& placement, window_size& size);
// Successive corners of cascaded forms: 50, 75, ..., 500, then 50 again.
std::int16_t next_form_cascade();
// The corner of a w x h form for a placement code from the anchor point
// (ax, ay) and the reference size W x H; 0 for an unknown code.
DriverStatus place_by_anchor(int w, int h, int code, int ax, int ay, int W, int H, int x, int y,
                             std::int16_t* cx, std::int16_t* cy);
void save_form_placement(int form, const window_placement& placement, const window_size& size);

// The rectangle in dialog units of a text cell of `length` characters and
// `lines` lines at (column, row) of the form's grid.
DriverStatus text_cell_rect(int form, int column, int row, int length, int lines, RECT* units);
// Moves the window to the pixel rectangle, held inside the screen.
void keep_rect_on_screen(HWND window, RECT rect);
// Takes, translates and dispatches every queued message.
void dispatch_pending_messages();

// The title of the next choice box or button form, cut to kTitleCapacity
// characters; taking it empties it.
void set_title_buffer(const char* text);
std::string take_title_buffer();

}  // namespace display
