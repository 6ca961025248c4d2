// The routines of other subsystems that the display system calls, reached
// through one table of routine pointers set to them at start, so that tests
// can put recording fakes in. Arguments follow the routine style: values by
// reference, a text as a pointer and its length.
#pragma once
#include <cstdint>

namespace display {

struct DisplayCalls {
  // Plot drivers: hardcopy colours and page values.
  int (*hc_named_color)(const char* name, int tint, std::int32_t record[3]);
  int (*hc_image_model)(std::int32_t* direct, std::int32_t* cube, std::int32_t* count);
  int (*hc_alloc_colors)(std::int32_t count, std::int32_t* pixels, const unsigned char* red,
                         const unsigned char* green, const unsigned char* blue);
  int (*hc_free_colors)(std::int32_t count, std::int32_t* values);
  int (*hc_pack_colors)(std::int32_t count, std::int32_t* values);
  void (*VALPGS)(const int& item, float& value);
  // Host services and projections.
  void (*REDRAW)(const int& code);
  void (*RDWCAN)(const int& canvas);
  void (*CNVFOC)(const int& canvas);
  void (*CNVMOV)(const double& x, const double& y);
  void (*CNVDRG)(const int& mode, const double& dx, const double& dy);
  void (*CNVPNT)(const int& canvas, const double& dx, const double& dy, int& status);
  void (*DVISIZ)(int* size, int& fourth);
  void (*DVIPOS)(int* position);
  // Providers of the pull-down menu builder: (index, code, text of `size`
  // characters, text length, enabled).
  void (*PDTOP1)(int& index, int& code, char* text, int size, int& length, int& enabled);
  void (*PDTOP2)(int& index, int& code, char* text, int size, int& length, int& enabled);
  void (*PDSUB1)(int& index, int& code, char* text, int size, int& length, int& enabled);
  void (*PDSUB2)(int& index, int& code, char* text, int size, int& length, int& enabled);
  void (*AFFINV)(const double* coefficients, double* inverse, int& status);
  // Map composition.
  int (*VALCAN)(const int& item);
  double (*VALMAP)(const int& item);
  void (*CANSP2)(const char* name, int text_length, const int& name_length, void* placement,
                 void* size, const double& x1, const double& y1, const double& x2,
                 const double& y2, const int& window_type, void* redraw, int* status);
  void (*CANINF)(const int& window, const char* text, int length);
  void (*GTOBND)(const int& cls, double* x1, double* y1, double* x2, double* y2);
  void (*CANCIN)(const int& window, const int& cls, void* redraw, int* slot, int& status);
  void (*CANCOT)(const int& canvas, int& status);
  void (*CANCUR)(const int& window, int& status);
  void (*CANGBX)(double* box);
  void (*CANSBD)(const int& cls, double* bounds);
  void (*GETMAPE)(double& xmin, double& ymin, double& xmax, double& ymax);
  void (*GETDEX)(double& xmin, double& ymin, double& xmax, double& ymax);
  int (*AKAGET)(const int& channel, const int& n);
  void (*MAPKUR)(const int& map);
  void (*MAPLMT)(const float& x1, const float& y1, const float& x2, const float& y2);
  void (*CANSBX)(double* box, int& status);
  void (*MAPEXT)(const double& x1, const double& y1, const double& x2, const double& y2);
  void (*CANZM2)(const int& window, const int& mode, const double& x1, const double& y1,
                 const double& x2, const double& y2);
  void (*CANPN2)(const int& window, const double& x, const double& y);
  void (*CANS12)(const int& window, const int& flag, const double& x, const double& y);
  void (*CANGZM)(const int& cls, int& zoom);
  void (*CANGUI)(const int& cls, int& units);
  void (*MAPPOS)(const int& map_flag, const double& map_x, const double& map_y,
                 const int& page_flag, const float& page_x, const float& page_y);
  void (*CANUNI)(const int& cls, const int& kind);
  void (*MAPCLP)(const int& flag);
  void (*MAPINI)();
  void (*CANINI)();
  void (*MAPSET)(int& status);
  void (*CUNITS)(const int& units, int& status);
  void (*CANDRW)(const int& flag);
  void (*MAPCPY)();
  void (*MAPSCL)(const double& scale);
  void (*MAPSHT)(const int& type, const double& dx, const double& dy);
  void (*PGECHK)(int* status);
  void (*PGECPY)();
  void (*PGEEXT)(const float& x1, const float& y1, const float& x2, const float& y2);
  void (*PGEINI)();
  void (*PGESIZ)(const float& width, const float& height);
  void (*CVIS)(double* box, int& flag);
  void (*TRNRAS)(void* a, void* b);
  void (*TRNRST)(void* a, void* b, void* c, void* d);
  void (*MMULT)(void* a, void* b, void* c);
  // Canvas notices: selected or resized, map transformation, window closed.
  void (*IGLRESIZE)(const int& width, const int& height, const int& canvas);
  void (*CMAP)();
  void (*CANCLR)(const int& window);
  // Canvas selection and symbol windows.
  void (*CANKUR)(const int& canvas, int& status);
  void (*CANWIN)(const int& window, int& status);
  void (*SYMOPN)(const int& kind, const char* list, int length, const int& style,
                 const int& value, const int& window, int& status);
  void (*SYMRDW)(const double& x, const double& y, const int& window);
  void (*SYMCHS)(const int& kind, const char* list, int length, const int& style,
                 const int& value, const int& window, int& status);
  void (*SYMSEL)(const int& window, const int& symbol, int& status);
  void (*SYMBOX)(const int& window, const int& symbol, int& status);
  void (*SYMGET)(const int& window, int& symbol);
  void (*SYMPIK)(const int& window, const double& x, const double& y, int& symbol);
  void (*SYMCLS)(const int& window, int& status);
  // Image display's pattern table and the selection sets.
  int (*pattab_get)(int number, int flags, int* width, int* height, unsigned char* bits);
  void (*selmemC)(const char* cover, int feature_class, const char* subclass, int* s, int* t);
  void (*selnxtC)(int* record);
};

// The table in use (set to the routines themselves at start).
DisplayCalls& display_calls();
// The table as it is at start, for putting it back after a test.
DisplayCalls default_display_calls();
// Sets the table in use and the one default_display_calls returns: called
// at program start by the floor that owns the routines.
void set_default_display_calls(const DisplayCalls& table);

}  // namespace display
