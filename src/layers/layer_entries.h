// Routine-style entries of the layer manager: every argument by reference,
// a length after every text field (blank-padded on the way out, trailing
// blanks cut on the way in), CHARACTER arrays as contiguous fields of one
// element length, the status last. Also the one-shape cache through which
// routine-style callers read feature geometry.
#pragma once
#include "vkfeat/annotation_links.h"
#include "vkfeat/coverage.h"

// The shape cache.
// Fetch the current feature of a cursor into the cache, weed it when
// tolerance > 0, and return its type, box, ring start, count and its first
// min(capacity, count) points (x, y pairs).
void LYRSHP(const int& cursor, const int& capacity, int& type, const double& tolerance, double* box,
            int& ring_start, int& count, double* xy, int& status);
// Points first .. first + n - 1 of the cached shape (cut at its end);
// -1 when nothing is cached or first is outside 1 .. count.
void LYRPTS(const int& n, const int& first, double* xy, int& status);
// Label point of the cached polygon: -1 nothing cached, -2 not a polygon.
void LYRLAB(double& x, double& y, int& status);
// Hand the current feature's polygon to the drape hook under a shade symbol.
void LYRDRP(const int& cursor, const int& symbol, int& status);
// Release the cached shape.
void lyr_cache_clear();

// Forwarding entries.
void LYRINI();
void LYRTRM();
void LYRDEF(const char* name, int nlen, const int& source_type, const char* source, int slen, const char* server,
            int svlen, const char* class_text, int clen, int& status);
void LYRFTY(const char* name, int nlen, int& feature_type);
void LYRDEL(const char* name, int nlen, int& status);
void LYRENG(const char* name, int nlen, const int& kind, const double* box, const int& flag, int& status);
void LYRLST(int& status);
void LYRDSC(const char* name, int nlen, int& status);
void LYRLSF(const char* file, int flen, int& status);
void LYRSAV(const char* file, int flen, int& status);
void LYRRST(const char* file, int flen, int& status);
void LYRQRY(const char* name, int nlen, const char* query, int qlen, int& status);
void LYRSRS(const char* name, int nlen, const int& method, const double& distance, const int& input_type,
            const int& n, const double* xy, int& status);
void LYRFLS(const char* name, int nlen, const int& method, const double& distance, const int& input_type,
            const int& n, const double* xy, const int& sense, int& status);
void LYRSRF(const char* name, int nlen, const int& method, const double& distance, const char* other, int olen,
            const int& feature, int& status);
void LYRFLF(const char* name, int nlen, const int& method, const double& distance, const char* other, int olen,
            const int& feature, const int& sense, int& status);
void LYRCOL(const char* name, int nlen, const int& capacity, int& count, int* types, int* widths, char* names,
            int elen, int& status);
void LYRMOD(const char* name, int nlen, const int& mode, int& status);
void LYRNEA(const int& cursor, const double& x, const double& y, const double& distance, int& feature,
            int& status);
void LYROPN(const char* name, int nlen, const int& n, const char* columns, int elen, int& cursor, int& status);
void LYRCLS(const int& cursor, int& status);
void LYROCL(const int& cursor, const int& capacity, int& count, int* types, int* widths, char* names, int elen,
            int& status);
void LYRWIN(const int& cursor, const double& xmin, const double& ymin, const double& xmax, const double& ymax,
            int& status);
void LYRFSU(const int& cursor, int& feature, int& status);
void LYRFST(const int& cursor, int& feature, int& status);
void LYRNXT(const int& cursor, int& feature, int& status);
void LYRPUT(const int& cursor, const char* column, int clen, const double& number, const char* text, int tlen,
            int& status);
void LYRDSL(const char* name, int nlen, int& status);
void LYRLOG(const char* name, int nlen, const char* log, int llen, int& status);
void LYRDFE(const char* name, int nlen, const int& feature, int& status);
void LYREXT(const char* name, int nlen, double* box, double& zmin, double& zmax, double& mmin, double& mmax,
            int& status);
