// The graphics kernel's current device as the drawing slots and the plot
// file read it: its device code and the size of one of its points in page
// units. The kernel, above, sets both whenever it selects a device, the
// marker recorder takes the device over or gives it back, the screen's
// window is resized or the page unit changes. They start as the kernel's
// zero state gives them: no device, and no resolution (100 / (0 x 0)).
#pragma once
#include <limits>

struct KernelDevice {
  int code = 0;  // 9999 the screen, 1039 the plot-file device, 1041 the metafile device
  float point = std::numeric_limits<float>::infinity();
};
const KernelDevice& kernel_device();
void set_kernel_device(int code, float point);
