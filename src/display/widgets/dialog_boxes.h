// Three ready-made dialogs of the widget toolkit: the progress box (a list
// of lines with Continue, Pause and Quit), the choice box (a list of
// strings with OK and Cancel) and the button form (a title line and one
// push button per stored text). All answer through the form event.
#pragma once
#include <cstdint>
#include <string>

#include "display/bridge/driver_lists.h"
#include "display/widgets/form_ops.h"
#include "win32/win32.h"

namespace display {

constexpr int kChoiceStringList = 8;
constexpr int kButtonTextList = 16;
constexpr std::int16_t kChoiceStringMark = 96;
constexpr std::int16_t kButtonTextMark = 104;
// The line that stops a new progress box until the user continues.
constexpr int kProgressPageLines = 36;

struct StoredString {
  std::string text;
  std::int16_t mark = 0;
};

// Entries.
void OPENPROGRESS();
void ADDPROGRESSLINE(const int& length, const char* text, int& status);
void PAUSEPROGRESS();
void ADDCHOICE(const char* text, const int& flag, const int& length);
void OPENCHOICE(const int& x, const int& y, const int& owner, int& status);
void WAITCODE(int& code, int& form);
void CLOSECHOICE();
void ADDFORMBUTTON(const char* text, const int& flag, const int& length);
void OPENBUTTONFORM(const int& orientation, const int& form, const char* title, const int& length,
                    const int& mode, window_placement& placement, window_size& size, int& status);

// Operations.
DriverStatus open_progress_box();
// 1, or -2 without a progress box or after Quit.
DriverStatus add_progress_line(const char* text);
DriverStatus pause_progress();
DriverStatus open_choice_box(int owner, const char* title, POINT point);
void cancel_choice_box();
DriverStatus build_button_form(int form, int orientation, const char* title);
HWND progress_box_window();
HWND choice_box_window();

INT_PTR ProgressDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
INT_PTR OkCancelDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

}  // namespace display
