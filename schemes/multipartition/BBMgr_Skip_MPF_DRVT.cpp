// "Skip MPF DRVT": the generic multi-partition map, and in the first four
// pages of logical block 0 each device's bad-block table page (three
// copies) and status page for the target's boot software, each with a
// CRC-16 and the BCH (m = 13, t = 8) parity of its four sectors in the
// spare area.
#include <cstring>

#include "bbm/BchEcc.h"
#include "schemes/multipartition/AttributedGenericMPF.h"

class BBMgr_MPF_DRTV : public AttributedGenericMPF {
    BB_SCHEME_OWN_DTOR(BBMgr_MPF_DRTV, AttributedGenericMPF, 0xED);

public:
    enum : u32 { WORK_SPACE = 0x4200, SECTORS = 4, PARITY = 13, STAT_CRC_AT = 2020 };

    ~BBMgr_MPF_DRTV() override { SchemeDtorLine("BBMgr_MPF_DRTV"); }

    void Initialize() override
    {
        AttributedSetUp();
        // The status page's fixed offsets need a 2048-byte main area.
        if (m_mainarea_sz_bytes < 2048 || m_spare_sz_bytes < 4 + 14 * SECTORS) {
            SchemeError(ERR_LAYOUT, __LINE__,
                        "The table and status pages need a 2048-byte main area.");
            return;
        }
        m_api_p->BlockSelectSet(1, 0, 1);
        m_api_p->BlockSelectCommit();
        void* ws = nullptr;
        m_ws_size = m_api_p->WorkSpaceGet(&ws);
        if (m_ws_size < WORK_SPACE || m_ws_size < 8 * m_page_buf_sz_bytes || ws == nullptr) {
            SchemeError(ERR_WORKSPACE, __LINE__, "Work Space not large enough, check Database !!!");
            return;
        }
        m_ws = static_cast<u8*>(ws);
    }

    bool BadBlocksReadNotify() override
    {
        const bool r = AttributedGenericMPF::BadBlocksReadNotify();
        // Block 0 carries the pages whatever the partitions say.
        if (!r) {
            bool covered = false;
            for (u32 p = 0; p < QMP_PARTITIONS; ++p)
                covered = covered || (IsPartitionUsed(p) && m_part_start[p] == 0);
            for (u32 s = 0; s < MAX_SOCKET_NUM && !covered; ++s)
                m_blk_map.Set(s, 0, 0);
        }
        if (m_ws == nullptr)
            return r;
        std::memset(m_ws, 0xFF, m_ws_size);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            TablePageBuild(s, TablePage(s));
            StatPageBuild(s, StatPage(s));
            ParityPut(TablePage(s));
            ParityPut(StatPage(s));
        }
        return r;
    }

    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override
    {
        if (blk != 0 || page > 3 || m_ws == nullptr) {
            AttributedGenericMPF::PageDataGet(blk, page, mode, data, img);
            return;
        }
        mode = DATA_MODE_PER_DUT;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = m_blk_map.Get(s, 0) == SocketBlockMap::NO_BLOCK ? nullptr
                      : page < 3                                      ? TablePage(s)
                                                                      : StatPage(s);
    }

    // CRC-16 over 0x8005 from 0x4F4E, most significant bit first, no final
    // step.
    static u16 CalcCRC(const u8* data, u32 n, u16 init = 0x4F4E)
    {
        u32 crc = init;
        for (u32 i = 0; i < n; ++i) {
            for (u32 bit = 0x80; bit != 0; bit >>= 1) {
                const bool top = ((crc >> 15) & 1u) != ((data[i] & bit) != 0);
                crc = (crc << 1) & 0xFFFFu;
                if (top)
                    crc ^= 0x8005u;
            }
        }
        return static_cast<u16>(crc);
    }

private:
    u8* TablePage(u32 s) const { return m_ws + s * 2 * m_page_buf_sz_bytes; }
    u8* StatPage(u32 s) const { return TablePage(s) + m_page_buf_sz_bytes; }

    static void PutBe16(u8* p, u32 v)
    {
        p[0] = static_cast<u8>(v >> 8);
        p[1] = static_cast<u8>(v);
    }
    static void PutLe16(u8* p, u32 v)
    {
        p[0] = static_cast<u8>(v);
        p[1] = static_cast<u8>(v >> 8);
    }
    u32 Listed(u32 s) const { return m_bad_blk_table[s] != nullptr ? m_bad_blk_listed[s] : 0; }

    void TablePageBuild(u32 s, u8* p)
    {
        const u8 sig[4] = {0xBA, 0xDD, 0xB1, 0x0C};
        std::memcpy(p, sig, 4);
        // The entries and the CRC stay inside the main area; a socket with
        // that many bad blocks has failed the base check.
        u32 n = Listed(s);
        if (n > (m_mainarea_sz_bytes - 8) / 2)
            n = (m_mainarea_sz_bytes - 8) / 2;
        PutBe16(p + 4, Listed(s));
        for (u32 k = 0; k < n; ++k)
            PutBe16(p + 6 + 2 * k, m_bad_blk_table[s][k].blk_num);
        PutLe16(p + 6 + 2 * n, CalcCRC(p, 6 + 2 * n));
    }

    void StatPageBuild(u32 s, u8* p)
    {
        const u8 head[10] = {0x53, 0x54, 0x41, 0x54, 0, 0, 0x00, 0x01, 0x00, 0x01};
        std::memcpy(p, head, 10);
        PutBe16(p + 4, Listed(s));
        std::memset(p + 10, 0x00, 6);
        std::memset(p + 1266, 0x00, 4);
        PutLe16(p + STAT_CRC_AT, CalcCRC(p, STAT_CRC_AT));
    }

    void ParityPut(u8* p)
    {
        for (u32 i = 0; i < SECTORS; ++i)
            bch_ecc(p + 512 * i, 512, p + m_mainarea_sz_bytes + 4 + 14 * i, PARITY, 8);
    }

    u32 m_ws_size = 0;
    u8* m_ws = nullptr;
};
