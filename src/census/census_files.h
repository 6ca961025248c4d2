// Census line record files: naming, creation, appending, reading and
// writing of fixed-width records, and the coordinate and integer field
// encodings they share.
#pragma once
#include <string>
#include <string_view>

// The file name of census record type `type` for an output base name
// (trailing blanks cut): base + the type character, lower case.
std::string census_name(const char* base, int baselen, char type);

// Create a new file (an older one of the name is replaced); unit > 0 and
// 0, or -1.
int census_create(const std::string& name, int& unit);
// The non-fatal message of a failed census_create: `message` with %1% the
// file's name, followed by the system's reason.
void census_create_failed(const char* message, const std::string& name);
// Whether a record file's write or close has failed in this run (it was
// reported then).
bool census_write_failed();
// Open an existing file for reading; 0, or -1 when it is missing, a
// directory or unreadable.
int census_open(const std::string& name, int& unit);
// Write one record of exactly `length` columns and a line feed; 0 or -1.
int census_write(int unit, const char* record, int length);
// Read the next line (line feed and a carriage return before it cut);
// 0, 1 at the end of the file, -1 on a read error or a bad unit.
int census_read(int unit, std::string& line);
void census_close(int unit);
bool census_exists(const std::string& name);
void census_delete(const std::string& name);

// What a run of a census program creates: its record files and coverages.
// A failed run removes them, also when a fatal message ends it.
// Start a run: nothing recorded, removal armed.
void run_outputs_begin();
// Record a file or a coverage directory this run has just created (only
// between begin and keep or discard).
void run_output_created(const std::string& path, bool directory);
// A file or coverage of the run could not be written whole: what the run
// created goes at its end all the same.
void run_output_write_failed();
// The run ended: what it created stays, unless a write failed.
void run_outputs_keep();
// The run failed: remove what it created.
void run_outputs_discard();

// AAPPEN (unit, name, length, status): open an existing file so that the
// next record written follows its last one.
void AAPPEN(int& unit, const char* name, int length, int& status);

// Field encodings (columns from 1 in a record).
// Integer right-justified in `width` columns (asterisks when it does not
// fit), as Fortran's Iw; `sign` shows a plus sign as SP does.
void put_int(char* record, int column, int width, long long value, bool sign = false);
// A coordinate in decimal degrees times 1,000,000, truncated toward zero,
// with its sign: (SP,I10) for a longitude, (SP,I9) for a latitude.
long long coordinate_units(double degrees);
void put_coordinate(char* record, int column, int width, double degrees);
// Read columns column..column+width-1 of a line as an integer, blanks
// ignored (a blank field reads 0); false when it is not an integer.
bool read_int(std::string_view line, int column, int width, long long& value);
// The same for a field the record must hold: false also when the field
// runs past the end of the line or is blank.
bool read_held_int(std::string_view line, int column, int width, long long& value);
