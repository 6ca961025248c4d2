// Layout of form controls on a grid of character cells: the pixel
// rectangle of a span of rows and columns, one placement per widget type,
// and the fit pass that arranges groups, pushes overlapping controls apart,
// removes empty rows and reports the bounding rectangle of the form.
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"
#include "win32/win32.h"

namespace display {

constexpr int kFitList = 19;
constexpr std::int16_t kFitMark = 107;

enum FitItemType : std::int32_t {
  kFitEdit = 0,
  kFitLabel = 1,
  kFitButton = 2,
  kFitSliderBar = 3,
  kFitSliderLow = 4,
  kFitSliderHigh = 5,
  kFitRadio = 6,
  kFitPicture = 7,
  kFitListBox = 8,
  kFitIcon = 9,
  kFitCheckBox = 10,
  kFitSymbolList = 12,
  kFitSymbolBox = 13,
};

struct FitItem {
  HWND window = nullptr;
  std::int32_t type = 0;
  std::int16_t own_id = 0;
  std::int16_t group_id = 0;
  std::int16_t mark = kFitMark;
};

// Grid metrics; a unit of 0 prints the assertion and answers status 0.
struct FitMetrics {
  std::int16_t row_height = 0, row_gap = 0, column_gap = 0;
};
DriverStatus fit_metrics(std::int16_t cw, std::int16_t ch, FitMetrics* out);
DriverStatus fit_cell_rect(std::int16_t cw, std::int16_t ch, int row, int column, int rows,
                           int columns, RECT* out);
DriverStatus fit_cell_origin(std::int16_t cw, std::int16_t ch, int row, int column, POINT* out);
struct FitCell {
  int row = 0, column = 0, columns = 0, rows = 0;
};
DriverStatus fit_window_cell(std::int16_t cw, std::int16_t ch, HWND window, FitCell* out);
DriverStatus fit_list_cell(std::int16_t cw, std::int16_t ch, HWND window, int scroll, FitCell* out);

// Placements: move the control window into its cell.
DriverStatus fit_place_label(HWND w, std::int16_t cw, std::int16_t ch, int row, int column,
                             int width, const char* text);
DriverStatus fit_place_check_box(HWND w, std::int16_t cw, std::int16_t ch, int row, int column);
DriverStatus fit_place_edit(HWND w, std::int16_t cw, std::int16_t ch, int row, int column, int width);
DriverStatus fit_place_button(HWND w, std::int16_t cw, std::int16_t ch, int row, int column,
                              int width, const char* text);
DriverStatus fit_place_radio(HWND w, std::int16_t cw, std::int16_t ch, int row, int column,
                             int width, const char* text);
DriverStatus fit_place_slider_bar(HWND w, std::int16_t cw, std::int16_t ch, int row, int column,
                                  int width);
DriverStatus fit_place_list(HWND w, std::int16_t cw, std::int16_t ch, int row, int column, int width,
                            int lines);
DriverStatus fit_place_picture(HWND w, std::int16_t cw, std::int16_t ch, int row, int column,
                               int columns, int rows);
DriverStatus fit_place_symbol_list(HWND w, std::int16_t cw, std::int16_t ch, int row, int column,
                                   int width, int lines);
DriverStatus fit_place_symbol_box(HWND w, std::int16_t cw, std::int16_t ch, int row, int column,
                                  int width);

// Fit items and the fit pass.
DriverStatus fit_add_item(HWND window, int type, std::int16_t own_id, std::int16_t group_id);
DriverStatus fit_form(std::int16_t cw, std::int16_t ch, int compact, RECT* out);
DriverStatus fit_form_arrange(std::int16_t cw, std::int16_t ch);

}  // namespace display
