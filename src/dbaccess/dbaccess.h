// The database and server layer: the client of the server processes
// (server channels, call-backs), the table channels of the shared segment
// and the connection and transaction routines of the feature call table.
#pragma once
#include <string>

#include "dbaccess/segment.h"

// Every internal operation answers a reply: a negative status is a failure
// and the text its message.
struct DbReply {
  int status = 0;
  std::string text;
};

// ---- server channels (feature slots 5..7, base slot 78)
void csa_init();
void csa_attach_id(const char* text, int length);
int csa_shutdown();
void CsaCheckForCallback();

DbReply CsaConnect();
int CsaShmAttach();
DbReply csa_start_server(csa::ServerIdentity identity);
DbReply csa_stop_server(int channel);
DbReply CsaCall(int channel, int code);
using CsaHandler = DbReply (*)(DbReply);
void CsaEventHandle(int event, CsaHandler handler);
// The server channel of a name (folded to lower case outside quotes in
// place): the channel, -6 without a segment, -10 when none is active.
int csa_find_server(std::string& name);
DbReply csa_server_list();
DbReply csa_server_describe(int channel);
DbReply csa_check_server(int channel);
// The next buffer of rows of table channel t from its server's row ring,
// without a request: true with the reply the fetch would give (the rows in
// the table channel), false when the ring holds none to come for it.
bool csa_ring_fetch(int t, DbReply& reply);
int csa_started_by_host();

// The mapped segment of this process, or nullptr before it is attached.
// The row paths ask for it several times a value: it is a plain read of
// the address the segment keeps up to date as it maps and unmaps.
namespace csa {
extern Segment* client_segment;
}
inline csa::Segment* csa_segment() { return csa::client_segment; }
// The owner id naming the segment and semaphores (0 before slot 5).
unsigned csa_owner_id();
// Seconds an attached process waits for the owner to start a server:
// $QOR_CSA_WAIT when set to a positive number, else 120.
int csa_callback_wait_seconds();

// ---- table channels and requests
DbReply dbi_table_channel_claim();
void dbi_table_channel_free(int table_channel);
DbReply dbi_send_statement(int server_channel, int table_channel, const std::string& text);
DbReply dbi_request_fetch(int table_channel, int fetch_argument);
DbReply dbi_request_update(int table_channel);
DbReply dbi_request_insert(int table_channel);
DbReply dbi_request_delete(int table_channel);
DbReply dbi_request_close(int table_channel);
DbReply dbi_request_blobs(int table_channel);

// ---- text helpers
void dbi_fold_lower(char* text);
void dbi_fold_lower(std::string& text);
void dbi_fold_upper(char* text);
const char* dbi_skip_blanks(const char* text);
void dbi_trim_right(char* text);
// Enclose in single quotes with inner quotes doubled when the text begins
// with a blank or holds a quote; a result over 1023 characters is refused
// (false) and the text stays unchanged.
bool dbi_quote_literal(std::string& text);
void dbi_quote_literal(char* text);  // `text` holds at least 1024 bytes
// The same on a blank-padded field, written back blank-padded (a result
// longer than the field is refused and the field stays unchanged).
void dbi_quote_literal_field(char* text, int length);

// ---- connections and transactions (feature slots 8..15, 63, 64)
void dbi_connect(const char* list, int length, const int& count, int& status);
void dbi_disconnect(const char* name, int length);
void dbi_commit_all();
void dbi_rollback_all();
int dbi_rollback(const char* name, int length, int& status);
int dbi_commit(const char* name, int length, int& status);
int dbi_control_all(const int& type, const int& option, int& status);
int dbi_control(const char* name, int length, const int& type, const int& option, int& status);
void dbi_noop3(void*, void*, void*);
void dbi_noop4(void*, void*, void*, void*);

// The directory where a connected server keeps large-object files it names
// itself (its connect answer's "blobdir=" line; "" when it gave none).
const std::string& dbi_server_blob_directory(int channel);
DbReply dbi_server_connect(const csa::ServerIdentity& identity);
DbReply dbi_server_disconnect(int channel);
int dbi_idbsctC(const std::string& name, int type, int option);
