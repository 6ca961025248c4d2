// The `f77_` widget entries: texts copied into terminated buffers of 2048
// characters (trailing blanks inside the copied length stay), every other
// argument passed on as the same reference.
#include "display/widgets/widget_bindings.h"

#include <algorithm>
#include <cstring>

#include "display/widgets/dialog_boxes.h"
#include "display/bridge/display_calls.h"
#include "display/widgets/forms.h"
#include "display/widgets/widgets.h"
#include "vkbase/command_wait.h"
#include "vkbase/word_list.h"

namespace display {
namespace {

// A caller's text as a terminated string: `count` characters, made 0 when
// negative and held to the declared size and to the buffer.
class Text {
 public:
  // The smallest of the three limits wins: a count of 100 with a declared size of 80 copies 80
  // characters, a count of -1 copies none, and 5000 with 5000 copies 2047, which leaves the last
  // place of the buffer for the terminator.
  Text(const char* text, int declared, int count) {
    int n = std::min({std::max(count, 0), std::max(declared, 0), kBindingBuffer - 1});
    // A null text becomes the empty string, so the entries below get a terminated string in this
    // case too.
    if (!text) n = 0;
    // Copied by count, not up to a terminator, because callers pass texts without one. A zero byte
    // inside the count is copied as well and ends the string there for the entry that reads it.
    if (n > 0) std::memcpy(buffer_, text, static_cast<size_t>(n));
    buffer_[n] = '\0';
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  // Writable access for an entry that fills the buffer; it may write at most kBindingBuffer bytes,
  // terminator included.
  char* get() { return buffer_; }
  // Lets a Text be handed straight to an entry that takes a const char*. The pointer refers to
  // this object's own array, so it is good only until the binding returns.
  operator const char*() const { return buffer_; }

 private:
  char buffer_[kBindingBuffer];
};

}  // namespace

void f77_CREATEFORM(const int& ignored1, const int& ignored2, const int& form, const char* title,
                    int title_size, const int& title_length, window_placement& placement,
                    window_size& size, int& status, const int& menu_flag) {
  Text t(title, title_size, title_length);
  // The title is the held copy, but title_length goes on as the caller gave it and can be larger
  // than the string in t. The entry takes menu_flag before status, the reverse of this signature.
  CREATEFORM(ignored1, ignored2, form, t, title_length, placement, size, menu_flag, status);
}

void f77_DESTROYFORM(const int& form) { DESTROYFORM(form); }

void f77_GETFORMSIZE(const int& form, int& x, int& y, int& height, int& width, int& status) {
  GETFORMSIZE(form, x, y, height, width, status);
}

void f77_FORMNOP(const int& ignored) { FORMNOP(ignored); }
void f77_SHOWFORM() { SHOWFORM(); }
void f77_WAITFORM(int& item, int& form, int& code) { WAITFORM(item, form, code); }
void f77_DISABLEFORMS() { DISABLEFORMS(); }
void f77_ENABLEFORMS(const int& count, const int* forms) { ENABLEFORMS(count, forms); }

void f77_GETFORMRECT(const int& form, int& x, int& y, int& width, int& height) {
  GETFORMRECT(form, x, y, width, height);
}

void f77_CREATEWIDGET(const int& form, const char* text, int text_size, const int& text_length,
                      const char* text2, int text2_size, const int& length2, const int& limit,
                      const int& width, const float& a, const float& b, const float& c,
                      const int& column, const int& row, const int& type, const int& option,
                      const int& id, int& status) {
  Text t(text, text_size, text_length), t2(text2, text2_size, length2);
  // Both lengths are passed on unheld, as for the form title, while t and t2 are cut separately,
  // each by its own declared size.
  CREATEWIDGET(form, t, text_length, t2, length2, limit, width, a, b, c, column, row, type, option,
               id, status);
}

void f77_SETWIDGETVALUE(const char* text, int text_size, const int& number, const int& id,
                        const int& form, int& status) {
  Text t(text, text_size, number);
  SETWIDGETVALUE(t, number, id, form, status);
}

void f77_GETWIDGETVALUE(char* text, int text_size, int& length, const int& id, const int& form,
                        int& status) {
  // The buffer starts with the caller's own text, cut by the incoming length. When the entry
  // writes no text, as for a check box, a radio group or an unknown widget, that same text is what
  // gets copied back.
  Text t(text, text_size, length);
  // Never more than the buffer holds, whatever the caller declares.
  const int capacity = std::min(text_size, kBindingBuffer - 1);
  // The entry may write capacity characters and a terminator, so the capacity of at most 2047
  // fills the 2048 bytes of the buffer exactly.
  GETWIDGETVALUE(t.get(), length, id, form, status, capacity);
  // By now length and status are already set, so a caller that wants only a number may pass a null
  // text.
  if (!text) return;
  // No terminator or blank padding is written: characters of the caller's text beyond n keep their
  // old contents. For a value of 1500 characters and a text_size of 2000, n is 1024 while length
  // says 1500.
  const int n = std::min({static_cast<int>(std::strlen(t)), kReturnedText, std::max(text_size, 0)});
  std::memcpy(text, t.get(), static_cast<size_t>(n));
}

void f77_FILLLISTWIDGET(const int& form, const int& id, const char* text, int text_size,
                        const int& text_length, const int& count, int& status) {
  Text t(text, text_size, text_length);
  FILLLISTWIDGET(form, id, t, text_length, count, status);
}

void f77_SETSYMBOLLIST(const int& form, const char* list, int list_size, const int& text_length,
                       const int& kind, const int& value, const int& type, const int& id,
                       int& status) {
  Text t(list, list_size, text_length);
  SETSYMBOLLIST(form, t, text_length, kind, value, type, id, status);
}

void f77_GETLISTINDEX(int& index, const int& id, const int& form, int& status) {
  GETLISTINDEX(index, id, form, status);
}

void f77_SETLISTINDEX(int& index, const int& id, const int& form, int& status) {
  SETLISTINDEX(index, id, form, status);
}

void f77_SETWIDGETFOCUS(const int& widget, const int& form, const int& mode) {
  SETWIDGETFOCUS(widget, form, mode);
}

void f77_ADDMENUITEMS(const char* text, int text_size, const int& ignored, const int& text_length,
                      const int& count, const int& first) {
  Text t(text, text_size, text_length);
  ADDMENUITEMS(t, ignored, text_length, count, first);
}

void f77_ADDPOPUPMENU(const char* text, int text_size, const int& id, const int& text_length) {
  Text t(text, text_size, text_length);
  ADDPOPUPMENU(t, id, text_length);
}

void f77_CREATEMENUFORM(const int& mode, const int& form, const char* title, int title_size,
                        const int& title_length, window_placement& placement, window_size& size,
                        int& status) {
  Text t(title, title_size, title_length);
  CREATEMENUFORM(mode, form, t, title_length, placement, size, status);
}

void f77_CREATEPULLDOWNFORM(const int& mode, const int& form, const char* title, int title_size,
                            const int& title_length, window_placement& placement, window_size& size,
                            int& status) {
  Text t(title, title_size, title_length);
  CREATEPULLDOWNFORM(mode, form, t, title_length, placement, size, status);
}

void f77_CLOSEFORM(const int& form) { CLOSEFORM(form); }
// The reference is accepted to keep the caller's argument list and is not read; CLOSECHOICE below
// is handled the same way.
void f77_OPENPROGRESS(const int&) { OPENPROGRESS(); }

void f77_ADDPROGRESSLINE(const int& length, const char* text, int text_size, int& status) {
  Text t(text, text_size, length);
  // The length comes before the text here, unlike in most of the other text entries.
  ADDPROGRESSLINE(length, t, status);
}

void f77_PAUSEPROGRESS() { PAUSEPROGRESS(); }

void f77_ADDCHOICE(const char* text, int text_size, const int& flag, const int& length) {
  Text t(text, text_size, length);
  ADDCHOICE(t, flag, length);
}

void f77_OPENCHOICE(const int& x, const int& y, const int& owner, int& status) {
  OPENCHOICE(x, y, owner, status);
}

void f77_WAITCODE(int& code, int& form) { WAITCODE(code, form); }
void f77_CLOSECHOICE(const int&) { CLOSECHOICE(); }

void f77_GETWIDGETCORNER(const int& widget, const int& form, int& x, int& bottom) {
  GETWIDGETCORNER(widget, form, x, bottom);
}

void f77_GETFOCUSWIDGET(const int& form, int& widget) { GETFOCUSWIDGET(form, widget); }

void f77_ADDFORMBUTTON(const char* text, int text_size, const int& flag, const int& length) {
  Text t(text, text_size, length);
  ADDFORMBUTTON(t, flag, length);
}

void f77_OPENBUTTONFORM(const int& orientation, const int& form, const char* title,
                        int title_size, const int& title_length, const int& mode,
                        window_placement& placement, window_size& size, int& status) {
  Text t(title, title_size, title_length);
  OPENBUTTONFORM(orientation, form, t, title_length, mode, placement, size, status);
}

void f77_CLOSEBUTTONFORM(const int& form) { CLOSEBUTTONFORM(form); }

void f77_SHOWMESSAGE(const char* text, int text_size, const int& seconds, const int& mode) {
  // This entry has no separate length, so the declared size serves as the count too and trailing
  // blanks up to that size stay in the message.
  Text t(text, text_size, text_size);
  SHOWMESSAGE(t, seconds, mode);
}

void f77_ENABLEWIDGET(const int& form, const int& id, const int& flag) {
  ENABLEWIDGET(form, id, flag);
}

void f77_CHECKFORMMENU(const int& form, const int& item, const int& flag) {
  CHECKFORMMENU(form, item, flag);
}

void f77_ENABLEFORMMENU(const int& form, const int& position, const int& flag) {
  ENABLEFORMMENU(form, position, flag);
}

// Goes to a setter of the toolkit and not to an entry of the same name, unlike its neighbours.
void f77_SETTOPMOST(const int& flag) { set_topmost_default(flag); }

void call_symsel(int window, int symbol, int* status) {
  // Stands in for a null status: the operation needs a variable to refer to, and what it leaves in
  // s is dropped.
  int s = 0;
  display_calls().SYMSEL(window, symbol, status ? *status : s);
}

void call_symbox(int window, int symbol, int* status) {
  int s = 0;
  display_calls().SYMBOX(window, symbol, status ? *status : s);
}

void call_shwfre() { SHWFRE(); }

void call_cmdtim(const char* text, int seconds) {
  // Replaces a null text before std::strlen sees it, so the operation gets an empty text with
  // length 0.
  const char* t = text ? text : "";
  CMDTIM(t, static_cast<int>(std::strlen(t)), seconds);
}

}  // namespace display
