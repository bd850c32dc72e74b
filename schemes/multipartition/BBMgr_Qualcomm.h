// BBMgr_Qualcomm: "Skip Bad Blocks" under the name of the Qualcomm family,
// and the root of the multi-partition schemes. New image data needs no
// preparation here.
#ifndef SCHEMES_MULTIPARTITION_BBMGR_QUALCOMM_H
#define SCHEMES_MULTIPARTITION_BBMGR_QUALCOMM_H

#include "bbm/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void NewImageDataNotify() override {}
    ~BBMgr_Qualcomm() override;
};

#endif
