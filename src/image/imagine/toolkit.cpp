// Start of the imaging toolkit for IMAGINE images: its environment under the
// product home, the network-path form of that home, and the one toolkit
// handle of the program.
#include <cstdio>
#include <cstring>
#include <string>

#include "elib/elib.h"
#include "image/imagine/imagine.h"
#include "vkbase/settings.h"

namespace {
Eint_InitToolkitData* g_toolkit = nullptr;
}  // namespace

int unc_to_drive(char* path) {
  if (!path || path[0] != '\\' || path[1] != '\\') return 0;
  // This system has no connected network drives to enumerate, so no
  // drive-letter form of a network path can be found.
  return -1;
}

int imagine_env_setup() {
  std::string home;
  if (const char* h = KEVO_getenv("QORHOME"); h && *h)
    home = h;
  else
    home = product_home();
  if (home.empty() || home.size() >= 1000) return -1;
  char path[1024];
  std::snprintf(path, sizeof path, "%s", home.c_str());
  if (unc_to_drive(path) != 0) return -1;
  std::string dir = path;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  dir += "imagine";
  for (const char* name : {"ERDAS_PDF_PATH", "ERDAS_PREFERENCES_PATH", "ERDAS_PROJECTIONS_PATH"}) {
    const char* v = estr_GetEnv(name);
    if (!v || !*v) estr_PutEnv(name, dir.c_str());
  }
  return 0;
}

Eint_InitToolkitData* img_imagine_toolkit() {
  if (g_toolkit) return g_toolkit;
  if (imagine_env_setup() != 0) return nullptr;
  Eerr_ErrorReport* err = nullptr;
  Eint_InitToolkitData* t = eint_InitToolkit(&err);
  if (!t || err) return nullptr;
  eprj_Init(t, &err);
  eant_Init(t, &err);
  g_toolkit = t;
  return g_toolkit;
}
