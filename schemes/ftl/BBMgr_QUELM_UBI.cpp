// "QUELM UBI Style": a set-top box image whose first block describes up to
// 15 partitions (image blocks and the physical blocks they go to). Each
// partition's blocks skip bad blocks from its physical start and stay inside
// it. In a UBI partition an erased image block gets a UBI erase-counter
// header in its first page, and so does every physical block the partition
// has beyond its image data, so that UBI finds the whole partition
// formatted.
#include <cstdio>
#include <cstring>

#include "bbm/PageLayout.h"
#include "bbm/SchemeKit.h"
#include "frame/LM_Phapi.h"
#include "platform/Runtime.h"
#include "schemes/ftl/FsCodecs.h"
#include "schemes/multipartition/BBMgr_Qualcomm.h"
#include "schemes/skip/ByteOrder.h"

namespace {

const u32 kMaxParts = 15;
// The header is 767 bytes: a partition count at offset 4, 15 entries of 16 bytes at 0x200, which
// end at 0x2F0, then one type byte per partition.
const u32 kHeaderBytes = 0x2F0 + kMaxParts;
const u32 NO_BLOCK = SocketBlockMap::NO_BLOCK;

// The erase-counter header as UBI lays it out (big-endian), each field
// written with its 4-byte group reversed as the target's controller stores
// it: so the fields are little-endian at their offsets.
const PageField kEcFields[] = {
    {0, 4, FIELD_LE, 1, 0},   // magic "UBI#"
    {4, 4, FIELD_LE, 1, 0},   // version 1, then three zero bytes
    {8, 4, FIELD_LE, 2, 4},   // erase counter 0
    {16, 4, FIELD_LE, 1, 0},  // VID header offset
    {20, 4, FIELD_LE, 1, 0},  // data offset
    {28, 4, FIELD_LE, 8, 4},  // padding
};
// Matched to kEcFields by index, so both must keep the same order. Bytes 24 to 27 and 60 to 63 are
// in neither: EcHeaderPageBuild puts the sequence number and the CRC there.
const u32 kEcValues[] = {0x55424923, 0x01000000, 0, 2048, 4096, 0};
// No swap at this stage: the CRC and the spare code have to be computed over the unswapped page,
// and EcHeaderPageBuild swaps it at its end.
const PageLayout kEcLayout = {kEcFields, 6, nullptr, PAGE_SWAP_NONE};

}  // namespace

// Initialize reads and checks the partition list, selects blocks and builds the header pages.
// BadBlocksReadNotify then fills the block map from the bad blocks listed for the devices, and
// BlockNumTranslate and PageDataGet work from that map. Logical blocks are numbered as header
// block 0, then partition data, then one blank range per UBI partition.
class BBMgr_QUELMUBI : public BBMgr_Qualcomm {
    BB_SCHEME_OWN_DTOR(BBMgr_QUELMUBI, BBMgr_Qualcomm, 0xFA);

public:
    // LStart counts from the block after the header, so the data are image blocks LStart + 1 to
    // LStart + LSize: with LStart 0 and LSize 10, blocks 1 to 10. PStart is a device block number
    // without that shift.
    struct Partition {
        u32 LStart, LSize, PStart, PSize;
    };
    // Stands for the physical blocks a UBI partition has beyond its data. start equals end when
    // there are none, and for a partition that is not UBI.
    struct BlankRange {
        u32 start, end;  // logical blocks start .. end - 1
    };

    ~BBMgr_QUELMUBI() override;
    BB_MAP_OPERATIONS;
    bool BadBlocksReadNotify() override;

    SocketBlockMap m_dwBlockMap;
    // One page per UBI partition, since the sequence number differs between them. Owned here, and
    // handed out by pointer to all sockets.
    u8* m_ECHeaderPage_p[kMaxParts] = {};
    // One page of 0xFF, the pattern that image pages are compared with to find erased ones.
    u8* m_BlankPage_p = nullptr;
    Partition m_Partition[kMaxParts] = {};
    BlankRange m_Blank_info[kMaxParts] = {};
    u32 m_num_partitions = 0;
    // Header block, partition data and blank ranges together.
    u32 m_tot_img_blks = 0;
    // Header block and partition data without the blank ranges: PageDataGet looks for a data block
    // below this number.
    u32 m_tot_real_img_blks = 0;
    u8 IsUBIFS[kMaxParts] = {};
    // Nonzero while PageDataGet serves an erased UBI block. It is set at page 0 and holds for the
    // pages after it, so page 0 of a block has to be asked for first.
    u32 blankdatacheck = 0;
    u32 currentblocknum = 0;
    u32 m_dwHeaderBlocks = 1;

private:
    bool MapBlocks();
    // The bound keeps out type bytes of entries past the end of the list. A type byte other than 1
    // means a plain partition.
    bool IsUbi(u32 i) const { return i < m_num_partitions && IsUBIFS[i] == 1; }
    // The UBI partition whose image data hold blk, or whose blank range
    // does (blank = true); -1 for none.
    int UbiPartitionOf(u32 blk, bool blank) const;
    bool BlockErased(u32 blk, const ImagePageInfo& img) const;
    // Returns a page from m_api_p->Malloc that the caller must free, or null after reporting the
    // error.
    u8* EcHeaderPageBuild(u32 sequence);
    void Deselect(u32 first, u32 end);
    void PartitionError(const char* format, u32 i, u16 line);
};

