// The widget entries for routine-style callers: `f77_` + the entry's name,
// every argument by reference, each text followed by its declared length.
// They turn texts into terminated strings and pass everything on. Also the
// calls from the toolkit into routine-style operations of the symbol
// windows and the host library.
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"
#include "display/widgets/form_ops.h"

namespace display {

// Each text is copied into a buffer of this many characters.
constexpr int kBindingBuffer = 2048;
// At most this many characters of a returned text reach the caller.
constexpr int kReturnedText = 1024;

// `title_size` is the declared size of the caller's text and `title_length` the part in use; the
// smaller one decides how much is copied. `placement` and `size` are plain references, so the
// entry is able to change the caller's variables.
void f77_CREATEFORM(const int& ignored1, const int& ignored2, const int& form, const char* title,
                    int title_size, const int& title_length, window_placement& placement,
                    window_size& size, int& status, const int& menu_flag);
void f77_DESTROYFORM(const int& form);
void f77_GETFORMSIZE(const int& form, int& x, int& y, int& height, int& width, int& status);
void f77_FORMNOP(const int& ignored);
void f77_SHOWFORM();
void f77_WAITFORM(int& item, int& form, int& code);
void f77_DISABLEFORMS();
void f77_ENABLEFORMS(const int& count, const int* forms);
void f77_GETFORMRECT(const int& form, int& x, int& y, int& width, int& height);
// `type` gives a, b and c their meaning: for 6 they are low, high and step, for 7 a is the number
// of buttons, for 10 a is the number of items and b the rows. `status` is written, as 10, only for
// an unknown type, so set it before the call.
void f77_CREATEWIDGET(const int& form, const char* text, int text_size, const int& text_length,
                      const char* text2, int text2_size, const int& length2, const int& limit,
                      const int& width, const float& a, const float& b, const float& c,
                      const int& column, const int& row, const int& type, const int& option,
                      const int& id, int& status);
// `number` has two uses: it is the count of characters taken from the text, and it is also the
// value for a check box (nonzero checks it) or a radio group (1 is the first button).
void f77_SETWIDGETVALUE(const char* text, int text_size, const int& number, const int& id,
                        const int& form, int& status);
// `length` goes both ways. On entry it is the count of characters taken from `text`; on return it
// is the length of the value, or 1 or 0 for a check box, or the number of the checked radio
// button.
void f77_GETWIDGETVALUE(char* text, int text_size, int& length, const int& id, const int& form,
                        int& status);
// `count` is the number of items, taken from the host's word list; the text itself is not used for
// them.
void f77_FILLLISTWIDGET(const int& form, const int& id, const char* text, int text_size,
                        const int& text_length, const int& count, int& status);
// A type other than 20 or 30 gives status 10; otherwise `status` is left as it was.
void f77_SETSYMBOLLIST(const int& form, const char* list, int list_size, const int& text_length,
                       const int& kind, const int& value, const int& type, const int& id,
                       int& status);
// `status` is 0 on success, -1 when the widget is no list box, -2 when no selection can be read
// and -3 when there is no such widget.
void f77_GETLISTINDEX(int& index, const int& id, const int& form, int& status);
// `index` counts from 1 and is lowered in the caller's variable: a 3 selects the third item and
// comes back as 2. Pass a copy if the value is needed again.
void f77_SETLISTINDEX(int& index, const int& id, const int& form, int& status);
void f77_SETWIDGETFOCUS(const int& widget, const int& form, const int& mode);
void f77_ADDMENUITEMS(const char* text, int text_size, const int& ignored, const int& text_length,
                      const int& count, const int& first);
void f77_ADDPOPUPMENU(const char* text, int text_size, const int& id, const int& text_length);
void f77_CREATEMENUFORM(const int& mode, const int& form, const char* title, int title_size,
                        const int& title_length, window_placement& placement, window_size& size,
                        int& status);
void f77_CREATEPULLDOWNFORM(const int& mode, const int& form, const char* title, int title_size,
                            const int& title_length, window_placement& placement, window_size& size,
                            int& status);
void f77_CLOSEFORM(const int& form);
void f77_OPENPROGRESS(const int& ignored);
void f77_ADDPROGRESSLINE(const int& length, const char* text, int text_size, int& status);
void f77_PAUSEPROGRESS();
void f77_ADDCHOICE(const char* text, int text_size, const int& flag, const int& length);
void f77_OPENCHOICE(const int& x, const int& y, const int& owner, int& status);
void f77_WAITCODE(int& code, int& form);
void f77_CLOSECHOICE(const int& ignored);
void f77_GETWIDGETCORNER(const int& widget, const int& form, int& x, int& bottom);
void f77_GETFOCUSWIDGET(const int& form, int& widget);
void f77_ADDFORMBUTTON(const char* text, int text_size, const int& flag, const int& length);
void f77_OPENBUTTONFORM(const int& orientation, const int& form, const char* title,
                        int title_size, const int& title_length, const int& mode,
                        window_placement& placement, window_size& size, int& status);
void f77_CLOSEBUTTONFORM(const int& form);
void f77_SHOWMESSAGE(const char* text, int text_size, const int& seconds, const int& mode);
void f77_ENABLEWIDGET(const int& form, const int& id, const int& flag);
void f77_CHECKFORMMENU(const int& form, const int& item, const int& flag);
void f77_ENABLEFORMMENU(const int& form, const int& position, const int& flag);
void f77_SETTOPMOST(const int& flag);

// Calls into routine-style operations, their arguments by reference.
void call_symsel(int window, int symbol, int* status);
// `status` may be null here and in call_symsel; the result is then dropped.
void call_symbox(int window, int symbol, int* status);
void call_shwfre();
void call_cmdtim(const char* text, int seconds);

}  // namespace display
