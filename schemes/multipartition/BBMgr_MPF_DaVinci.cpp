// "MPF - Davinci": the strict multi-partition map of the TI DaVinci boot
// layout. Partitions 1 and 2 (the boot loaders) are written in place: a bad
// block keeps its logical block and that socket does not program it. Block
// 1 page 0 is the boot loader's descriptor and must carry its signature.
#include <cstdio>

#include "schemes/multipartition/StrictPartitionMap.h"
#include "schemes/skip/SmpPartitionSkip.h"

namespace {
// The host's current-operation codes of a program and a verify run: the
// jobs whose pages come from the image.
const int kOpProgram = 3;
const int kOpVerify = 13;
}  // namespace

class BBMgr_MPF_DaVinci : public StrictPartitionMap {
    BB_SCHEME(BBMgr_MPF_DaVinci, StrictPartitionMap, 0x11C);

public:
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;
    bool BBMDisturbBlankCheck() override { return true; }

protected:
    const char* BlockSettingName() const override { return "Kernel Block #"; }
    u32 BlockSettingDefault() const override { return 50; }
    const char* BuildLineFormat() const override
    {
        return "BBMgr_MPF_DaVinci was built on %s %s    Bbt-P?:%d dbg:%d";
    }
    bool InPlace(u32 p) const override { return p < 2; }
    bool InPlaceMap(u32 s, u32 p) override;
    void PrintMappedBlocks(u32 s) override;

private:
    void SignatureCheck(const u8* descriptor);
};

bool BBMgr_MPF_DaVinci::InPlaceMap(u32 s, u32 p)
{
    char text[112];
    const int skt = static_cast<int>(SocketNumChange(s + 1));
    if (m_part_bad_cnt[s][p] >= m_part_span[p]) {
        std::snprintf(text, sizeof text, "Not enough good blocks in partition %d on DUT%d \n",
                      static_cast<int>(p), skt);
        m_api_p->EvtLogPost(text);
        return false;
    }
    bool placed = true;
    u32 cursor = 0;
    for (u32 k = m_part_start[p]; k <= m_part_end[p]; ++k) {
        if (!IsListedBad(s, k))
            continue;
        ++cursor;
        if (m_dbg_level > 1) {
            std::snprintf(text, sizeof text,
                          "BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d EndP:%5d",
                          skt, static_cast<int>(p), static_cast<int>(cursor), static_cast<int>(k),
                          static_cast<int>(k), static_cast<int>(m_part_end[p]));
            m_api_p->EvtLogPost(text);
        }
        // Only blocks below the kernel block are left out on a socket where
        // they are bad; a bad block above it would receive image data, so
        // that socket cannot take the layout.
        if (k >= m_block_setting && placed) {
            std::snprintf(text, sizeof text,
                          "Bad block %d of in-place partition %d at or above the kernel block on "
                          "DUT%d \n",
                          static_cast<int>(k), static_cast<int>(p), skt);
            m_api_p->EvtLogPost(text);
            placed = false;
        }
    }
    return placed;
}

void BBMgr_MPF_DaVinci::PrintMappedBlocks(u32 s)
{
    MappedBlocksPrint(s, m_dbg_level > 1 ? UNMOVED_NOT_USED : UNMOVED_LEFT_OUT);
}

void BBMgr_MPF_DaVinci::SignatureCheck(const u8* d)
{
    // Bytes 1..3 are the upper bytes of the descriptor's little-endian magic
    // 0xA1ACEDxx; a descriptor with a zero among them is not one to check.
    if (d[1] == 0 || d[2] == 0 || d[3] == 0)
        return;
    if (d[1] == 0xED && d[2] == 0xAC && d[3] == 0xA1)
        return;
    char line[64];
    std::snprintf(line, sizeof line, "Image does not have proper Signature- %2X %2X %2X %2X!", d[1],
                  d[2], d[3], d[4]);
    m_api_p->EvtLogPost(line);
    SchemeError(ERR_LAYOUT, __LINE__, "Signature missing in image.");
}

void BBMgr_MPF_DaVinci::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                    ImagePageInfo& img)
{
    QmpPartitionMap::PageDataGet(blk, page, mode, data, img);
    if (blk >= m_block_setting)
        return;
    const int* op = m_api_p->CurrentOpGet();
    const bool fromImage = op != nullptr && (*op == kOpProgram || *op == kOpVerify);
    if (blk == 1 && page == 0 && fromImage) {
        const u8* d = nullptr;
        for (u32 s = 0; s < MAX_SOCKET_NUM && d == nullptr; ++s)
            d = data[s];
        if (d != nullptr)
            SignatureCheck(d);
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // The socket's own physical block: a skipping partition never lands
        // on a bad one, an in-place partition does.
        const u32 phys = m_blk_map.Get(s, blk);
        if (phys >= m_dev_blocks || !IsListedBad(s, phys))
            continue;
        SocketPageDrop(s, mode, data);
        if (m_dbg_level != 0 && page == 0) {
            char line[64];
            std::snprintf(line, sizeof line, "Device bad block igored DUT %x block#: %x",
                          static_cast<unsigned>(SocketNumChange(s + 1)),
                          static_cast<unsigned>(blk));
            m_api_p->EvtLogPost(line);
        }
    }
}
