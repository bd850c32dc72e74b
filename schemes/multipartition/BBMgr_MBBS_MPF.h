// "Multi bad block scheme multi partition style": up to 16 partitions
// ("ALG_MBBS: Partition N Start/Length/Size", N from 0) in three groups,
// each with its own bad-block rule. Partitions 0 .. "ALG_MBBS: BBS 0
// partition" are written in place: a bad block's logical block is not
// programmed on that socket. The next ones up to "ALG_MBBS: BBS 1
// partition" are written in place by aligned pairs: a pair with a bad block
// is not programmed. The rest skip their bad blocks inside the partition.
#ifndef SCHEMES_MULTIPARTITION_BBMGR_MBBS_MPF_H
#define SCHEMES_MULTIPARTITION_BBMGR_MBBS_MPF_H

#include "schemes/multipartition/MbbsPartitionMap.h"

class BBMgr_MBBS_MPF : public MbbsPartitionMap {
public:
    using MbbsPartitionMap::MbbsPartitionMap;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    bool HasSpecialBBmark() override { return true; }
    // The blank check asks for page 0 of each block and leaves out the
    // sockets that do not program it.
    bool BBMDisturbBlankCheck() override { return true; }
    ~BBMgr_MBBS_MPF() override;

    // The last partition index of the in-place and of the pair group.
    u32 m_bbs_part[2] = {0, 1};

protected:
    bool SocketMap(u32 s) override;

private:
    // An in-place partition (pairs: two blocks at a time) of socket s;
    // false = it has no good block (pair) at all.
    bool InPlaceMap(u32 s, u32 p, u32 step);
};

#endif
