// The routines of higher floors that the display system's windows call, and
// the host's pan, drag and menu providers, the map values and the pattern
// table below it that tests watch, reached through one table of routine
// slots set to them at start, so that tests can put recording fakes in.
// Arguments follow the routine style: values by reference, a text as a
// pointer and its length.
#pragma once
#include <cstdint>

#include "host/call_slot.h"

namespace display {

struct DisplayCalls {
  // Host services.
  CALL_SLOT(DisplayCalls, CNVMOV, void(const double& x, const double& y));
  CALL_SLOT(DisplayCalls, CNVDRG, void(const int& mode, const double& dx, const double& dy));
  CALL_SLOT(DisplayCalls, CNVPNT, void(const int& canvas, const double& dx, const double& dy, int& status));
  // Providers of the pull-down menu builder: (index, code, text of `size`
  // characters, text length, enabled).
  CALL_SLOT(DisplayCalls, PDTOP1, void(int& index, int& code, char* text, int size, int& length, int& enabled));
  CALL_SLOT(DisplayCalls, PDTOP2, void(int& index, int& code, char* text, int size, int& length, int& enabled));
  CALL_SLOT(DisplayCalls, PDSUB1, void(int& index, int& code, char* text, int size, int& length, int& enabled));
  CALL_SLOT(DisplayCalls, PDSUB2, void(int& index, int& code, char* text, int size, int& length, int& enabled));
  // Map values and map composition.
  CALL_SLOT(DisplayCalls, VALMAP, double(const int& item));
  CALL_SLOT(DisplayCalls, CANSP2,
            void(const char* name, int text_length, const int& name_length, void* placement, void* size,
                 const double& x1, const double& y1, const double& x2, const double& y2, const int& window_type,
                 void* redraw, int* status));
  CALL_SLOT(DisplayCalls, CANINF, void(const int& window, const char* text, int length));
  CALL_SLOT(DisplayCalls, GTOBND, void(const int& cls, double* x1, double* y1, double* x2, double* y2));
  CALL_SLOT(DisplayCalls, CANZM2,
            void(const int& window, const int& mode, const double& x1, const double& y1, const double& x2,
                 const double& y2));
  CALL_SLOT(DisplayCalls, CANPN2, void(const int& window, const double& x, const double& y));
  CALL_SLOT(DisplayCalls, CANS12, void(const int& window, const int& flag, const double& x, const double& y));
  CALL_SLOT(DisplayCalls, CANGZM, void(const int& cls, int& zoom));
  CALL_SLOT(DisplayCalls, CANGUI, void(const int& cls, int& units));
  // Canvas notices: selected or resized, map transformation, window closed.
  CALL_SLOT(DisplayCalls, IGLRESIZE, void(const int& width, const int& height, const int& canvas));
  CALL_SLOT(DisplayCalls, CMAP, void());
  CALL_SLOT(DisplayCalls, CANCLR, void(const int& window));
  // Symbol windows.
  CALL_SLOT(DisplayCalls, SYMOPN,
            void(const int& kind, const char* list, int length, const int& style, const int& value, const int& window,
                 int& status));
  CALL_SLOT(DisplayCalls, SYMRDW, void(const double& x, const double& y, const int& window));
  CALL_SLOT(DisplayCalls, SYMCHS,
            void(const int& kind, const char* list, int length, const int& style, const int& value, const int& window,
                 int& status));
  CALL_SLOT(DisplayCalls, SYMSEL, void(const int& window, const int& symbol, int& status));
  CALL_SLOT(DisplayCalls, SYMBOX, void(const int& window, const int& symbol, int& status));
  CALL_SLOT(DisplayCalls, SYMGET, void(const int& window, int& symbol));
  CALL_SLOT(DisplayCalls, SYMPIK, void(const int& window, const double& x, const double& y, int& symbol));
  CALL_SLOT(DisplayCalls, SYMCLS, void(const int& window, int& status));
  // The pattern table.
  CALL_SLOT(DisplayCalls, pattab_get, int(int number, int flags, int* width, int* height, unsigned char* bits));
};

// The table in use (set to the routines themselves at start).
DisplayCalls& display_calls();
// The table as it is at start, for putting it back after a test.
DisplayCalls default_display_calls();
// Sets the table in use and the one default_display_calls returns: called
// at program start by the floor that owns the routines.
void set_default_display_calls(const DisplayCalls& table);

}  // namespace display
