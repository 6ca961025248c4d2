// A filling device of 100 by 100 GDU on driver slot 100 for the fill tests:
// panels and pen moves go to the test's graphics callback.
#pragma once
#include "graphics/igl.h"

inline void open_fill_device(void (*graphics)(const int&, const int&, void*)) {
  iglcmn() = IglCmn{};
  IglDriver d;
  d.control = [](const int&, const int&, void*) {};
  d.graphics = graphics;
  d.output = [](const int&, const int&, int*, void*) {};
  d.send = [] { iglcmn().buf_count = 0; };
  igl_set_driver(100, d);
  IglCmn& g = iglcmn();
  g.driver = 100;
  g.dev_width = g.dev_height = 100;
  g.dev_panels = 1;
  g.pen_quality = 1;
  GDUNIT();
  WINDOW(0, 100, 0, 100);
  VWPORT(0, 100, 0, 100);
}

inline void close_fill_device() { igl_set_driver(100, IglDriver{}); }
