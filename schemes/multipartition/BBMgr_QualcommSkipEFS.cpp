// "Qualcomm MSM EFS Skip": the EFS layout whose image padding continues the
// code partition's walk up to the device start (for erasing); padding
// blocks that would reach the EFS area leave the erase selection.
#include "schemes/multipartition/BBMgr_QualcommEFS.h"

class BBMgr_QualcommSkipEFS : public EfsAreaMap {
    BB_SCHEME(BBMgr_QualcommSkipEFS, EfsAreaMap, 0x2B);

protected:
    bool PaddingMapped() const override { return true; }
};
