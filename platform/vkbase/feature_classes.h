// Feature-class texts ("POINT", "LINE", "POLYGON", "ANNO.SUB" ...) and their
// codes, the run clock used as a change stamp, and the terminated-string
// forms of the paged listing and of template filling.
#pragma once

// Class text CLASS[.SUBCLASS] (case-blind) to its code: 1 POINT, 2 LINE
// (ARC), 3 POLYGON (POLY), 4 NODE, 5 TIC, 6 ANNO, 7 SECTION, 8 ROUTE,
// 9 LINK, 11 REGION; -1 for any other text. The subclass (at most size - 1
// characters) goes to `subclass`. The code is the result.
int fc2codC(const char* text, int& code, char* subclass, int size);
// Code and subclass back to the class text (at most size - 1 characters);
// 0, or -1 for an unknown code (text empty).
int cod2fcC(int code, const char* subclass, char* text, int size);
// Seconds since the epoch, as an integer clock.
int ICTIMEF();
// Paged listing with terminated strings.
void p23iniC();
int p23wrtC(const char* text);
void p23endC();
// Fill a template with the pushed message values into `out` (size bytes,
// terminated, trailing blanks cut).
void messubC(const char* templ, char* out, int size);