BBMgr_QUELMUBI::~BBMgr_QUELMUBI()
{
    SchemeDtorLine("BBMgr_QUELMUBI");
    for (u8*& p : m_ECHeaderPage_p) {
        if (p != nullptr)
            m_api_p->Free(p);
        p = nullptr;
    }
    if (m_BlankPage_p != nullptr)
        m_api_p->Free(m_BlankPage_p);
    m_BlankPage_p = nullptr;
}

// The format must hold exactly one %d, which receives the partition's index counted from 0.
void BBMgr_QUELMUBI::PartitionError(const char* format, u32 i, u16 line)
{
    char text[96];
    std::snprintf(text, sizeof text, format, static_cast<int>(i));
    SchemeError(ERR_GENERAL, line, text);
}

// Takes the range first to end - 1, cut at the device's size. The caller commits the selection.
void BBMgr_QUELMUBI::Deselect(u32 first, u32 end)
{
    for (u32 b = first; b < end && b < m_dev_blocks; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
}

u8* BBMgr_QUELMUBI::EcHeaderPageBuild(u32 sequence)
{
    const u32 bytes = m_page_buf_sz_bytes;
    u8* page = static_cast<u8*>(m_api_p->Malloc(bytes));
    if (page == nullptr) {
        SchemeError(ERR_GENERAL, __LINE__, "No memory for the erase-counter header page");
        return nullptr;
    }
    // What the header does not cover stays in the erased state.
    std::memset(page, 0xFF, bytes);
    PageLayoutWrite(kEcLayout, page, bytes, 1, [](u32 f, u32) { return kEcValues[f]; });
    // The sequence number stands in the image in the page's own order.
    PageFieldPut(page, {24, 4, FIELD_LE, 1, 0}, 0, sequence);
    // Undoes the reversal within 4-byte groups, because the CRC is defined over the header in
    // UBI's own byte order: ubi[0] is page[3], ubi[1] is page[2] and ubi[5] is page[6].
    u8 ubi[60];
    for (u32 k = 0; k < 60; ++k)
        ubi[k] = page[(k & ~3u) + 3 - (k & 3u)];
    PageFieldPut(page, {60, 4, FIELD_LE, 1, 0}, 0, crc32(0xFFFFFFFFu, ubi, 60));
    // The spare code covers the finished main area, so it comes after the CRC and before the swap.
    CalculateSpareData(page, m_mainarea_sz_bytes, page + m_mainarea_sz_bytes);
    PageSwap16(page, bytes, m_dev_word_size);
    return page;
}

void BBMgr_QUELMUBI::Initialize()
{
    BadBlockMgr::Initialize();
    // Leaves partitions that are not UBI with the empty range 0 to 0, which no block matches.
    std::memset(m_Blank_info, 0, sizeof m_Blank_info);
    blankdatacheck = 0;
    currentblocknum = 0;

    // Each 512-byte chunk's code takes 16 spare bytes.
    const u32 chunks = (m_mainarea_sz_bytes + 511) / 512;
    // A 2048-byte main area has 4 chunks and so needs 64 spare bytes.
    if (m_mainarea_sz_bytes == 0 || m_spare_sz_bytes < 16 * chunks) {
        SchemeError(ERR_LAYOUT, __LINE__, "Unsupported page geometry");
        return;
    }

    u8 header[kHeaderBytes];
    void* dst = header;
    if (m_api_p->ImageBufGet(0, &dst, kHeaderBytes) != kHeaderBytes) {
        SchemeError(ERR_GENERAL, __LINE__, "Image Error: no partition header in block 0.");
        return;
    }
    m_num_partitions = GetLe32(header + 4);
    // Just the 240 bytes of entries are swapped for the bus width; the count before them and the
    // type bytes after them are read as they stand.
    PageSwap16(header + 0x200, kMaxParts * 16, m_dev_word_size);
    for (u32 i = 0; i < kMaxParts; ++i) {
        const u8* e = header + 0x200 + 16 * i;
        m_Partition[i] = {GetLe32(e), GetLe32(e + 4), GetLe32(e + 8), GetLe32(e + 12)};
        IsUBIFS[i] = header[0x2F0 + i];
    }

    m_dwHeaderBlocks = 1;
    m_tot_img_blks = 1;
    if (m_num_partitions == 0) {
        SchemeError(ERR_GENERAL, __LINE__, "Image Error: Number of Partitions set to 0.");
        return;
    }
    // Must come before any loop over the partitions, as the count bounds the index into arrays of
    // 15.
    if (m_num_partitions > kMaxParts) {
        SchemeError(ERR_GENERAL, __LINE__, "Image Error: Number of Partitions above 15.");
        return;
    }
    // The first partition without data ends the list.
    for (u32 i = 0; i < m_num_partitions; ++i) {
        // With a count of 5 and LSize 0 in entry 2, two partitions remain and entries 3 and 4 are
        // ignored. LSize is therefore at least 1 in all later code.
        if (m_Partition[i].LSize == 0) {
            m_num_partitions = i;
            break;
        }
    }
    for (u32 i = 0; i < m_num_partitions; ++i) {
        const Partition& p = m_Partition[i];
        // The 1 is the header block: LStart 0 with LSize 10 needs 11 image blocks. The sum is
        // taken in 64 bits so that large header values cannot wrap past the check.
        if (static_cast<u64>(p.LStart) + p.LSize + 1 > m_img_blocks) {
            PartitionError("Image Error: Partition %d exceeds the image.", i, __LINE__);
            return;
        }
        // LSize <= PSize also keeps the unsigned PSize - LSize, used below and in MapBlocks, from
        // wrapping.
        if (static_cast<u64>(p.PStart) + p.PSize > m_dev_blocks || p.LSize > p.PSize) {
            PartitionError("Image Error: Partition %d exceeds the device.", i, __LINE__);
            return;
        }
        m_tot_img_blks += p.LSize;
    }
    m_tot_real_img_blks = m_tot_img_blks;
    // The partitions' data share the image blocks after the header out
    // between them, each block once: data past their sum would be left
    // unprogrammed, a block in two partitions placed twice.
    for (u32 i = 0; i < m_num_partitions; ++i) {
        const Partition& p = m_Partition[i];
        // With sizes 10 and 5 the total is 16, so the second partition passes with LStart 10 (10 +
        // 5 + 1 = 16) and fails with 11. Since overlaps are refused too, no gap can remain.
        if (p.LStart + p.LSize + 1 > m_tot_real_img_blks) {
            PartitionError("Image Error: Partition %d lies beyond the partitions' data.", i,
                           __LINE__);
            return;
        }
        for (u32 k = 0; k < i; ++k) {
            const Partition& q = m_Partition[k];
            // Half-open ranges: 0 to 10 and 10 to 15 touch without overlapping.
            if (p.LStart < q.LStart + q.LSize && q.LStart < p.LStart + p.LSize) {
                PartitionError("Image Error: Partition %d overlaps another.", i, __LINE__);
                return;
            }
        }
    }

    // Block 0 holds the partition list and belongs to no partition.
    m_api_p->BlockSelectSet(1, 0, 0);
    m_api_p->BlockSelectCommit();

    for (u32 i = 0; i < m_num_partitions; ++i) {
        if (!IsUbi(i))
            continue;
        const Partition& p = m_Partition[i];
        // An erased block of a UBI partition has to be selected too, since PageDataGet gives it a
        // header page.
        for (u32 b = p.LStart + 1; b <= p.LStart + p.LSize; ++b)
            m_api_p->BlockSelectSet(1, b, 1);
        m_api_p->BlockSelectCommit();
        // Blank ranges are appended one after another. With a total of 16, PSize 12 and LSize 10,
        // the range is blocks 16 and 17, and the next partition's starts at 18.
        const u32 dwSt = m_tot_img_blks;
        const u32 blanks = p.PSize - p.LSize;
        if (blanks != 0) {
            // Blank blocks use block numbers of the image, and the block map has m_img_blocks
            // entries, so the range must end below that.
            if (dwSt >= m_img_blocks) {
                SchemeError(ERR_ASSERT, __LINE__, "assert failed: dwSt < m_img_blocks");
                return;
            }
            if (static_cast<u64>(dwSt) + blanks - 1 >= m_img_blocks) {
                SchemeError(ERR_ASSERT, __LINE__, "assert failed: dwEnd < m_img_blocks");
                return;
            }
        }
        m_Blank_info[i] = {dwSt, dwSt + blanks};
        for (u32 b = dwSt; b < dwSt + blanks; ++b)
            m_api_p->BlockSelectSet(1, b, 1);
        m_api_p->BlockSelectCommit();
        m_tot_img_blks += blanks;
    }

    Deselect(m_tot_img_blks, m_img_blocks);
    m_api_p->BlockSelectCommit();

    if (!m_dwBlockMap.Alloc(*this, m_img_blocks, __LINE__))
        return;

    for (u32 i = 0; i < m_num_partitions; ++i) {
        if (!IsUbi(i)) {
            dbgprintf("UBIFSNONE[%d]\n", static_cast<int>(i));
            continue;
        }
        if (m_ECHeaderPage_p[i] != nullptr)
            continue;
        // Byte offset of the sequence number in the partition's first data block. With LStart 0,
        // 64 pages per block and 2112-byte pages it is 135168 + 24 = 135192.
        const u64 at =
            static_cast<u64>(m_Partition[i].LStart + 1) * m_pages_per_blk * m_page_sz_bytes + 24;
        // Stays 0xFFFFFFFF when the offset does not fit the 32 bits that ImageBufGet is given.
        u8 seq[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        void* out = seq;
        if (at + 4 <= 0xFFFFFFFFu)
            m_api_p->ImageBufGet(static_cast<u32>(at), &out, 4);
        m_ECHeaderPage_p[i] = EcHeaderPageBuild(GetLe32(seq));
        if (m_ECHeaderPage_p[i] == nullptr)
            return;
    }

    if (m_BlankPage_p == nullptr) {
        m_BlankPage_p = static_cast<u8*>(m_api_p->Malloc(m_page_buf_sz_bytes));
        if (m_BlankPage_p == nullptr) {
            SchemeError(ERR_GENERAL, __LINE__, "No memory for the blank page");
            return;
        }
        std::memset(m_BlankPage_p, 0xFF, m_page_buf_sz_bytes);
    }
}

bool BBMgr_QUELMUBI::BadBlocksReadNotify()
{
    const bool none_left = BadBlockMgr::BadBlocksReadNotify();
    // MapBlocks is skipped when the base check already left no socket.
    const bool left_none = none_left || MapBlocks();
    // Without this reset, an erased block that ended the previous run could affect the first pages
    // of the next one.
    blankdatacheck = 0;
    currentblocknum = 0;
    return left_none;
}

// true = no socket is left.
bool BBMgr_QUELMUBI::MapBlocks()
{
    bool none_left = false;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_dwBlockMap.Clear(s);
        for (u32 i = 0; i < m_num_partitions; ++i) {
            const Partition& p = m_Partition[i];
            const u32 end = p.PStart + p.PSize;
            // PSize 12 and LSize 10 tolerate two bad blocks; a third fails the socket. end - 1
            // cannot wrap, as PSize is at least LSize and so at least 1.
            if (ListedBadCount(s, p.PStart, end - 1) > p.PSize - p.LSize) {
                char text[80];
                std::snprintf(text, sizeof text, "Not enough blocks in partition %d on SKT %d \n",
                              static_cast<int>(i), static_cast<int>(SocketNumChange(s + 1)));
                if (SocketFailReport(s, text))
                    none_left = true;
            }
            if (static_cast<u64>(p.LStart) + p.LSize + 1 >= m_dev_blocks) {
                SchemeError(ERR_ASSERT, __LINE__, "assert failed: endPart<m_dev_blocks");
                return true;
            }
            // The walk stays inside the partition: a block with no good
            // block left has no place.
            u32 cand = p.PStart;
            // With PStart 100 and block 101 bad, the first three data blocks go to 100, 102 and
            // 103.
            for (u32 b = p.LStart + 1; b <= p.LStart + p.LSize; ++b) {
                while (cand < end && IsListedBad(s, cand))
                    ++cand;
                m_dwBlockMap.Set(s, b, cand < end ? cand++ : NO_BLOCK);
            }
        }
        for (u32 i = 0; i < m_num_partitions; ++i) {
            if (!IsUbi(i))
                continue;
            const Partition& p = m_Partition[i];
            // Blank number k is treated as the partition's block LSize + k, so the blanks are
            // numbered on from the data.
            for (u32 b = m_Blank_info[i].start; b < m_Blank_info[i].end; ++b) {
                u32 phys[MAX_SOCKET_NUM];
                // Fills an entry for all sockets; the one for s is used, and a block at or past
                // the partition's end is replaced by NO_BLOCK.
                SkipRuleApply(p.PStart + p.LSize + (b - m_Blank_info[i].start), phys, p.PStart);
                m_dwBlockMap.Set(s, b, phys[s] < p.PStart + p.PSize ? phys[s] : NO_BLOCK);
            }
        }
    }
    return none_left;
}

u32 BBMgr_QUELMUBI::NumBlocksProgGet()
{
    // Counts the whole image, so the blank ranges are included; blocks with nothing to program
    // were deselected in Initialize.
    return m_img_blocks;
}

void BBMgr_QUELMUBI::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    m_dwBlockMap.Lookup(blk, phys);
    // Logs just the end of the used range: for a total of 18, blocks 9 to 17. Adding to blk
    // instead of subtracting from the total avoids a wrap on small totals.
    if (blk + 10 > m_tot_img_blks && blk < m_tot_img_blks) {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            dbgprintf("skt = %d, blk = %d, actual blk = %d\n", static_cast<int>(s),
                      static_cast<int>(blk), static_cast<int>(phys[s]));
    }
}

