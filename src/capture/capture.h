// Feature capture: while a coverage is drawn, the drawing entries' commands
// of each feature are recorded, per cover list entry (one per drawn layer
// request) and cover entry (one per coverage or tile), into display lists,
// so that features can be redrawn, selected and saved without the coverage.
// The cap_ entries take the routine style: texts with their lengths, the
// rest by reference, status 0 for success.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "display/driver/capture_switch.h"
#include "display/lists/display_list.h"

namespace display {

constexpr int kCaptureDisplayWindows = 20;

struct gri_cover_entry {
  char cover[129]{};
  char subclass[131]{};
  std::unique_ptr<DisplayList> list;
};

struct gri_cover_list_entry {
  std::int32_t id = 0;
  char cover[129]{};
  char subclass[131]{};
  std::int32_t feature_class = 0;
  std::int32_t class_code = 0;
  std::int32_t active = 1;
  std::vector<std::unique_ptr<gri_cover_entry>> entries;
};

// The capture switch of the drawing entries (display/driver/capture_switch.h):
// turning it on also hands them the routines below that record.
void set_capture_active(std::int32_t on);
std::int32_t get_capture_active();
void set_capture_attrs_pending(std::int32_t on);
void set_capture_size(std::int32_t width, std::int32_t height);

// The capture as the traversal and the capture files see it.
struct CaptureState {
  bool started = false;
  double extent[4]{};  // xmin, ymin, xmax, ymax of the captured map area
  std::int32_t factor = 1;
  std::int32_t width = 0, height = 0;
  double scale = 0;
  std::int32_t last_id = 0;
  std::vector<std::unique_ptr<gri_cover_list_entry>> covers;  // creation order
};
CaptureState& capture_state();
// The capture area: (0, 0, capture height, capture width).
QBox capture_area();

void cap_start(int& factor, double* extent);
void cap_clist_init(const char* cover, int cover_length, int& feature_class, int& class_code,
                    const char* subclass, int subclass_length, int& id, int& status);
void cap_clist_drop();
void cap_cov_start(const char* cover, int cover_length, const char* subclass,
                   int subclass_length, int& status);
void cap_cov_resume(const char* cover, int cover_length, int& code, const char* subclass,
                    int subclass_length, int& status);
void cap_cov_end();
void cap_cov_exists(const char* cover, int cover_length, int& code, const char* subclass,
                    int subclass_length, int& status);
void cap_feat_start(int& recno, int& size_mode, int& status);
void cap_feat_end(int& status);
void cap_free_all();
void cap_get_extent(double* extent);
void cap_view_reset();
void cap_feat_delete(const char* cover, int cover_length, int& code, const char* subclass,
                     int subclass_length, int& recno);
void cap_feat_renumber(const char* cover, int cover_length, int& code, const char* subclass,
                       int subclass_length, int& count, int& channel);
// Makes the newest cover list entry the current one (after a file read).
void cap_resume_last();
// The name of a feature class: POINT, ARC, POLY, NODE, ANNO, REGION.
const char* feature_class_name(int feature_class);

// Capture files (".gri").
void cap_write(const char* name, int length);
void cap_read(const char* name, int length, int& factor, int& status);

// Called by the drawing entries with plain values: 1 recorded, 0 not.
int CaptureAddCommand();
int CaptureSimpleCommand(int opcode, int value);
int CaptureTwoPointCommand(int opcode, int x1, int y1, int x2, int y2);
int CaptureMultiPointCommand(int opcode, int n, const std::int32_t* points);

}  // namespace display
