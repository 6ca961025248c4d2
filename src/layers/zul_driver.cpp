// The engine layer driver: connection, layer-keyed operations, the stream
// table and fetching, values, and the report of engine statuses.
#include "layers/zul_driver.h"

#include <algorithm>
#include "layers/zul_load.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "vkbase/byteorder.h"
#include "vkbase/messages.h"
#include "vkfeat/line_portions.h"

namespace {

// Runs the connection to one dataset of the engine and carries out layer requests on it, all
// through one module-wide state. zul_connect has to succeed first; zul_open then puts a stream
// into a slot of the stream table and hands out the slot number as handle, a first call prepares
// and starts the fetch, zul_shape and zul_value read the current feature, zul_next moves on and
// zul_close gives everything back. Engine failures are usually answered with the driver's own
// negative codes, often after zul_report, while 1 from a fetch means the end of the data.
struct driver_state {
  int connected = 0;
  int units = 1;
  std::unique_ptr<zcl_version> version;
  std::vector<std::unique_ptr<zul_stream>> streams;
  std::vector<std::string> type_names;
  zcl_shape static_shape;
};

driver_state state;

// Entity masks of the feature types.
int entity_mask(int feature_type) {
  // A layer holds a feature type when its mask shares at least one bit with the value here. Type 2
  // covers the bits of type 3, so a layer that passes for 3 passes for 2 as well; an unknown type
  // gives 0 and matches no layer.
  switch (feature_type) {
    case 1: return 0x41;
    case 2: return 0x3E;
    case 3: return 0x30;
    case 6: return 0x7F;
    default: return 0;
  }
}

const char* status_text(int s) {
  // Each text has a place for the status number as %1%. Statuses -51 and -61 have no text of their
  // own: zul_report handles -51 before it comes here, and -61 gets the default.
  switch (s) {
    case -1: return "ZUL Error(%1%) Failure";
    case -2: return "ZUL Error(%1%)";
    case -3: return "ZUL Error(%1%) SEARCH COMPLETED, NO MORE FEATURES";
    case -4: return "ZUL Error(%1%) STREAM LOADING OF FEATURES FINISHED";
    case -5: return "ZUL Error(%1%) ZUL NOT STARTED, CANNOT PERFORM FUNCTION";
    case -6: return "ZUL Error(%1%) THE SPECIFIED FEATURE WAS LEFT UNCHANGED";
    case -7: return "ZUL Error(%1%) THE NUMBER OF SERVER TASKS IS @ MAXIMUM";
    case -8: return "ZUL Error(%1%) IOMGR NOT ACCEPTING CONNECTION REQUESTS";
    case -9: return "ZUL Error(%1%) CANNOT VALIDATE THE SPECIFIED USER AND PASSWORD";
    case -10: return "ZUL Error(%1%) NETWORK I/O OPERATION FAILED";
    case -11: return "ZUL Error(%1%) NETWORK I/O TIMEOUT";
    case -12: return "ZUL Error(%1%) SERVER TASK CANNOT ALLOCATE NEEDED MEMORY";
    case -13: return "ZUL Error(%1%) CLIENT TASK CANNOT ALLOCATE NEEDED MEMORY";
    case -14: return "ZUL Error(%1%) FUNCTION CALL IS OUT OF CONTEXT";
    case -15: return "ZUL Error(%1%) NO ACCESS TO DATASET";
    case -16: return "ZUL Error(%1%) SPECIFIED DATASET DOESN'T EXIST";
    case -17: return "ZUL Error(%1%) SPECIFIED DATASET ALREADY EXISTS";
    case -18: return "ZUL Error(%1%) SPECIFIED LAYER IS LOCKED";
    case -19: return "ZUL Error(%1%) SPECIFIED LAYER ALREADY EXISTS";
    case -20: return "ZUL Error(%1%) SPECIFIED LAYER DOES NOT EXIST";
    case -21: return "ZUL Error(%1%) SPECIFIED LAYER IS USE BY ANOTHER USER";
    case -22: return "ZUL Error(%1%) SPECIFIED FEATURE (LAYER:FID) DOESN'T EXIST";
    case -23: return "ZUL Error(%1%) SPECIFIED FEATURE (LAYER:FID) EXISTS";
    case -24: return "ZUL Error(%1%) NO CURRENT SEARCH FEATURE HAS BEEN SET";
    case -25: return "ZUL Error(%1%) NO PERMISSION TO PERFORM OPERATION";
    case -26: return "ZUL Error(%1%) INVALID DATASET NAME";
    case -27: return "ZUL Error(%1%) INVALID FEATURE, CANNOT BE VERIFIED";
    case -28: return "ZUL Error(%1%) MAP LAYER NUMBER OUT OF RANGE";
    case -29: return "ZUL Error(%1%) INVALID ENTITY TYPE";
    case -30: return "ZUL Error(%1%) INVALID SEARCH METHOD";
    case -31: return "ZUL Error(%1%) INVALID ENTITY TYPE MASK";
    case -32: return "ZUL Error(%1%) INVALID SECURITY CLASS";
    case -33: return "ZUL Error(%1%) INVALID GRID SIZE";
    case -34: return "ZUL Error(%1%) INVALID LOCK MODE";
    case -35: return "ZUL Error(%1%) ENTITY TYPE OF FEATURE IS NOT ALLOWED IN LAYER";
    case -36: return "ZUL Error(%1%) FEATURE HAS TOO MANY POINTS FOR THIS DATASET";
    case -37: return "ZUL Error(%1%) NO ATTRIBUTE TABLE EXISTS FOR SPECIFIED LAYER";
    case -38: return "ZUL Error(%1%) SPECIFIED ATTRIBUTE COLUMN DOESN'T EXIST";
    case -39: return "ZUL Error(%1%) NO ATTRIBUTE RECORD EXISTS FOR FEATURE";
    case -40: return "ZUL Error(%1%) ATTRIBUTE RECORD EXISTS FOR FEATURE";
    case -41: return "ZUL Error(%1%) NO ATTRIBUTE MASK DEFINED FOR LAYER";
    case -42: return "ZUL Error(%1%) USER SPECIFIED WHERE CLAUSE IS INVALID";
    case -43: return "ZUL Error(%1%) SPECIFIED LOG FILE DOES NOT EXIST";
    case -44: return "ZUL Error(%1%) UNABLE TO ACCESS SPECIFIED LOGFILE";
    case -45: return "ZUL Error(%1%) SPECIFIED LOGFILE IS NOT OPEN FOR I/O";
    case -46: return "ZUL Error(%1%) I/O ERROR USING LOGFILE";
    case -47: return "ZUL Error(%1%) NO FEATURES SELECTED OR USED IN OPERATION";
    case -48: return "ZUL Error(%1%) NO LOCKS DEFINED";
    case -49: return "ZUL Error(%1%) LOCK REQUEST CONFLICTS W/ ANOTHER ESTABLISHED LOCK.";
    case -50: return "ZUL Error(%1%) MAXIMUM LOCKS ALLOWED BY SYSTEM ARE IN USE";
    case -52: return "ZUL Error(%1%) FEATURE/FID STREAM NOT FINISHED, CAN'T EXECUTE";
    case -53: return "ZUL Error(%1%) SEARCH NOT FINISHED, CAN'T EXECUTE";
    case -54: return "ZUL Error(%1%) TOPOLOGICAL INTEGRITY ERROR";
    case -55: return "ZUL Error(%1%) ATTRIBUTE CONVERSION ERROR";
    case -56: return "ZUL Error(%1%) INVALID ATTRIBUTE MASK MODE";
    case -57: return "ZUL Error(%1%) FEATURE HAS BEEN MODIFIED SINCE IT WAS READ";
    case -58: return "ZUL Error(%1%) ENVELOPE IS NULL, HAS NEGATIVE VALUES OR MIN > MAX.";
    case -59: return "ZUL Error(%1%) TEMP FILE I/O ERROR, CAN'T OPEN OR RAN OUT OF DISK.";
    case -60: return "ZUL Error(%1%) SPATIAL INDEX GRID SIZE IS TOO SMALL";
    case -62: return "ZUL Error(%1%) ATTRIBUTE TABLE FOR THE SPECIFIED MAP LAYER EXISTS.";
    case -63: return "ZUL Error(%1%) INDEX WITH THE SPECIFIED NAME ALREADY EXISTS";
    case -64: return "ZUL Error(%1%) INDEX WITH THE SPECIFIED NAME DOESN'T EXIST";
    case -65: return "ZUL Error(%1%) SPECIFIED POINTER VALUE IS NULL OR INVALID";
    case -66: return "ZUL Error(%1%) SPECIFIED PARAMETER VALUE IS INVALID";
    case -67: return "ZUL Error(%1%) SLIVER FACTOR CAUSED ALL RESULTS TO BE SLIVERS";
    case -68: return "ZUL Error(%1%) USER SPECIFIED TRANSACTION IN PROGRESS";
    case -69: return "ZUL Error(%1%) ONLY 2D FEATURE OPERATION IS SUPPORTED";
    case -70: return "ZUL Error(%1%) AN ARC (startpt,midpt,endpt) ALREADY EXISTS";
    case -71: return "ZUL Error(%1%) LAYER IS NOT A NETWORK LAYER";
    case -72: return "ZUL Error(%1%) SPECIFIED POINT DOESN'T EXIST IN FEAT";
    case -73: return "ZUL Error(%1%) SPECIFIED POINTS MUST BE ADJACENT";
    case -74: return "ZUL Error(%1%) SPECIFIED MID POINT IS INVALID";
    case -75: return "ZUL Error(%1%) SPECIFIED END POINT IS INVALID";
    case -76: return "ZUL Error(%1%) SPECIFIED RADIUS IS INVALID";
    case -77: return "ZUL Error(%1%) MAP LAYER IS LOAD ONLY MODE, OPERATION NOT ALLOWED.";
    case -78: return "ZUL Error(%1%) DATASETS TABLE DOES NOT EXIST.";
    case -79: return "ZUL Error(%1%) Error writing or creating an output text file.";
    case -80: return "ZUL Error(%1%) Maximum BLOB size exceeded.";
    case -81: return "ZUL Error(%1%) Resulting corridor exceeds valid coordinate range.";
    case -82: return "ZUL Error(%1%) MODEL INTEGRITY ERROR";
    case -83: return "ZUL Error(%1%) Function or option is not really written yet.";
    case -84: return "ZUL Error(%1%) Node table does not exist.";
    case -85: return "ZUL Error(%1%) Invalid internal ZUL Transaction ID.";
    case -86: return "ZUL Error(%1%) MAP LAYER NAME MUST NOT BE EMPTY";
    case -87: return "ZUL Error(%1%) Invalid Layer Configuration Keyword used.";
    case -88: return "ZUL Error(%1%) Invalid Release/Version of ZUL server.";
    case -89: return "ZUL Error(%1%) Version table exists";
    case -90: return "ZUL Error(%1%) Duplicate User";
    case -91: return "ZUL Error(%1%) User does not exist";
    case -92: return "ZUL Error(%1%) Duplicate Group";
    case -93: return "ZUL Error(%1%) Group does not exist";
    case -94: return "ZUL Error(%1%) Invalid security mask";
    case -95: return "ZUL Error(%1%) Invalid member";
    case -96: return "ZUL Error(%1%) Member does not exist";
    case -97: return "ZUL Error(%1%) Duplicate member";
    case -98: return "ZUL Error(%1%) Invalid password";
    case -99: return "ZUL Error(%1%) Server machine was not found";
    case -100: return "ZUL Error(%1%) INVALID SERVER";
    case -101: return "ZUL Error(%1%) IO Mgr task not started on server";
    case -102: return "ZUL Error(%1%) No ZUL entry in the /etc/services file";
    case -103: return "ZUL Error(%1%) Tried statisitics on non-numeric";
    case -104: return "ZUL Error(%1%) Distinct stats on invalid type";
    case -105: return "ZUL Error(%1%) Auto Log Mask not set";
    case -106: return "ZUL Error(%1%) Invalid Auto Log Mask";
    default: return "ZUL Error(%1%)";
  }
}

}  // namespace