int BBMgr_QUELMUBI::UbiPartitionOf(u32 blk, bool blank) const
{
    for (u32 i = 0; i < m_num_partitions; ++i) {
        if (!IsUbi(i))
            continue;
        const Partition& p = m_Partition[i];
        // The data test is shifted by the header block: LStart 10 with LSize 5 matches blocks 11
        // to 15.
        if (blank ? (blk >= m_Blank_info[i].start && blk < m_Blank_info[i].end)
                  : (blk > p.LStart && blk <= p.LStart + p.LSize))
            return static_cast<int>(i);
    }
    return -1;
}

// The whole image block is 0xFF, main and spare, as far as the window
// holds it; a page outside the window counts as data.
bool BBMgr_QUELMUBI::BlockErased(u32 blk, const ImagePageInfo& img) const
{
    // Needs m_BlankPage_p, which PageDataGet checks before calling. The first page that differs
    // ends the scan.
    for (u32 pg = 0; pg < m_pages_per_blk; ++pg) {
        const u8* p =
            WindowPage((static_cast<u64>(blk) * m_pages_per_blk + pg) * m_page_sz_bytes, img);
        if (p == nullptr || std::memcmp(p, m_BlankPage_p, m_page_buf_sz_bytes) != 0)
            return false;
    }
    return true;
}

