// The host's window on the image for Program, Verify and Read.
#ifndef IMAGE_PAGE_INFO_H
#define IMAGE_PAGE_INFO_H

#include "nand_types.h"

// Image offsets count the data and the spare bytes of every page.
struct ImagePageInfo {
    u8* beg_data_p;       // first byte of the window
    u8* end_data_p;       // last byte of the window
    u32 img_offset_lo;    // byte offset of the window in the image, low word
    u32 img_offset_hi;    // and high word
    u32 beg_blk;          // first logical block of the window
    u32 num_blks;         // blocks in the window
    u8 data_src;          // where the data comes from; 4 = the mass-storage stream
    u8 host_flag0;        // host-side flags, passed through untouched
    u8 host_flag1;
    u16 host_flag2;
    u16 host_flag3;
    u8 host_flag4;
    u64 stream_offset;    // stream position of the window; all ones = none
};

enum { IMG_SRC_MASS_STORAGE = 4 };

#endif