// The column type names of the database kind.
void zul_type_names() {
  static const char* const rows[4][7] = {
      {"smallint", "integer", "float", "double precision", "varchar2", "long raw", "date"},
      {"smallint", "integer", "real", "double precision", "varchar", "image", "date"},
      {"smallint", "integer", "smallfloat", "float", "varchar", "byte", "date"},
      {"smallint", "integer", "float", "float", "long varchar", "blob", "date"}};
  static const char* const kinds[4] = {"oracle", "sybase", "informix", "db2"};
  // Row 0 stands in when there is no version yet or its kind matches no name. The kind needs to
  // contain the name, not equal it, and has to be in lower case, which zul_connect sees to.
  int row = 0;
  if (state.version)
    for (int k = 0; k < 4; ++k)
      if (std::strstr(state.version->kind, kinds[k])) {
        row = k;
        break;
      }
  state.type_names.assign(rows[row], rows[row] + 7);
}

const char* zul_type_name(int type) {
  // The names are filled on first use, so one can be asked for before any connection. The pointer
  // returned belongs to the state and must not be kept over a connect or disconnect, which rebuild
  // or clear the names.
  if (state.type_names.empty()) zul_type_names();
  return type >= 1 && type <= 7 ? state.type_names[static_cast<size_t>(type - 1)].c_str() : "";
}

