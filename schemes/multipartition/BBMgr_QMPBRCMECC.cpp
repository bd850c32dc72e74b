// "QMP with BRCM ECC": "Qualcomm Multiple Partition style" under a name of
// its own; it computes no ECC and reports under that scheme's file.
#include "platform/Runtime.h"
#include "schemes/multipartition/BBMgr_QualcommMPF.h"

class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
    BB_SCHEME_OWN_DTOR(BBMgr_QMP_BRCM_ECC, BBMgr_QualcommMPF, 0xE7);

public:
    void Constructed() override
    {
        BBMgr_QualcommMPF::Constructed();
        dbgprintf("BBMgr_QMP_BRCM_ECC construct\n");
    }
    void Initialize() override
    {
        dbgprintf("BBMgr_QMP_BRCM_ECC Initialize()\n");
        m_scheme_file = "BBMgr_QualcommMPF";
        BBMgr_QualcommMPF::Initialize();
    }
    ~BBMgr_QMP_BRCM_ECC() override { dbgprintf("BBMgr_QMP_BRCM_ECC Destruct()\n"); }
};