void BBMgr_QUELMUBI::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                 ImagePageInfo& img)
{
    // The base call supplies the image page, which the cases below keep, replace by a header page
    // or drop. When it supplies none for socket 0, its result stands.
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    if (data[0] == nullptr || m_BlankPage_p == nullptr)
        return;
    int i = blk < m_tot_real_img_blks ? UbiPartitionOf(blk, false) : -1;
    if (i >= 0) {
        if (blk != currentblocknum) {
            blankdatacheck = 0;
            currentblocknum = blk;
        }
        // An erased block gets the header on page 0 and nothing on its other pages. One byte of
        // data anywhere in the block leaves all its pages as the image has them.
        if (page == 0 && BlockErased(blk, img)) {
            blankdatacheck = 1;
            for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
                data[s] = m_ECHeaderPage_p[i];
        } else if (blankdatacheck) {
            for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
                data[s] = nullptr;
        }
    } else if ((i = UbiPartitionOf(blk, true)) >= 0) {
        // In a blank range the header is written if the image's page 0 is erased. Otherwise the
        // block gets nothing, and image data found there are not programmed.
        const bool header =
            page == 0 && std::memcmp(data[0], m_BlankPage_p, m_page_buf_sz_bytes) == 0;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = header ? m_ECHeaderPage_p[i] : nullptr;
    }
    // A socket without a block for blk skips its pages.
    u32 phys[MAX_SOCKET_NUM];
    // Comes last, so that it also withdraws header pages chosen above from sockets that have no
    // block for them.
    m_dwBlockMap.Lookup(blk, phys);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (phys[s] == NO_BLOCK) {
            if (data[s] != nullptr)
                dbgprintf("Skip to program : block_num == %d && page_num == %d on Skt = %d\n",
                          static_cast<int>(blk), static_cast<int>(page), static_cast<int>(s));
            data[s] = nullptr;
            mode = DATA_MODE_PER_DUT;
        }
    }
    // Compares pointers, not contents: sockets that share one header page keep the mode set by the
    // base call.
    if (data[0] != data[1] || data[1] != data[2] || data[2] != data[3])
        mode = DATA_MODE_PER_DUT;
}