const zcl_version* zul_version() { return state.version.get(); }

namespace {

template <size_t N>
void put(char (&field)[N], const char* text) {
  // The array reference carries the field's size, so longer text is cut to fit and ends with a
  // terminator.
  std::snprintf(field, N, "%s", text ? text : "");
}

// Handle checks, then the connection.
int checked(int handle, zul_stream*& s) {
  s = zul_stream_of(handle);
  // The handle is tested before the connection. zul_disconnect clears the stream table, so a
  // handle from before it answers -3, while a connection dropped by a failed dataset check leaves
  // the streams in place and answers -2.
  if (!s) return -3;
  if (!state.connected) return -2;
  return 0;
}

void end_fetch(zul_stream& s) {
  if (s.attribute_mode) zcl_stream_end();
  else zcl_search_end();
}

// Hand back to the client the BLOB data fetched into a column list.
void blobs_release(zcl_column_list* list) {
  if (!list) return;
  for (zcl_column& c : list->columns)
    if (c.type == COL_BLOB && c.blob.present) c.blob = zcl_blob{};
}

column_description describe(const zcl_column& c) {
  column_description d;
  put(d.name, c.name.c_str());
  d.type = c.type >= 1 && c.type <= 7 ? c.type : 0;
  d.width = c.size;
  return d;
}

int columns_of(const zcl_column_list* list, std::vector<column_description>& out) {
  out.clear();
  if (list)
    for (const zcl_column& c : list->columns) out.push_back(describe(c));
  return 0;
}

// Replace a database-level status by the database's own number.
int translated(int status) { return status == -51 ? zcl_dbms_error() : status; }

// The outcome of a fetch: the end of the query (-4) or search (-3) gives 1,
// another failure is reported and answers `failure`.
int fetched(zul_stream& s, int st, int failure, int& fid) {
  // The end has a different status for each kind of fetch: -4 counts as the end in attribute mode
  // but as a failure in a search, where -3 is the end.
  if (st == (s.attribute_mode ? -4 : -3)) return 1;
  if (st != 0) {
    zul_report(st);
    return failure;
  }
  // From here the stream has a current feature: zul_next, zul_shape, zul_value and zul_put_value
  // refuse to work without one, and zul_close uses the flag to decide whether a fetch has to be
  // ended.
  s.positioned = 1;
  fid = s.feature.fid;
  return 0;
}

int fetch_first(int handle, int& fid, int update, bool near, double x, double y, double d) {
  zul_stream* s = nullptr;
  if (int rc = checked(handle, s)) return rc;
  // The point and distance are kept in the stream before zul_prepare_search runs, because that
  // call gets nothing but the handle and the update flag.
  if (near) {
    s->near_mode = 1;
    s->near_x = x;
    s->near_y = y;
    s->near_distance = d;
  }
  if (int rc = zul_prepare_search(handle, update)) return rc;
  // BLOB data of the feature before has to go before the engine fetches into the same columns.
  blobs_release(s->columns.get());
  const char* where = s->layer->query;
  int st;
  // In attribute mode the where text alone selects the features. A spatial search also needs a
  // method: 6 for a search near a point, otherwise the one that belongs to the layer's search
  // method.
  if (s->attribute_mode) {
    st = zcl_query_first(s->description.number, s->feature, where);
  } else {
    const int method = s->near_mode ? 6 : zul_engine_method(s->layer->search_method);
    st = zcl_search_first(s->description.number, method, s->feature, where, 0);
  }
  return fetched(*s, st, -32, fid);
}

// Open a stream on the layer's selection (no columns), walk it, and close
// it on every way out. `each` answers 0 to go on, or a code to stop with.
template <class F>
int walk_selection(layer_record& layer, F each) {
  int handle = -1;
  if (int rc = zul_open(layer, {}, handle)) return rc;
  int fid = 0;
  int rc = zul_first(handle, fid);
  while (rc == 0) {
    if ((rc = each(handle, fid)) != 0) break;
    rc = zul_next(handle, fid);
  }
  zul_close(handle);
  // 1 is the normal end of the data and turns into 0; an each that stops with 1 would be taken for
  // that end too.
  return rc == 1 ? 0 : rc;
}

// Forwards each call of the layer manager's driver interface to the zul_ function for it and holds
// no state of its own. The layer record is passed on where the function works from it; of the load
// calls just load_begin hands it over, and the others leave it out.
class zul_layer_driver final : public layer_driver {
 public:
  int source_exists(const char* source, const char*) override { return zul_source_exists(source); }
  int has_feature_type(const char* source, const char*, int code, const char*) override {
    return zul_has_feature_type(source, code);
  }
  int server_name(char* out, int size) override { return zul_server_name(out, size); }
  int columns(const layer_record& r, std::vector<column_description>& out) override { return zul_columns(r, out); }
  int feature_shape(const layer_record& r, int fid, shape_ptr& out) override { return zul_feature_shape(r, fid, out); }
  int extent(layer_record& r, layer_extent& out) override { return zul_extent(r, out); }
  int open(layer_record& r, const std::vector<std::string>& names, int& handle) override {
    return zul_open(r, names, handle);
  }
  int close(int h) override { return zul_close(h); }
  int cursor_columns(int h, std::vector<column_description>& out) override { return zul_cursor_columns(h, out); }
  int set_window(int h, const double* box) override { return zul_set_window(h, box); }
  int first_near(int h, double x, double y, double d, int& fid) override { return zul_first_near(h, x, y, d, fid); }
  int first_update(int h, int& fid) override { return zul_first_update(h, fid); }
  int first(int h, int& fid) override { return zul_first(h, fid); }
  int next(int h, int& fid) override { return zul_next(h, fid); }
  int shape(int h, shape_ptr& out) override { return zul_shape(h, out); }
  int value(int h, const char* c, layer_value& out) override { return zul_value(h, c, out); }
  int put_value(int h, const char* c, double n, const char* t) override { return zul_put_value(h, c, n, t); }
  int engine_set(const layer_record& r, int kind, const double* box, int flag) override {
    return zul_engine_set(r, kind, box, flag);
  }
  int log_attach(const layer_record& r, const char* log) override { return zul_log_attach(r, log); }
  int set_mode(const layer_record& r, int mode) override { return zul_set_mode(r, mode); }
  int get_mode(const layer_record& r, int& mode) override { return zul_get_mode(r, mode); }
  int delete_selected(const layer_record& r) override { return zul_delete_selected(r); }
  int delete_feature(const layer_record& r, int fid) override { return zul_delete_feature(r, fid); }
  int save_selection(layer_record& r, const char* log) override { return zul_save_selection(r, log); }
  int load_begin(const layer_record& r, int attributes) override { return zul_load_begin(r, attributes); }
  int load_end(const layer_record&) override { return zul_load_end(); }
  int load_map(const layer_record&, int table, const std::vector<std::string>& old_names,
               const std::vector<std::string>& new_names) override {
    return zul_load_map(table, static_cast<int>(std::min(old_names.size(), new_names.size())), old_names, new_names);
  }
  int load_attributes(const layer_record&, int table, int rec) override { return zul_load_attributes(table, rec); }
  int load_label(const layer_record&, int file, int rec, int& f) override { return zul_load_label(file, rec, f); }
  int load_arc(const layer_record&, int file, int rec, int& f) override { return zul_load_arc(file, rec, f); }
  int load_polygon(const layer_record&, int pal, int arc, int rec, int& f) override {
    return zul_load_polygon(pal, arc, rec, f);
  }
  int load_arc_record(const layer_record&, const arcrec& arc, int& f) override { return zul_load_arc_record(arc, f); }
  int load_arc_list(const layer_record&, int store, int count, int arc, int& f) override {
    return zul_load_arc_list(store, count, arc, f);
  }
  int load_node(const layer_record&, int table, int arc, int node, int& f) override {
    return zul_load_node(table, arc, node, f);
  }
  int load_tic(const layer_record&, int file, int rec, int& f) override { return zul_load_tic(file, rec, f); }
  int load_annotation(const layer_record&, int file, int rec, int& f) override {
    return zul_load_annotation(file, rec, f);
  }
  int log_open(const layer_record& r, const char* column) override { return zul_log_open(r, column); }
  int log_close(const layer_record&) override { return zul_log_close(); }
  int store_annotation(const layer_record&, const annrec& rec, int words, int& f) override {
    return zul_store_annotation(rec, words, f);
  }
};

}  // namespace

