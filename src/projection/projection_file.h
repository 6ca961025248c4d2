// Projection files of data sets: the reader PRJGET and the writer PRJCRE,
// and the four hooks that reach them through the projection call slots (0
// and 2 the reader, 1 and 3 the writer; kestrel fills them with
// reg_prj_calls).
#pragma once

// Read the projection file of a data set (kind: the host's data set kind).
// No file gives the UNKNOWN definition (projection 45) with status 0; a bad
// file gives it with status -1 after a message.
void PRJGET(const char* name, int name_length, const int& kind, int& flip, double& xshift,
            double& yshift, int& quadrant, int& projection, int& zone, int& units,
            double& units_factor, int& zunits, double& zunits_factor, char* zunits_name,
            int zunits_name_length, int& spheroid, double* params, char* format, int format_length,
            int& densify, double& densify_distance, int& generalize, double& generalize_distance,
            int& datum, int& status);
// Write the projection file of a data set. status 0 or -1 (then no file is
// left behind; an existing file stays as it was).
void PRJCRE(const char* name, int name_length, const int& kind, const int& flip,
            const double& xshift, const double& yshift, const int& quadrant, const int& projection,
            const int& zone, const int& units, const double& units_factor, const int& zunits,
            const double& zunits_factor, const char* zunits_name, int zunits_name_length,
            const int& spheroid, const double* params, const char* format, int format_length,
            const int& densify, const double& densify_distance, const int& generalize,
            const double& generalize_distance, const int& datum, int& status);

using PrjGetFn = decltype(&PRJGET);
using PrjCreFn = decltype(&PRJCRE);

// Slot 0: fixed fields, by reference. An empty slot gives projection 45.
void prj_hook_call0(const char* name, int name_length, const int& kind, int& flip, double& xshift,
                    double& yshift, int& quadrant, int& projection, int& zone, int& units,
                    double& units_factor, int& zunits, double& zunits_factor, char* zunits_name,
                    int zunits_name_length, int& spheroid, double* params, char* format,
                    int format_length, int& densify, double& densify_distance, int& generalize,
                    double& generalize_distance, int& datum, int& status);
// Slot 1: fixed fields, by reference. An empty slot does nothing.
void prj_hook_call1(const char* name, int name_length, const int& kind, const int& flip,
                    const double& xshift, const double& yshift, const int& quadrant,
                    const int& projection, const int& zone, const int& units,
                    const double& units_factor, const int& zunits, const double& zunits_factor,
                    const char* zunits_name, int zunits_name_length, const int& spheroid,
                    const double* params, const char* format, int format_length, const int& densify,
                    const double& densify_distance, const int& generalize,
                    const double& generalize_distance, const int& datum, int& status);
// Slot 2: terminated strings; zunits_name must hold 41 bytes and format 81.
// Returns the reader's status; an empty slot sets projection 45 and gives 0.
int prj_hook_call2(const char* name, int kind, int* flip, double* xshift, double* yshift,
                   int* quadrant, int* projection, int* zone, int* units, double* units_factor,
                   int* zunits, double* zunits_factor, char* zunits_name, int* spheroid,
                   double* params, char* format, int* densify, double* densify_distance,
                   int* generalize, double* generalize_distance, int* datum);
// Slot 3: values and terminated strings. Returns the writer's status; an
// empty slot gives 0.
int prj_hook_call3(const char* name, int kind, int flip, double xshift, double yshift, int quadrant,
                   int projection, int zone, int units, double units_factor, int zunits,
                   double zunits_factor, const char* zunits_name, int spheroid, double* params,
                   const char* format, int densify, double densify_distance, int generalize,
                   double generalize_distance, int datum);
