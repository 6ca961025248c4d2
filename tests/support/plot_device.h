// Opening a metafile output for the drawing drivers of the tests: the
// options file read into the options table, the layer's open for a device
// code and an output name ("-" for none), its INI with the 17 device
// parameters, and the hardcopy colours started from parameters 11 to 14 as
// the kernel's device open does.
#pragma once
#include <string>
#include <vector>

struct PlotDevice {
  int width = 0, height = 0;
  float units_per_inch = 0;  // parameter 3
  int params[17] = {};       // all 17, parameter 3 truncated
};

// The first half alone: the options (the file's lines, then `lines`) and
// the layer's open, for the graphics kernel's metafile device, whose own
// open initialises the output. False with `error` set as below.
bool plot_output_open(int code, const std::string& output, const std::string& options,
                      const std::vector<std::string>& lines, std::string& error);
// False with `error` set when the options file cannot be read or the
// output cannot be created.
bool plot_device_open(int code, const std::string& output, const std::string& options,
                      PlotDevice& device, std::string& error);
