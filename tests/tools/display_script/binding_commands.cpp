// f77.* commands: the routine-style widget entries, called as routine-style
// callers call them. Each text is written as the text and its declared
// length: the driver passes a field of that many characters holding the
// text, blank-padded (or cut). Placement records are {code, x, y,
// reference, anchor, dx, dy}, size records {kind, width, height}; records
// the entry may rewrite are printed after its outputs.
#include <string>
#include <vector>

#include "display/widgets/dialog_boxes.h"
#include "display/widgets/widget_bindings.h"
#include "display_script.h"
#include "records.h"

namespace display_script {
namespace {

using namespace display;

int n(const Args& a, size_t i) { return static_cast<int>(a.num(i)); }
float f(const Args& a, size_t i) { return static_cast<float>(a.real(i)); }

// A blank-padded field of the declared length (argument i + 1).
struct Field {
  std::string chars;
  int size = 0;
  Field(const Args& a, size_t i) : size(n(a, i + 1)) {
    chars = a.text(i);
    chars.resize(static_cast<size_t>(size > 0 ? size : 0), ' ');
  }
  char* data() { return chars.data(); }
};

using Result = std::vector<Value>;
const int zero = 0;

// CREATEMENUFORM and CREATEPULLDOWNFORM: mode form "title" size length
// {placement} {size}.
template <void (*Entry)(const int&, const int&, const char*, int, const int&, window_placement&,
                        window_size&, int&)>
Result menu_form(const Args& a) {
  Field t(a, 2);
  window_placement p = placement_arg(a, 5);
  window_size s = size_arg(a, 6);
  int status = 0;
  Entry(n(a, 0), n(a, 1), t.data(), t.size, n(a, 4), p, s, status);
  return {num(status), size_value(s)};
}

// ADDCHOICE and ADDFORMBUTTON: "text" size flag length.
template <void (*Entry)(const char*, int, const int&, const int&)>
Result add_text(const Args& a) {
  Field t(a, 0);
  Entry(t.data(), t.size, n(a, 2), n(a, 3));
  return {};
}

// Entries of form ids alone.
template <void (*Entry)(const int&)>
Result by_form(const Args& a) {
  Entry(n(a, 0));
  return {};
}

// Entries of three numbers in.
template <void (*Entry)(const int&, const int&, const int&)>
Result three(const Args& a) {
  Entry(n(a, 0), n(a, 1), n(a, 2));
  return {};
}

static Commands commands({
    // f77.CREATEFORM form "title" size length {placement} {size} menu_flag
    {"f77.CREATEFORM", [](const Args& a) -> Result {
       Field t(a, 1);
       window_placement p = placement_arg(a, 4);
       window_size s = size_arg(a, 5);
       int status = -1;
       f77_CREATEFORM(zero, zero, n(a, 0), t.data(), t.size, n(a, 3), p, s, status, n(a, 6));
       return {num(status), size_value(s)};
     }},
    {"f77.DESTROYFORM", by_form<f77_DESTROYFORM>},
    {"f77.CLOSEFORM", by_form<f77_CLOSEFORM>},
    {"f77.CLOSEBUTTONFORM", by_form<f77_CLOSEBUTTONFORM>},
    {"f77.FORMNOP", by_form<f77_FORMNOP>},
    {"f77.OPENPROGRESS", [](const Args&) -> Result { f77_OPENPROGRESS(zero); return {}; }},
    {"f77.CLOSECHOICE", [](const Args&) -> Result { f77_CLOSECHOICE(zero); return {}; }},
    {"f77.SETTOPMOST", by_form<f77_SETTOPMOST>},
    {"f77.GETFORMSIZE", [](const Args& a) -> Result {
       int x = 0, y = 0, h = 0, w = 0, status = 0;
       f77_GETFORMSIZE(n(a, 0), x, y, h, w, status);
       return {num(x), num(y), num(h), num(w), num(status)};
     }},
    {"f77.SHOWFORM", [](const Args&) -> Result { f77_SHOWFORM(); return {}; }},
    {"f77.WAITFORM", [](const Args&) -> Result {
       int item = 0, form = 0, code = 0;
       f77_WAITFORM(item, form, code);
       return {num(item), num(form), num(code)};
     }},
    {"f77.DISABLEFORMS", [](const Args&) -> Result { f77_DISABLEFORMS(); return {}; }},
    // f77.ENABLEFORMS [ids]
    {"f77.ENABLEFORMS", [](const Args& a) -> Result {
       std::vector<int> ids;
       for (long long v : a.nums(0)) ids.push_back(static_cast<int>(v));
       const int count = static_cast<int>(ids.size());
       f77_ENABLEFORMS(count, ids.data());
       return {};
     }},
    {"f77.GETFORMRECT", [](const Args& a) -> Result {
       int x = 0, y = 0, w = 0, h = 0;
       f77_GETFORMRECT(n(a, 0), x, y, w, h);
       return {num(x), num(y), num(w), num(h)};
     }},
    // f77.CREATEWIDGET form "text" size length "text2" size length limit
    //   width A B C column row type option id
    {"f77.CREATEWIDGET", [](const Args& a) -> Result {
       Field t(a, 1), t2(a, 4);
       int status = 0;
       f77_CREATEWIDGET(n(a, 0), t.data(), t.size, n(a, 3), t2.data(), t2.size, n(a, 6), n(a, 7),
                        n(a, 8), f(a, 9), f(a, 10), f(a, 11), n(a, 12), n(a, 13), n(a, 14),
                        n(a, 15), n(a, 16), status);
       return {num(status)};
     }},
    // f77.SETWIDGETVALUE "text" size number id form
    {"f77.SETWIDGETVALUE", [](const Args& a) -> Result {
       Field t(a, 0);
       int status = 0;
       f77_SETWIDGETVALUE(t.data(), t.size, n(a, 2), n(a, 3), n(a, 4), status);
       return {num(status)};
     }},
    // f77.GETWIDGETVALUE "old text" size length id form -> status, length, the field
    {"f77.GETWIDGETVALUE", [](const Args& a) -> Result {
       Field t(a, 0);
       int length = n(a, 2), status = 0;
       f77_GETWIDGETVALUE(t.data(), t.size, length, n(a, 3), n(a, 4), status);
       return {num(status), num(length), text(t.chars)};
     }},
    // f77.FILLLISTWIDGET form id "text" size length count
    {"f77.FILLLISTWIDGET", [](const Args& a) -> Result {
       Field t(a, 2);
       int status = 0;
       f77_FILLLISTWIDGET(n(a, 0), n(a, 1), t.data(), t.size, n(a, 4), n(a, 5), status);
       return {num(status)};
     }},
    // f77.SETSYMBOLLIST form "list" size length kind value type id
    {"f77.SETSYMBOLLIST", [](const Args& a) -> Result {
       Field t(a, 1);
       int status = 0;
       f77_SETSYMBOLLIST(n(a, 0), t.data(), t.size, n(a, 3), n(a, 4), n(a, 5), n(a, 6), n(a, 7),
                         status);
       return {num(status)};
     }},
    {"f77.GETLISTINDEX", [](const Args& a) -> Result {
       int index = 0, status = 0;
       f77_GETLISTINDEX(index, n(a, 0), n(a, 1), status);
       return {num(status), num(index)};
     }},
    {"f77.SETLISTINDEX", [](const Args& a) -> Result {
       int index = n(a, 0), status = 0;
       f77_SETLISTINDEX(index, n(a, 1), n(a, 2), status);
       return {num(status), num(index)};
     }},
    {"f77.SETWIDGETFOCUS", three<f77_SETWIDGETFOCUS>},
    {"f77.ENABLEWIDGET", three<f77_ENABLEWIDGET>},
    {"f77.CHECKFORMMENU", three<f77_CHECKFORMMENU>},
    {"f77.ENABLEFORMMENU", three<f77_ENABLEFORMMENU>},
    // f77.ADDMENUITEMS "text" size length count first
    {"f77.ADDMENUITEMS", [](const Args& a) -> Result {
       Field t(a, 0);
       f77_ADDMENUITEMS(t.data(), t.size, zero, n(a, 2), n(a, 3), n(a, 4));
       return {};
     }},
    // f77.ADDPOPUPMENU "text" size id length
    {"f77.ADDPOPUPMENU", [](const Args& a) -> Result {
       Field t(a, 0);
       f77_ADDPOPUPMENU(t.data(), t.size, n(a, 2), n(a, 3));
       return {};
     }},
    {"f77.CREATEMENUFORM", menu_form<f77_CREATEMENUFORM>},
    {"f77.CREATEPULLDOWNFORM", menu_form<f77_CREATEPULLDOWNFORM>},
    // f77.ADDPROGRESSLINE length "text" size
    {"f77.ADDPROGRESSLINE", [](const Args& a) -> Result {
       Field t(a, 1);
       int status = 0;
       f77_ADDPROGRESSLINE(n(a, 0), t.data(), t.size, status);
       return {num(status)};
     }},
    {"f77.PAUSEPROGRESS", [](const Args&) -> Result { f77_PAUSEPROGRESS(); return {}; }},
    {"f77.ADDCHOICE", add_text<f77_ADDCHOICE>},
    {"f77.ADDFORMBUTTON", add_text<f77_ADDFORMBUTTON>},
    {"f77.OPENCHOICE", [](const Args& a) -> Result {
       int status = 0;
       f77_OPENCHOICE(n(a, 0), n(a, 1), n(a, 2), status);
       return {num(status)};
     }},
    {"f77.WAITCODE", [](const Args&) -> Result {
       int code = 0, form = 0;
       f77_WAITCODE(code, form);
       return {num(code), num(form)};
     }},
    {"f77.GETWIDGETCORNER", [](const Args& a) -> Result {
       int x = 0, bottom = 0;
       f77_GETWIDGETCORNER(n(a, 0), n(a, 1), x, bottom);
       return {num(x), num(bottom)};
     }},
    {"f77.GETFOCUSWIDGET", [](const Args& a) -> Result {
       int widget = -1;
       f77_GETFOCUSWIDGET(n(a, 0), widget);
       return {num(widget)};
     }},
    // f77.OPENBUTTONFORM orientation form "title" size length mode {placement} {size}
    {"f77.OPENBUTTONFORM", [](const Args& a) -> Result {
       Field t(a, 2);
       window_placement p = placement_arg(a, 6);
       window_size s = size_arg(a, 7);
       int status = -1;
       f77_OPENBUTTONFORM(n(a, 0), n(a, 1), t.data(), t.size, n(a, 4), n(a, 5), p, s, status);
       return {num(status), placement_value(p), size_value(s)};
     }},
    // f77.SHOWMESSAGE "text" size seconds mode
    {"f77.SHOWMESSAGE", [](const Args& a) -> Result {
       Field t(a, 0);
       f77_SHOWMESSAGE(t.data(), t.size, n(a, 2), n(a, 3));
       return {};
     }},
});

}  // namespace
}  // namespace display_script
