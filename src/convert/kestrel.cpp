// Entry routine of the grid conversion program: start of the run, the
// command number, the projection-file registrations, the command and the
// end of the run.
#include "convert/kestrel.h"

#include "convert/adrggrid.h"
#include "convert/convert.h"
#include "convert/dted.h"
#include "convert/gridimage.h"
#include "convert/imagegrid.h"
#include "convert/moss.h"
#include "host/run.h"
#include "projection/projection_file.h"
#include "vkbase/calltable.h"

int reg_prj_calls() {
  // The projection-file writer goes into slots 1 and 3 and the reader into
  // slots 0 and 2, in the order 1, 0, 3, 2.
  register_slot(CallTable::Projection, 1, &PRJCRE);
  register_slot(CallTable::Projection, 0, &PRJGET);
  register_slot(CallTable::Projection, 3, &PRJCRE);
  register_slot(CallTable::Projection, 2, &PRJGET);
  return 0;
}

void REGPRJ(int& status) { status = reg_prj_calls(); }

int kestrel() {
  AENTER();
  ARGRCV();
  int command = 0;
  ARGRIN(command);
  int status = 0;
  REGPRJ(status);
  switch (command) {
    case 5: ASCIIGRID(); break;
    case 6: GRIDASCII(); break;
    case 7: FLOATGRID(); break;
    case 8: GRIDFLOAT(); break;
    case 9: DTEDGRID(); break;
    case 3: GRIDMOSS(); break;
    case 4: MOSSGRID(); break;
    case 1: GRIDIMAGE(); break;
    case 2: IMGGRD(); break;
    case 10: ADRGGRD(); break;
    default: break;
  }
  AEXIT();
  return 0;
}