layer_driver& zul_driver() {
  static zul_layer_driver d;
  return d;
}

void zul_report(int status) {
  // The status goes in first as %1%, so the database's own number, added for -51, becomes %2%.
  mesintC(status);
  if (status == -51) {
    mesintC(zcl_dbms_error());
    nonftlC("ZUL Error(%1%) DATABASE LEVEL I/O ERROR OCCURRED(%2%)", -1);
    return;
  }
  nonftlC(status >= -106 && status <= -1 ? status_text(status) : "ZUL Error(%1%)", -1);
}

int zul_connected() { return state.connected; }
int zul_units() { return state.units; }

int zul_describe(const char* source, zcl_layer_desc& out) {
  char* end = nullptr;
  // A source that begins with a number is taken as a layer number and other text as a name: 12 and
  // 12A both ask for layer 12, ROADS is looked up by name.
  const long n = std::strtol(source ? source : "", &end, 10);
  if (end && end != source) return zcl_layer_by_number(static_cast<int>(n), out);
  return zcl_layer_by_name(source ? source : "", out);
}

int zul_connect(const char* server, const char* instance, const char* user, const char* password) {
  // One connection exists at a time, so an open one is closed first; null skips the comparison of
  // dataset names.
  if (state.connected) zul_disconnect(nullptr);
  int st = zcl_connect(server, instance, user, password);
  if (st != 0) {
    meschrC(server ? server : "", 0);
    meschrC(instance ? instance : "", 0);
    meschrC(user ? user : "", 0);
    nonftlC("Unable to connect to %1%, %2%, for %3%", -1);
    zul_report(st);
    return -1;
  }
  zcl_dataset_desc desc;
  if ((st = zcl_dataset_describe(desc)) != 0) {
    nonftlC("Unable to describe dataset.", -1);
    zcl_disconnect();
    zul_report(st);
    return -4;
  }
  // Grid sizes are multiplied by the units, so a zero or negative value from the engine falls back
  // to 1.
  state.units = desc.units > 0 ? desc.units : 1;
  // From here each failing step takes back the ones before it, so a failed connect leaves no
  // connection open.
  if ((st = zcl_shape_new(state.static_shape, 0)) != 0) {
    nonftlC("Unable to allocate feature memory.", -1);
    zcl_disconnect();
    zul_report(st);
    return -11;
  }
  state.streams.clear();
  state.streams.resize(5);
  if (!state.version) state.version = std::make_unique<zcl_version>();
  if ((st = zcl_server_version(*state.version)) != 0) {
    nonftlC("Unable to get Server version information.", -1);
    zcl_shape_free(state.static_shape);
    zcl_disconnect();
    zul_report(st);
    return -11;
  }
  // zul_type_names looks for kinds in lower case, so the kind is lowered before the call.
  // connected is set last, after all steps have worked.
  for (char& c : state.version->kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  zul_type_names();
  state.connected = 1;
  return 0;
}

// The connected dataset's description; a failure is reported (with its
// status unless `plain`) and drops the connection (false).
static bool describe_dataset(zcl_dataset_desc& desc, bool plain = false) {
  const int st = zcl_dataset_describe(desc);
  if (st == 0) return true;
  if (plain) {
    nonftlC("Unable to describe dataset.", -1);
  } else {
    mesintC(st);
    nonftlC("Unable to describe dataset, error (%1%).", -1);
  }
  // Clearing the flag makes later calls answer -2 instead of using a connection that has been
  // dropped.
  state.connected = 0;
  zcl_disconnect();
  zul_report(st);
  return false;
}

int zul_dataset_check(const char* dataset, int plain) {
  if (!state.connected) return -2;
  zcl_dataset_desc desc;
  if (!describe_dataset(desc, plain != 0)) return -4;
  // Names are compared with case, and a null name counts as empty. 1 means that the connection
  // works but belongs to another dataset.
  return std::strcmp(desc.name, dataset ? dataset : "") == 0 ? 0 : 1;
}

int zul_disconnect(const char* dataset) {
  // Nothing to disconnect counts as success. Given a name, the connection is closed if it is that
  // dataset's; null or an empty name closes it whatever the dataset.
  if (!state.connected) return 0;
  if (dataset && *dataset) {
    zcl_dataset_desc desc;
    if (!describe_dataset(desc)) return -4;
    if (std::strcmp(desc.name, dataset) != 0) return 1;
  }
  state.streams.clear();
  zcl_shape_free(state.static_shape);
  zcl_disconnect();
  state.connected = 0;
  state.version.reset();
  state.type_names.clear();
  return 0;
}

int zul_server_name(char* out, int size) {
  if (size <= 0) return 0;
  // out holds a terminated string on every way out from here: empty without a connection, which
  // still returns 0, empty after a failure, or the dataset's name cut to size.
  out[0] = '\0';
  if (!state.connected) return 0;
  zcl_dataset_desc desc;
  if (!describe_dataset(desc)) return -4;
  std::snprintf(out, static_cast<size_t>(size), "%s", desc.name);
  return 0;
}

int zul_source_exists(const char* source) {
  if (!state.connected) return -2;
  zcl_layer_desc d;
  const int st = zul_describe(source, d);
  if (st == -25) return -2;
  if (st == -20) return 0;
  if (st == 0) return 1;
  // Other statuses are moved down by 9000 to keep clear of the driver's own codes: -10 becomes
  // -9010, whereas a plain -2 would read as not connected.
  return st - 9000;
}

int zul_has_feature_type(const char* source, int feature_type) {
  if (!state.connected) return -2;
  zcl_layer_desc d;
  const int st = zul_describe(source, d);
  if (st == -25) return 2;
  if (st == -20) return 0;
  if (st != 0) return st - 9000;
  // A layer with mask 0x0E holds type 2, as 0x0E and 0x3E have 0x0E in common, but not type 3, as
  // 0x0E and 0x30 share no bit.
  return (d.mask & entity_mask(feature_type)) != 0 ? 1 : 0;
}

namespace {
// Describe the layer of a record, reporting a failure.
int described(const layer_record& r, zcl_layer_desc& d) {
  if (int st = zul_describe(r.source, d)) {
    zul_report(st);
    return -5;
  }
  return 0;
}
}  // namespace

int zul_get_mode(const layer_record& r, int& mode) {
  if (!state.connected) return -2;
  zcl_layer_desc d;
  if (int rc = described(r, d)) return rc;
  mode = (d.mask & ZUL_LOAD_ONLY) ? 2 : 1;
  return 0;
}

// The layer table's form: the mode, or the failing code.
int zul_get_mode(const layer_record& r) {
  int mode = 0;
  const int rc = zul_get_mode(r, mode);
  return rc == 0 ? mode : rc;
}

int zul_set_mode(const layer_record& r, int mode) {
  if (!state.connected) return -2;
  zcl_layer_desc d;
  if (int rc = described(r, d)) return rc;
  const int current = (d.mask & ZUL_LOAD_ONLY) ? 2 : 1;
  // Mode 2 is load only and 1 is not; a layer already in the wanted mode is left alone without an
  // engine call.
  if (current == mode) return 0;
  if (int st = zcl_layer_load_only(d.number, mode == 2 ? 1 : 0)) {
    zul_report(st);
    return -6;
  }
  return 0;
}

int zul_engine_set(const layer_record& r, int kind, const double* box, int flag) {
  if (!state.connected) return -2;
  zcl_layer_desc d;
  if (int rc = described(r, d)) return rc;
  // The flag picks between the two lock modes and has no part in a release; the box is read for
  // kind 2 alone. Each kind sets its own failure code for the shared report at the end.
  const int mode = flag == 0 ? 2 : 1;
  int st = 0, code = 0;
  if (kind == 1) {
    st = zcl_lock_layer(d.number, mode);
    code = -15;
  } else if (kind == 2) {
    zcl_envelope e;
    zul_box_to_envelope(e, box);
    st = zcl_lock_area(d.number, mode, e);
    code = -16;
  } else if (kind == 3) {
    st = zcl_locks_release(d.number);
    code = -17;
  } else {
    return -1;
  }
  if (st != 0) {
    zul_report(st);
    return code;
  }
  return 0;
}

int zul_columns(const layer_record& r, std::vector<column_description>& out) {
  if (!state.connected) return -2;
  zcl_layer_desc d;
  if (int rc = described(r, d)) return rc;
  zcl_column_list_ptr list;
  if (int st = zcl_columns_describe(d.number, list)) {
    st = translated(st);
    // A layer without an attribute table simply has no columns: the list is emptied and the call
    // succeeds. Other failures give -8.
    if (st == -37) {
      out.clear();
      return 0;
    }
    return -8;
  }
  return columns_of(list.get(), out);
}

int zul_feature_shape(const layer_record& r, int fid, shape_ptr& out) {
  if (!state.connected) return -2;
  zcl_layer_desc d;
  if (int rc = described(r, d)) return rc;
  zcl_shape temp;
  zcl_shape_new(temp, 0);
  if (int st = zcl_feature_get(d.number, fid, temp)) {
    zcl_shape_free(temp);
    zul_report(st);
    return -70;
  }
  out = zul_shape_from_engine(temp);
  zcl_shape_free(temp);
  return out ? 0 : -22;
}

int zul_extent(layer_record& r, layer_extent& out) {
  if (!state.connected) return -2;
  out = layer_extent{};
  // Without a search or filter the engine's statistics give the extent in one call, with the query
  // handed over if there is one. Otherwise the features have to be walked and their boxes merged.
  if (r.search_method == 0 && r.filter_method == 0) {
    zcl_layer_desc d;
    if (int rc = described(r, d)) return rc;
    zcl_envelope e;
    int zlo = 0, zhi = 0;
    if (int st = zcl_layer_statistics(d.number, r.query[0] ? 0 : 1, e, zlo, zhi, r.query)) {
      zul_report(st);
      return -18;
    }
    zul_envelope_to_box(out.v, e);
    out.v[4] = zlo;
    out.v[5] = zhi;
    return 0;
  }
  bool first = true;
  return walk_selection(r, [&](int handle, int) {
    shape_ptr s;
    if (zul_shape(handle, s) == 0 && s) {
      if (s->count > 0) {
        // The first box replaces the start values and is not merged with them, so they cannot
        // widen the extent: boxes from 100 to 200 and from 150 to 300 give 100 to 300.
        if (first) {
          std::memcpy(out.v, s->box, sizeof s->box);
          first = false;
        } else {
          boxmaxC(out.v, s->box);
        }
      }
      // The shape belongs to this step and is freed before the next one is fetched. A shape that
      // cannot be had, or has no points, does not stop the walk.
      shape_free(*s);
    }
    return 0;
  });
}

int zul_delete_selected(const layer_record& r) {
  if (!state.connected) return -2;
  // With nothing to narrow the selection, the features go in one engine call instead of one call
  // each. The query has to be tested too, since it alone can select.
  if (r.search_method == 0 && r.filter_method == 0 && r.query[0] == '\0') {
    zcl_layer_desc d;
    if (int rc = described(r, d)) return rc;
    if (int st = zcl_layer_delete(d.number, 0)) {
      zul_report(st);
      return -10;
    }
    return 0;
  }
  // The walk needs a record it may hand to the stream; the selection is
  // only read.
  return walk_selection(const_cast<layer_record&>(r), [&](int handle, int fid) {
    if (int st = zcl_feature_delete(zul_stream_of(handle)->description.number, fid)) {
      zul_report(st);
      return -70;
    }
    return 0;
  });
}

int zul_log_attach(const layer_record& r, const char* log) {
  if (!state.connected) return -2;
  zcl_layer_desc d;
  if (int rc = described(r, d)) return rc;
  int layer = 0, fid = 0;
  // The first entry is read to learn which layer the log belongs to. An empty log, status -4, has
  // nothing to attach and counts as success.
  const int st = zcl_log_first(log, layer, fid, 0);
  if (st == -4) return 0;
  if (st != 0) {
    zul_report(st);
    return -6;
  }
  zcl_stream_end();
  if (layer != d.number) {
    nonftlC("Logfile does not belong to given layer", -1);
    return -100;
  }
  if (int a = zcl_log_attach(log)) {
    zul_report(a);
    return -70;
  }
  return 0;
}

int zul_delete_feature(const layer_record& r, int fid) {
  if (!state.connected) return -2;
  zcl_layer_desc d;
  if (int rc = described(r, d)) return rc;
  if (int st = zcl_feature_delete(d.number, fid)) {
    zul_report(st);
    return -70;
  }
  return 0;
}

int zul_save_selection(layer_record& r, const char* log_name) {
  int handle = -1;
  if (zul_open(r, {}, handle) != 0) return -1;
  zul_stream* s = zul_stream_of(handle);
  int log = 0;
  int result = 0;
  if (int st = zcl_log_open(log_name, 1, log)) {
    zul_report(st);
    zul_close(handle);
    return -7;
  }
  if (int rc = zul_prepare_search(handle, 0)) {
    zcl_log_close(log);
    zul_close(handle);
    return rc;
  }
  const int layer = s->description.number;
  const int method = zul_engine_method(r.search_method);
  // Without a filter the engine writes the whole selection to the log itself. With a filter the
  // ids are fetched one at a time and added, after zul_prepare_search has set the search up.
  if (r.filter_method == 0) {
    const int n = s->attribute_mode ? zcl_log_by_query(log, layer, r.query)
                                    : zcl_log_by_search(log, layer, method, r.query);
    if (n < 0) {
      zcl_log_close(log);
      zcl_log_delete(log_name);
      zul_report(n);
      result = -31;
    }
  } else {
    int fid = 0;
    int st = s->attribute_mode ? zcl_query_fid_first(layer, fid, r.query)
                               : zcl_search_fid_first(layer, method, fid, r.query, 0);
    while (st == 0) {
      if ((st = zcl_log_add(log, layer, fid)) != 0) break;
      int l = 0;
      st = s->attribute_mode ? zcl_fid_next(l, fid) : zcl_search_fid_next(fid);
    }
    // -3 and -4 are the ends of a search and of a query; another status, from a fetch or from an
    // add, leaves the log half filled, so it is deleted.
    if (st != 0 && st != -3 && st != -4) {
      zcl_log_close(log);
      zcl_log_delete(log_name);
      zul_report(st);
      result = -33;
    }
  }
  // On success the log is still open and is closed here; both failure branches have closed and
  // deleted it already. A stream that fails to end also costs the log.
  if (result == 0) {
    zcl_log_close(log);
    if (int st = zcl_stream_end()) {
      zcl_log_delete(log_name);
      result = st;
    }
  } else {
    zcl_stream_end();
  }
  zul_close(handle);
  return result;
}

int zul_delete_selection(const char* log) {
  zcl_log_delete(log);
  return 0;
}

int zul_read_selection(const char* log, int n, int& fid) {
  if (!state.connected) return -2;
  int layer = 0;
  if (int st = zcl_log_first(log, layer, fid, 0)) {
    zul_report(st);
    return -6;
  }
  // n counts from 1: for n = 3 the first entry is read above and the loop steps twice. Each call
  // starts over at the first entry, so the cost grows with n.
  for (int k = 1; k < n; ++k)
    if (int st = zcl_fid_next(layer, fid)) {
      zcl_stream_end();
      zul_report(st);
      return -19;
    }
  zcl_stream_end();
  return 0;
}

int zul_selection_count(const char* log, int& count) {
  if (!state.connected) return -2;
  int handle = 0;
  if (int st = zcl_log_open(log, 2, handle)) {
    zul_report(st);
    return -7;
  }
  // A negative count is an engine status. The log is closed before the test so that both outcomes
  // close it, and the caller's count becomes 0 instead of the status.
  count = zcl_log_count(handle);
  zcl_log_close(handle);
  if (count < 0) {
    zul_report(count);
    count = 0;
    return -20;
  }
  return 0;
}

zul_stream* zul_stream_of(int handle) {
  // Null is returned for a handle out of range and for a slot whose stream has been closed, so
  // callers have one test for both.
  if (handle < 0 || handle >= static_cast<int>(state.streams.size())) return nullptr;
  return state.streams[static_cast<size_t>(handle)].get();
}

int zul_stream_table_size() { return static_cast<int>(state.streams.size()); }

int zul_values_alloc(zcl_column_list& list) {
  for (zcl_column& c : list.columns) {
    c.blob = zcl_blob{};
    c.value.clear();
    c.has_value = false;
    if (c.type == COL_BLOB) continue;
    // A string gets room for 2 bytes past its size, so a column of size 10 has 12 bytes and the
    // terminator that zul_value writes at index 10 fits. BLOBs keep their data in the blob member
    // and get no buffer.
    const int size = c.size + (c.type == COL_STRING ? 2 : 0);
    if (size <= 0) continue;
    c.value.assign(static_cast<size_t>(size), 0);
    c.has_value = true;
  }
  return 0;
}

int zul_open(layer_record& layer, const std::vector<std::string>& names, int& handle) {
  if (!state.connected) return -2;
  size_t slot = 0;
  while (slot < state.streams.size() && state.streams[slot]) ++slot;
  // The table grows by 5 slots, so with 5 in use the new stream takes slot 5. The streams
  // themselves are held by pointer and do not move.
  if (slot == state.streams.size()) state.streams.resize(state.streams.size() + 5);
  // The stream is built outside the table and moved in at the very end, so a failure on the way
  // leaves the slot free.
  auto s = std::make_unique<zul_stream>();
  if (int st = zul_describe(layer.source, s->description)) {
    zul_report(st);
    return -5;
  }
  const int n = static_cast<int>(names.size());
  if (n > 0) {
    if (int st = zcl_columns_select(s->description.number, s->columns, n, names)) {
      st = translated(st);
      return st == -37 ? -9 : -13;
    }
    zul_values_alloc(*s->columns);
  }
  s->column_count = n;
  // A shape that cannot be made ends this open only: the connection and
  // the other streams stay as they are.
  if (int st = zcl_shape_new(s->feature, 0)) {
    nonftlC("Unable to allocate feature memory.", -1);
    zul_report(st);
    return -11;
  }
  // The record is borrowed, not copied: it has to stay in place until zul_close, because each
  // first call reads the query and search method from it.
  s->layer = &layer;
  state.streams[slot] = std::move(s);
  handle = static_cast<int>(slot);
  return 0;
}

int zul_close(int handle) {
  zul_stream* s = nullptr;
  if (int rc = checked(handle, s)) return rc;
  // zul_next clears positioned before it fetches, so a fetch that it has run to the end is not
  // ended a second time here.
  if (s->positioned) {
    end_fetch(*s);
    zcl_constraints_clear();
  }
  // Null is bound in both ways before the reset below destroys the column list.
  if (s->column_count > 0) {
    zcl_bind_columns(s->description.number, nullptr, 2);
    zcl_bind_columns(s->description.number, nullptr, 1);
  }
  zcl_shape_free(s->feature);
  if (s->search_shape_made) zcl_shape_free(s->search_shape);
  if (s->filter_shape_made) zcl_shape_free(s->filter_shape);
  state.streams[static_cast<size_t>(handle)].reset();
  return 0;
}

int zul_cursor_columns(int handle, std::vector<column_description>& out) {
  zul_stream* s = nullptr;
  if (int rc = checked(handle, s)) return rc;
  return columns_of(s->columns.get(), out);
}

int zul_set_window(int handle, const double* box) {
  zul_stream* s = zul_stream_of(handle);
  if (!s) return -3;
  // Clipping is off until the tests below ask for it, so a window set again with a box around the
  // whole layer takes the old clip away.
  s->clip = 0;
  if (!state.connected) return -2;
  layer_record& r = *s->layer;
  if (!r.extent_known) {
    zcl_layer_desc d;
    if (int rc = described(r, d)) return rc;
    zcl_envelope e;
    int zlo = 0, zhi = 0;
    if (int st = zcl_layer_statistics(d.number, 1, e, zlo, zhi, nullptr)) {
      zul_report(st);
      return -18;
    }
    zul_envelope_to_box(r.extent, e);
    r.extent_known = 1;
  }
  const double* x = r.extent;
  // A box that covers the layer needs no clip. For an extent of 0, 0, 100, 100 the box -10, -10,
  // 200, 200 ends here, while 50, 50, 200, 200 goes on to be cut to 50, 50, 100, 100.
  if (x[0] >= box[0] && x[1] >= box[1] && x[2] <= box[2] && x[3] <= box[3]) return 0;
  s->clip = 1;
  const double clip[4] = {std::max(box[0], x[0]), std::max(box[1], x[1]), std::min(box[2], x[2]),
                          std::min(box[3], x[3])};
  zul_box_to_envelope(s->clip_envelope, clip);
  return 0;
}

int zul_first_near(int handle, double x, double y, double distance, int& fid) {
  return fetch_first(handle, fid, 0, true, x, y, distance);
}

int zul_first(int handle, int& fid) { return fetch_first(handle, fid, 0, false, 0, 0, 0); }

int zul_first_update(int handle, int& fid) { return fetch_first(handle, fid, 1, false, 0, 0, 0); }

int zul_next(int handle, int& fid) {
  zul_stream* s = nullptr;
  if (int rc = checked(handle, s)) return rc;
  if (!s->positioned) return -14;
  // The flag is cleared before the fetch and set again by fetched on success. After the end or a
  // failure another zul_next therefore answers -14.
  s->positioned = 0;
  blobs_release(s->columns.get());
  const int st = s->attribute_mode ? zcl_query_next(s->feature) : zcl_search_next(s->feature);
  return fetched(*s, st, -33, fid);
}

int zul_shape(int handle, shape_ptr& out) {
  zul_stream* s = nullptr;
  if (int rc = checked(handle, s)) return rc;
  if (!s->positioned) return -14;
  out = zul_shape_from_engine(s->feature);
  return out ? 0 : -22;
}

int zul_value(int handle, const char* column, layer_value& out) {
  zul_stream* s = nullptr;
  if (int rc = checked(handle, s)) return rc;
  if (!s->positioned) return -14;
  zcl_column* c = nullptr;
  if (s->columns)
    for (zcl_column& k : s->columns->columns)
      if (strcasecmp(k.name.c_str(), column) == 0) {
        c = &k;
        break;
      }
  if (!c) return 1;
  out = layer_value{};
  out.type = c->type;
  auto read = [&](auto v) {
    // memcpy reads the value whatever the buffer's alignment; a buffer too short leaves the 0
    // passed in.
    if (c->value.size() >= sizeof v) std::memcpy(&v, c->value.data(), sizeof v);
    return static_cast<double>(v);
  };
  switch (c->type) {
    case COL_SMALLINT: out.number = read(int16_t{}); break;
    case COL_INTEGER: out.number = read(int32_t{}); break;
    case COL_REAL: out.number = read(float{}); break;
    case COL_DOUBLE: out.number = read(double{}); break;
    case COL_STRING: {
      if (c->value.size() < static_cast<size_t>(c->size) + 1) return 1;
      char* t = reinterpret_cast<char*>(c->value.data());
      t[c->size] = '\0';
      // Trailing blanks and zero bytes are cut in place: ABC padded to a size of 6 becomes ABC,
      // while length stays 6. The text points into the stream's own buffer, so it has to be used
      // or copied before the next fetch or zul_close.
      for (int i = c->size - 1; i >= 0 && (t[i] == ' ' || t[i] == '\0'); --i) t[i] = '\0';
      out.text = t;
      out.length = c->size;
      break;
    }
    case COL_BLOB: {
      const zcl_blob& b = c->blob;
      // The stated length is held to the number of bytes really there, so a reader cannot run past
      // the data.
      const int length = std::min(b.length, static_cast<int>(b.data.size()));
      const unsigned char* d = b.data.data();
      // The first 4 bytes, read as a big-endian number, mark an annotation record by the value 71;
      // the length is tested first so that they exist.
      if (length >= 4 && ((d[0] << 24) | (d[1] << 16) | (d[2] << 8) | d[3]) == 71) {
        // An annotation record: the stored BLOB stays big-endian; the
        // caller gets a native-order copy after the marker.
        s->annotation.assign(d, d + length);
        zul_annotation_order(1, s->annotation.data(), length);
        out.bytes = s->annotation.data() + 4;
        out.length = length - 4;
      } else {
        out.bytes = length > 0 ? d : nullptr;
        out.length = length;
      }
      break;
    }
    case COL_DATE: out.date = &c->date; break;
    default: out.number = 0; break;
  }
  return 0;
}

void zul_column_set(zcl_column& c, double number, const char* text) {
  // A column whose buffer is too small for its type keeps its old value. The casts below drop the
  // fraction for the integer types, so 12.9 is stored as 12.
  auto write = [&](auto v) {
    if (c.value.size() >= sizeof v) std::memcpy(c.value.data(), &v, sizeof v);
  };
  switch (c.type) {
    case COL_SMALLINT: write(static_cast<int16_t>(number)); break;
    case COL_INTEGER: write(static_cast<int32_t>(number)); break;
    case COL_REAL: write(static_cast<float>(number)); break;
    case COL_DOUBLE: write(number); break;
    case COL_STRING: {
      if (c.value.size() < static_cast<size_t>(c.size) + 1) break;
      // Clearing first removes the rest of a longer old text; new text is cut to the column's
      // size.
      std::memset(c.value.data(), 0, c.value.size());
      const size_t n = std::min(std::strlen(text ? text : ""), static_cast<size_t>(c.size));
      if (n) std::memcpy(c.value.data(), text, n);
      c.value[static_cast<size_t>(c.size)] = 0;
      break;
    }
    case COL_DATE: {
      // The number packs the date as year * 10000 + month * 100 + day. Once the year is taken off,
      // a rest of 425 gives month 4 and day 25. A tm counts years from 1900 and months from 0,
      // hence the subtractions below.
      const int year = static_cast<int>(number / 10000);
      const int month = static_cast<int>((number - year * 10000.0) / 100);
      const int day = static_cast<int>(number - year * 10000.0 - month * 100.0);
      c.date = std::tm{};
      c.date.tm_year = year - 1900;
      c.date.tm_mon = month - 1;
      c.date.tm_mday = day;
      break;
    }
    default: break;
  }
}

int zul_put_value(int handle, const char* column, double number, const char* text) {
  zul_stream* s = nullptr;
  if (int rc = checked(handle, s)) return rc;
  // Writing needs a current feature and a set of update columns; zul_first_update is the first
  // call that asks zul_prepare_search for an update.
  if (!s->positioned || !s->update_columns) return -14;
  for (zcl_column& c : s->update_columns->columns) {
    if (strcasecmp(c.name.c_str(), column) != 0) continue;
    zul_column_set(c, number, text);
    // The change goes to the engine at once, one update for each value put. A column name that
    // matches nothing changes nothing and answers 0.
    if (int st = zcl_feature_update(s->feature.layer, s->feature.fid, 0)) {
      zul_report(st);
      return -10;
    }
  }
  return 0;
}

void zul_annotation_order(int direction, unsigned char* data, int length) {
  if (!data || length < 4) return;
  // The fixed part takes 137 words of 4 bytes, 548 bytes in all, and n counts the pairs of doubles
  // after it, 4 words each. With 612 bytes there are 153 words, less 137 leaves 16, so n is 4 and
  // the last call below swaps 8 doubles.
  const int n = std::max(0, (length / 4 - 137) / 4);
  // Swap `count` values of `width` bytes from byte `at`, as far as they fit.
  auto swap = [&](int at, int width, int count) {
    if (at >= length) return;
    // A value that is not there in full is left alone: with 120 bytes the doubles at 116 have 4
    // bytes left, and none is swapped.
    count = std::min(count, (length - at) / width);
    if (count <= 0) return;
    unsigned char* p = data + at;
    // Direction 1 goes from the stored big-endian order to native order, any other value the way
    // back.
    if (direction == 1) {
      if (width == 2) SWI2BN(p, count);
      else if (width == 4) SWI4BN(p, count);
      else SWD8BN(p, count);
    } else {
      if (width == 2) SWI2NB(p, count);
      else if (width == 4) SWI4NB(p, count);
      else SWD8NB(p, count);
    }
  };
  // The calls follow the record's layout: 4-byte words up to byte 36, 2-byte values up to 116, 3
  // doubles up to 140, 10 doubles from 460, 2 words at 540 and the doubles from 548. Bytes 140 to
  // 459 keep their order. Both directions share these offsets and widths, so a record swapped one
  // way and back comes out unchanged.
  swap(0, 4, 3);
  swap(12, 4, 1);
  swap(16, 4, 5);
  swap(36, 2, 40);
  swap(116, 8, 3);
  swap(460, 8, 10);
  swap(540, 4, 2);
  swap(548, 8, 2 * n);
}
