// "Braxlow Q520 0.4": the v2.1 map whose first partition is written in
// place (a bad block's logical block is not programmed on that socket), and
// a socket with block 7 bad cannot take any later partition.
#include "schemes/multipartition/BBMgr_QualcommMPF_21.h"

class BBMgr_BX_Q520_04 : public QmpV21Map {
    BB_SCHEME(BBMgr_BX_Q520_04, QmpV21Map, 0xB6);

protected:
    const char* ShortOfBlocksText() const override { return DUT_SHORT_TEXT; }
    bool FirstPartitionInPlace() const override { return true; }
    bool Block7Checked() const override { return true; }
    u32 MarkWordOfPosition(u32 r) const override { return r; }
};
