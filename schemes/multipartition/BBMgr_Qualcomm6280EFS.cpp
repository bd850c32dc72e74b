// "Qualcomm MSM6280 EFS style": the EFS layout whose sockets may have no
// more bad blocks in all than the padding holds.
#include "schemes/multipartition/BBMgr_QualcommEFS.h"

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
    BB_SCHEME(BBMgr_Qualcomm6280EFS, BBMgr_QualcommEFS, 0x38);

protected:
    bool SocketCheck(u32 s) override
    {
        const u32 n = ListedBadCount(s, 0, m_dev_blocks - 1);
        if (n <= m_efs_padding)
            return true;
        PostForSocket("Reserved block array too small, need:%d blocks on DUT%d \n", n, s);
        return false;
    }
};
