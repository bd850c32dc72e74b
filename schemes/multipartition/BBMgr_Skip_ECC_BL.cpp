// "Skip ECC BL": the multi-partition map with a boot-loader page: page 0 of
// logical block 0 carries, per socket, the low bytes of the blocks where
// logical blocks 1..32 lie on that socket, and the SmartMedia ECC of its
// main area in the spare area.
#include <cstring>

#include "bbm/EccGen.h"
#include "schemes/multipartition/QmpPartitionMap.h"

class BBMgr_Skip_ECC_BL : public QmpPartitionMap {
    BB_SCHEME(BBMgr_Skip_ECC_BL, QmpPartitionMap, 0x105);

public:
    enum : u32 { LIST = 34, LIST_AT = 8, LIST_LEN = 32, CHUNKS = 8 };

    void Initialize() override
    {
        GapSchemeSetUp();
        // Eight 256-byte chunks and their ECC in the spare area.
        if (m_mainarea_sz_bytes < 2048 || m_spare_sz_bytes < 4 * CHUNKS || m_dev_word_size != 1) {
            SchemeError(ERR_LAYOUT, __LINE__,
                        "The boot-loader page needs a 2048-byte main area on an 8-bit bus.");
            return;
        }
        if (!m_lists.Alloc(*this, LIST, __LINE__))
            return;
        m_pages.Alloc(*this, m_page_buf_sz_bytes + 100, __LINE__);
    }

    bool BadBlocksReadNotify() override
    {
        const bool r = QmpPartitionMap::BadBlocksReadNotify();
        mapblock();
        return r;
    }

    int mapblock()
    {
        for (u32 s = 0; s < MAX_SOCKET_NUM && m_lists.Ready(); ++s)
            for (u32 i = 0; i <= LIST_LEN; ++i)
                m_lists[s][i] = static_cast<u8>(m_blk_map.Get(s, i + 1));
        return 1;
    }

    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override
    {
        QmpPartitionMap::PageDataGet(blk, page, mode, data, img);
        if (blk != 0 || page != 0)
            return;
        const u8* image = nullptr;
        for (u32 s = 0; s < MAX_SOCKET_NUM && image == nullptr; ++s)
            image = data[s];
        mode = DATA_MODE_PER_DUT;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (data[s] == nullptr || image == nullptr)
                continue;
            u8* p = m_pages[s];
            std::memset(p, 0xFF, m_page_buf_sz_bytes);
            std::memcpy(p, image, m_mainarea_sz_bytes);
            std::memcpy(p + LIST_AT, m_lists[s], LIST_LEN);
            u8* spare = p + m_mainarea_sz_bytes;
            for (u32 j = 0; j < CHUNKS; ++j) {
                u8 e0, e1, e2;
                SmartMediaEcc21(p + 256 * j, &e0, &e1, &e2);
                spare[4 * j] = e1;
                spare[4 * j + 1] = e0;
                spare[4 * j + 2] = e2;
            }
            data[s] = p;
        }
    }

private:
    SocketPageBuffers m_lists;  // per socket: low bytes of the blocks of logical 1..33
    SocketPageBuffers m_pages;  // per socket: the boot-loader page
};
