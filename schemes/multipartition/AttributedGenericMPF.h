// The generic multi-partition map whose partitions also carry an Attribute
// setting ("QMP Partition N Attribute", required), kept for the layouts
// that name it and used by none of them.
#ifndef SCHEMES_MULTIPARTITION_ATTRIBUTED_GENERIC_MPF_H
#define SCHEMES_MULTIPARTITION_ATTRIBUTED_GENERIC_MPF_H

#include <cstdio>

#include "schemes/multipartition/BBMgr_GenericMPF.h"

class AttributedGenericMPF : public BBMgr_GenericMPF {
public:
    using BBMgr_GenericMPF::BBMgr_GenericMPF;

    u32 m_part_attr[QMP_PARTITIONS] = {};

protected:
    // The generic map's settings and checks, then the 16 Attributes.
    void AttributedSetUp()
    {
        BBMgr_GenericMPF::Initialize();
        char name[48];
        for (u32 n = 1; n <= QMP_PARTITIONS; ++n) {
            std::snprintf(name, sizeof name, "QMP Partition %d Attribute", static_cast<int>(n));
            RequiredSettingGet(name, &m_part_attr[n - 1], __LINE__);
        }
    }
};

#endif
