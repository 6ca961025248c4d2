// Opening a metafile output for the drawing drivers of the tests.
#include "support/plot_device.h"

#include "plot/shared/hardcopy_colours.h"
#include "plot/metafile/metafile.h"
#include "plot/shared/options.h"

// Fills the options table afresh and opens the metafile through the layer; plot_device_open adds
// the device's INI and then the hardcopy colours, which need the parameters that INI returns.
bool plot_output_open(int code, const std::string& output, const std::string& options,
                      const std::vector<std::string>& lines, std::string& error) {
  opt_reset();
  if (!options.empty() && opt_read_file(options.c_str()) != 0) {
    error = "cannot read the options file " + options;
    return false;
  }
  for (const std::string& line : lines) opt_add_line(line.c_str());
  // The layer takes a pointer and a length, so "no output" is passed as one blank with length 1.
  const std::string name = output == "-" ? std::string(" ") : output;
  int status = 0;
  UPDMETA(code, name.data(), static_cast<int>(name.size()), status);
  if (status == -1) {
    error = "cannot create " + output;
    return false;
  }
  return true;
}

bool plot_device_open(int code, const std::string& output, const std::string& options,
                      PlotDevice& device, std::string& error) {
  if (!plot_output_open(code, output, options, {}, error)) return false;
  int status = 0;
  int* p = device.params;
  float units = 0;
  UPDINI(p[0], p[1], units, p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13],
         p[14], p[15], p[16]);
  // INI gives the units as a float, so they bypass the int array: 118.11 is stored here as 118,
  // while units_per_inch keeps the fraction.
  p[2] = static_cast<int>(units);
  device.width = p[0];
  device.height = p[1];
  device.units_per_inch = units;
  const int mode = p[10] != 0 ? 2 : 1;
  HCCINI(mode, p[11], p[12], p[13], status);
  return true;
}