void LYRVSV(const char* name, int nlen, const char* vfile, int vlen, int& status);
void LYRVDL(const char* name, int nlen, const char* vfile, int vlen, int& status);
void LYRVRD(const char* name, int nlen, const char* vfile, int vlen, const int& n, int& feature, int& status);
void LYRVCN(const char* name, int nlen, const char* vfile, int vlen, int& count, int& status);
void LYREXP(const char* name, int nlen, const char* file, int flen, const int& n, const char* columns, int elen,
            int& status);
void LYRLDB(const char* name, int nlen, const int& flag, int& status);
void LYRLDE(const char* name, int nlen, int& status);
void LYRLDM(const char* name, int nlen, const int& table, const int& n, const char* old_names, int olen,
            const char* new_names, int wlen, int& status);
void LYRLDA(const char* name, int nlen, const int& table, const int& record, int& status);
void LYRLDL(const char* name, int nlen, const int& file, const int& record, int& out, int& status);
void LYRLDC(const char* name, int nlen, const int& file, const int& record, int& out, int& status);
void LYRLDP(const char* name, int nlen, const int& pal_file, const int& arc_file, const int& polygon, int& out,
            int& status);
void LYRLDR(const char* name, int nlen, const arcrec& arc, int& out, int& status);
void LYRLDS(const char* name, int nlen, const int& channel, const int& count, const int& arc_file, int& out,
            int& status);
void LYRLDN(const char* name, int nlen, const int& table, const int& arc_file, const int& record, int& out,
            int& status);
void LYRLDT(const char* name, int nlen, const int& file, const int& record, int& out, int& status);
void LYRLDX(const char* name, int nlen, const int& file, const int& record, int& out, int& status);
void LYRLGO(const char* name, int nlen, const char* column, int clen, int& status);
int LYRLGC(const char* name, int nlen);
void LYRANN(const char* name, int nlen, const annrec& record, const int& words, int& feature, int& status);
void LYRPRP(const char* name, int nlen, int& source_type, char* source, int slen, char* server, int svlen,
            char* class_text, int clen, int& valid, int& status);
void LYRGMD(const char* name, int nlen, int& mode, int& status);
int LYRSTM(int& stamp);

// Entries with behaviour of their own.
// A column's value: types 1-4 as the number, 5 the text blank-padded into
// the field, 6 the bytes (length returned), 7 a date as yyyymmdd.
void LYRVAL(const int& cursor, const char* column, int clen, int& type, double& number, char* text, int tlen,
            int& length, int& status);
void LYRGQY(const char* name, int nlen, char* query, int qlen, int& status);
// The layer's search (or filter): a feature of another layer comes back as
// shape type 10, count 0 and the other layer's name; a shape through its
// points (status 1 when they do not fit); neither gives status -1.
void LYRGSR(const char* name, int nlen, const int& capacity, int& method, double& distance, int& shape_type,
            int& count, double* xy, char* other, int olen, int& feature, int& status);
void LYRGFL(const char* name, int nlen, const int& capacity, int& method, double& distance, int& shape_type,
            int& count, double* xy, char* other, int olen, int& feature, int& sense, int& status);
void LYRNAM(const int& capacity, int& count, char* names, int elen, int& status);
// Layers by class text and source keyword ("zul", "shape", or every
// source), one a call; pass 0 starts over; status 1 at the end.
void LYRSEL(const int& pass, const char* class_text, int clen, const char* keyword, int klen, char* name, int nlen,
            int& status);
// Column names of a layer, one a call; pass 0 starts over; status 1 at the end.
void LYRCNX(const char* name, int nlen, const int& pass, char* column, int clen, int& status);
void LYRCTY(const char* name, int nlen, const char* column, int clen, int& type, int& width, int& status);
void LYROCT(const int& cursor, const char* column, int clen, int& type, int& width, int& status);
// Item definition of a column type: ok, width, item type, decimals, output
// width (the last only for mode 5).
void LYRITM(const int& column_type, const int& width, const int& mode, int* item);

// The shape-file driver alone.
void SHP_INIT_F();
void SHP_TERM_F();
