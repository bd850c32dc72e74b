// "Qualcomm Multiple Partition style": the multi-partition map with the
// gaps taken out of the program selection and the spare-area mark array
// that the job's mark settings extend.
#ifndef SCHEMES_MULTIPARTITION_BBMGR_QUALCOMMMPF_H
#define SCHEMES_MULTIPARTITION_BBMGR_QUALCOMMMPF_H

#include "schemes/multipartition/QmpPartitionMap.h"

class BBMgr_QualcommMPF : public QmpPartitionMap {
public:
    using QmpPartitionMap::QmpPartitionMap;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    ~BBMgr_QualcommMPF() override;
};

#endif
