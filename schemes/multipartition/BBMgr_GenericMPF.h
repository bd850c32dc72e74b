// "Generic Multiple Partition": the multi-partition map whose program
// selection holds the image blocks of the used partitions and nothing else.
// Partitions may be left unused anywhere in the table. Its mark array of
// spare words 0 and 5 is used on pages of at most 512 words.
#ifndef SCHEMES_MULTIPARTITION_BBMGR_GENERICMPF_H
#define SCHEMES_MULTIPARTITION_BBMGR_GENERICMPF_H

#include "schemes/multipartition/QmpPartitionMap.h"

class BBMgr_GenericMPF : public QmpPartitionMap {
public:
    using QmpPartitionMap::QmpPartitionMap;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    bool HasSpecialBBmark() override;
    ~BBMgr_GenericMPF() override;

protected:
    const char* ShortOfBlocksText() const override;
};

#endif
