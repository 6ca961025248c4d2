// Test hooks of the in-memory window system: scripted input and answers,
// injected failures, the display depth, and PNG snapshots of surfaces.
#pragma once
#include <string>

#include "win32/win32.h"

// Display depth of the device: 24 (the default), 16, 8 (a palette device of
// 256 entries), 4 or 2. Set it before any window or DC is made.
void win32_set_depth(int bits);
int win32_depth();

// Answers of the next message boxes (IDYES, IDNO, IDOK ...), taken in order;
// without one a box answers Yes or OK. Every box is logged to stderr.
void win32_answer_box(int answer);
// Answers of the next TrackPopupMenu calls (a command id, 0 for none).
void win32_answer_popup(unsigned command);

// Scripted input, taken by a blocking GetMessage when the queue is empty.
// Points are in the target window's client pixels; input for no window
// goes to the window that has the focus when it is taken.
// Buttons: 0 left, 1 right, 2 middle; modifiers MK_SHIFT, MK_CONTROL held.
void win32_input_click(HWND w, int x, int y, int button, unsigned modifiers = 0);
// One mouse message (WM_MOUSEMOVE, WM_LBUTTONDOWN ...) with the key flags
// of its wParam (MK_LBUTTON, MK_SHIFT ...), as when a button is held.
void win32_input_mouse(HWND w, UINT message, int x, int y, unsigned keys);
void win32_input_double_click(HWND w, int x, int y, int button);
void win32_input_move(HWND w, int x, int y);
void win32_input_key(HWND w, int virtual_key, unsigned modifiers);  // MK_SHIFT, MK_CONTROL
void win32_input_command(HWND w, unsigned command);   // WM_COMMAND from a control or accelerator
void win32_input_menu(HWND w, unsigned command);      // WM_COMMAND of a menu choice
void win32_input_wait(unsigned milliseconds);          // advances the virtual clock
int win32_pending_input();

// The next call of the named function fails, setting the error code.
void win32_fail_next(const std::string& function, DWORD code);

// Finding windows for scripts: by class and/or title (empty matches any),
// and by child id below a parent.
HWND win32_find_window(const std::string& cls, const std::string& title);
HWND win32_find_child(HWND parent, int id);

// PNG snapshots, written whole or not at all; false with a message on
// stderr when the file cannot be written.
bool win32_save_client(HWND w, const std::string& path);
bool win32_save_frame(HWND w, const std::string& path);  // frame with its children
bool win32_save_bitmap(HBITMAP b, const std::string& path);
// The colour shown by a window pixel (after the device palette).
COLORREF win32_client_pixel(HWND w, int x, int y);

// The version GetVersionEx reports (NT 4.0 by default).
void win32_set_version(DWORD platform, DWORD major, DWORD minor);

// Forget every window, object and script answer (between tests).
void win32_reset();
