// BIL, BIP and BSQ images: openers and the standard writer's header step.
#pragma once
#include "image/bil/bil_files.h"
#include "image/image.h"

int bil_open(img_handle& h, const char* path, int band, int mode, int type);
int bil_open_rgb(img_handle& h, const char* path, int red, int green, int blue, int mode, int type);
int bil_header_get(img_bil_header& out);
void bil_header_forget();
int std_header_write(img_handle& h, int type, const img_header_desc& header, const img_colormap_desc* cmap);
