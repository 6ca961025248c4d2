// Routine-style bridges to the options table and the colour-file services:
// texts in are copied into fixed terminated buffers (longer ones are cut),
// texts out are copied back blank-padded into the caller's field, and the
// service's result goes into the status.
#pragma once

#include <cstdint>

void rt_cmykb_read(const char* name, int length, int& status);
void rt_cmykb_apply(const float& c, const float& m, const float& y, const float& k, float& c_out,
                    float& m_out, float& y_out, float& k_out);
void rt_cmykb_curve(const float* curve, const int& count, const float& value, float& result);
void rt_opt_read_stdin(int& status);
void rt_opt_read_file(const char* name, int length, int& status);
void rt_opt_reset();
void rt_opt_add_line(const char* line, int length, int& status);
void rt_opt_get_value(const char* keyword, int keyword_length, int& line, int& value, int& type,
                      char* text, int text_length, int& int_value, float& real_value, int& status);
void rt_opt_get_text(const char* keyword, int keyword_length, char* text, int text_length,
                     int& status);
void rt_opt_get_int(const char* keyword, int keyword_length, int& value, int& status);
void rt_opt_get_real(const char* keyword, int keyword_length, float& value, int& status);
void rt_opt_get_pen(int& pen, int& c, int& m, int& y, int& k, float& width, char* name,
                    int name_length, int& status);
// `includes` is eight fields of 128 characters.
void rt_opt_get_passes(int& pass, char* name, int name_length, float* angles, char* includes);
void rt_opt_font_kind(const int& font, int& kind);
void rt_opt_read_number(int& number);

void rt_hc_named_color(const char* name, int length, const float& tint, std::int32_t* record,
                       int& status);
void rt_hc_color_name(const std::int32_t* record, char* name, int length, float& tint,
                      int& status);
void rt_hc_color_spec(const std::int32_t* record, char* text, int length, int& status);
void rt_hc_color_text(const std::int32_t* record, char* text, int length, int& status);
void rt_hc_squeeze_name(const char* name, int length, char* squeezed, int squeezed_length);
void rt_hc_check_colorfile(int& status);
