// Enumerations shared by the algorithm classes and the host.
#ifndef ALGORITHM_TYPES_H
#define ALGORITHM_TYPES_H

#include "nand_types.h"

// Holds no data or methods: the class gives the algorithm types, device operations and feature
// queries a common scope, which AlgImagePaging and ZelAlgorithm get by inheriting it.
class AlgorithmTypes {
public:
    enum ALGO_TYPE_E : u32 {
        ALGO_TYPE_BASE = 1,
        ALGO_TYPE_FLASH = 2,
        ALGO_TYPE_ENGINE = 5,
        // The top bit, clear of the small type numbers, so it can be combined with one: with
        // ALGO_TYPE_ENGINE it gives 0x80000005.
        ALGO_TYPE_POOL_FLAG = 0x80000000u
    };

    enum DEV_OP_E : u32 {
        IDCHECK = 0,
        BLANKCHECK = 1,
        ERASE = 2,
        PROGRAM = 3,
        VERIFY = 5,
        READ = 6,
        BBDETECT = 7,
        NO_OP = 23
    };

    typedef u8 OSC_FREQ_E;

    enum ALG_SUPPORT_QUERY_E : u32 {
        ALG_SUPPORT_IMAGE_PAGING = 0,
        ALG_SUPPORT_FAST_PV = 2
    };
};

enum PROG_API_TYPE_E : u32 {
    PROG_API_BASE = 1,
    PROG_API_FLASH = 2
};

// Results of the device operations returned to the host.
enum OP_RESULT_E : int {
    OP_PASS = 0,
    OP_ABORTED = 1,
    OP_TIMEOUT = 2,
    OP_BLANK_FAIL = 3,
    OP_PROG_FAIL = 6,
    OP_ERASE_FAIL = 10,
    OP_VERIFY_FAIL = 11,
    OP_READ_FAIL = 12
};

#endif
