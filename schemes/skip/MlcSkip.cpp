#include "schemes/skip/MlcSkip.h"

void MlcSkip::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                          ImagePageInfo& img)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    mode = DATA_MODE_GANG;
    if (PageLeftOut(blk, page, data[0])) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = nullptr;
    }
}

bool MlcSkip::MlcBlock0PageLeftOut(u32 blk, u32 page)
{
    return blk == 0 && ((page >= 2 && page <= 5) || page == 126 || page == 127);
}

bool MlcSkip::Mlc2Block0PageLeftOut(u32 blk, u32 page)
{
    return blk == 0 && ((page >= 4 && page <= 9) || page == 126 || page == 127);
}
