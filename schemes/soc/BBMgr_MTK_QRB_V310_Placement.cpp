// The V310 scheme's placement, per socket: logical block 0 (the dummy
// block) on the last good block, boot image 0 on the first good blocks, the
// other boot images and the code images through the control info's block
// list, the file-system regions through their FS maps; a socket that runs
// out of blocks is reported and placed no further.
#include "schemes/soc/BBMgr_MTK_QRB_V310.h"

#include <cstdio>

#include "schemes/soc/MtkPlacement.h"

namespace {
const char kNotEnough[] = "Not enough blocks on SKT %d \n";
}  // namespace

void BBMgr_MTK_QRB_V310::NotEnough(u32 s, char* line) const
{
    std::snprintf(line, 64, kNotEnough, static_cast<int>(SocketNumChange(s + 1)));
}

bool BBMgr_MTK_QRB_V310::BadBlockOverNum(u32 s, const tImage& im, char* line)
{
    if (im.len == 0)
        return true;
    u32 n = 0;
    for (u32 b = im.start; b < im.start + im.count; ++b)
        n += Taken(s, b) ? 1 : 0;
    if (n <= im.len)
        return true;
    NotEnough(s, line);
    return false;
}

bool BBMgr_MTK_QRB_V310::MakeLastGoodBlockTable(u32 s)
{
    for (u32 b = m_dev_blocks; b-- > 0;)
        if (!Taken(s, b)) {
            Take(s, b);
            m_blkMap.Set(s, 0, b);
            return true;
        }
    return false;
}

bool BBMgr_MTK_QRB_V310::MakeBootRemapTable(u32 s, char* line)
{
    const u32 P = m_pages_per_blk;
    const u32 n = BootCount();
    const u32 size = static_cast<u32>(m_phyBlkIdx.size());
    m_bootRange[s].assign(n == 0 ? 1 : n, ImageRange{0, 0, 0});
    m_bootStartPage[s] = m_bootEndPage[s] = 0;
    u32 j = 0;
    for (u32 i = 0; i < n; ++i) {
        const tImage& im = m_bootImages[i];
        if (!BadBlockOverNum(s, im, line))
            return false;
        for (u32 k = im.start; k < im.start + im.count; ++k) {
            u32 b = 0;
            if (i == 0) {
                while (j < m_dev_blocks && Taken(s, j))
                    ++j;
                if (j >= m_dev_blocks)
                    return NotEnough(s, line), false;
                b = j;
            } else {
                while (j < size && Taken(s, m_phyBlkIdx[j]))
                    ++j;
                if (j >= size)
                    return NotEnough(s, line), false;
                b = m_phyBlkIdx[j];
            }
            Take(s, b);
            m_blkMap.Set(s, k, b);
            m_blkPos.Set(s, k, j);
            ++j;
        }
        if (i == 0 && im.count > 0) {
            const u32 lastBlk = m_blkMap.Get(s, im.start + im.count - 1);
            for (u32 e = 0; e < size; ++e)
                if (m_phyBlkIdx[e] == lastBlk) {
                    j = e + 1;
                    break;
                }
        }
        ImageRange& r = m_bootRange[s][i];
        r.startPage = i == 0 ? im.start * P : m_blkPos.Get(s, im.start) * P;
        r.lastUsedPage = j * P - 1;
        r.endPage = im.len != 0 ? r.startPage + im.len * P : j * P;
        j = r.endPage / P;
    }
    if (n >= 2)
        m_bootStartPage[s] = m_bootRange[s][1].startPage;
    if (n >= 1)
        m_bootEndPage[s] = m_bootRange[s][n - 1].endPage;
    return true;
}

bool BBMgr_MTK_QRB_V310::MakeCodeRemapTable(u32 s, char* line)
{
    const u32 P = m_pages_per_blk;
    const u32 size = static_cast<u32>(m_phyBlkIdx.size());
    m_codeRange[s].assign(m_codeImageCnt == 0 ? 1 : m_codeImageCnt, ImageRange{0, 0, 0});
    u32 i = m_bootEndPage[s] / P;
    m_codeStartPos[s] = i;
    m_codeEndPos[s] = 0;
    u32 r = m_codeImageCnt > 0 ? i + m_images[0].count : i;
    for (u32 c = 0; c < m_codeImageCnt; ++c) {
        const tImage& im = m_images[c];
        if (!BadBlockOverNum(s, im, line))
            return false;
        for (u32 k = im.start; k < im.start + im.count; ++k) {
            if (c != 0)
                while (i < size && Taken(s, m_phyBlkIdx[i]))
                    ++i;
            if (i >= size)
                return NotEnough(s, line), false;
            u32 b = m_phyBlkIdx[i];
            if (c == 0 && Taken(s, b)) {
                while (r < size && Taken(s, m_phyBlkIdx[r]))
                    ++r;
                if (r >= size)
                    return NotEnough(s, line), false;
                b = m_phyBlkIdx[r++];
            }
            Take(s, b);
            m_blkMap.Set(s, k, b);
            m_blkPos.Set(s, k, i);
            ++i;
        }
        if ((im.flags & tImage::FLAG_ROTATED) && im.count > 1) {
            // The last block placed ends up first.
            for (u32 k = im.start + 1; k < im.start + im.count; ++k) {
                const u32 m = m_blkMap.Get(s, k), p = m_blkPos.Get(s, k);
                m_blkMap.Set(s, k, m_blkMap.Get(s, im.start));
                m_blkPos.Set(s, k, m_blkPos.Get(s, im.start));
                m_blkMap.Set(s, im.start, m);
                m_blkPos.Set(s, im.start, p);
            }
        }
        ImageRange& range = m_codeRange[s][c];
        if (c == 0) {
            range.startPage = m_codeStartPos[s] * P;
            i = r;
        } else {
            range.startPage = m_codeRange[s][c - 1].endPage + 1;
        }
        range.lastUsedPage = i * P - 1;
        range.endPage = im.len != 0 ? range.startPage + im.len * P - 1 : i * P - 1;
        i = (range.endPage + 1) / P;
    }
    if (m_codeImageCnt > 0)
        m_codeEndPos[s] = m_images[0].len != 0 ? m_codeStartPos[s] + m_images[0].len - 1
                                               : m_codeRange[s][0].endPage / P;
    return true;
}

bool BBMgr_MTK_QRB_V310::MakeFSRemapTable(u32 s, char* line)
{
    const u32 main = m_mainarea_sz_bytes, P = m_pages_per_blk;
    for (u32 f = 0; f < m_fsRegions.size(); ++f) {
        const FsRegion& rg = m_fsRegions[f];
        u8* buf = (*m_fsRegionBuf[f])[s];
        if (buf != nullptr && !GetImageData(PageOffset(rg.data, 0), buf,
                                            rg.dataPages * m_page_sz_bytes, false, false))
            return false;
        u32 cursor[256];
        for (u32& c : cursor)
            c = rg.words[5];
        bool replaced = false;
        // A u16 at region data byte a (rounded down to even), in the
        // device's byte order.
        auto patch = [&](u32 a, u32 v) {
            a &= ~1u;
            if (!MtkV310PutU16(buf + (a / main) * m_page_sz_bytes, a % main, static_cast<u16>(v),
                               m_dev_word_size))
                SchemeError(ERR_GENERAL, __LINE__, "Unsupported data width.\n");
        };
        for (u32 k = 0; k < rg.S(); ++k) {
            const u32 t = rg.map[k], group = t & 0xFF;
            const u32 lb = rg.data + rg.dataBlocks + k;
            if (!Taken(s, t >> 8)) {
                m_blkMap.Set(s, lb, t >> 8);
                continue;
            }
            u32& cur = cursor[group];
            while (cur < rg.M() && ((rg.map[cur] & 0xFF) != group || Taken(s, rg.map[cur] >> 8)))
                ++cur;
            if (cur >= rg.M())
                return NotEnough(s, line), false;
            m_blkMap.Set(s, lb, rg.map[cur] >> 8);
            patch(2 * k, cur / rg.G());
            patch(rg.Bytes() - 16 + 2 * group, cur / rg.G() + 1);
            ++cur;
            replaced = true;
        }
        if (replaced) {
            const u32 blockData = P * main;
            for (u32 d = 0; d < rg.dataBlocks; ++d) {
                const u32 left = rg.Bytes() - d * blockData;
                m_fsDataBytes.Set(s, rg.data + d, left < blockData ? left : blockData);
            }
        }
        // The data blocks from the top of the FS map down to the data
        // pool's cursor.
        u32 e = rg.M();
        for (u32 d = 0; d < rg.dataBlocks; ++d) {
            while (e > cursor[0] && ((rg.map[e - 1] & 0xFF) != 0 || Taken(s, rg.map[e - 1] >> 8)))
                --e;
            if (e <= cursor[0])
                return NotEnough(s, line), false;
            --e;
            m_blkMap.Set(s, rg.data + d, rg.map[e] >> 8);
        }
    }
    return true;
}

bool BBMgr_MTK_QRB_V310::BadBlocksReadNotify()
{
    if (BBMgr_Qualcomm::BadBlocksReadNotify())
        return true;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // A socket the host has taken out of the job (its bad blocks did
        // not pass the checks above) is placed no further.
        if (m_blkMap.Table(s) == nullptr || m_usedBlk[s] == nullptr ||
            m_api_p->SktStateGet(static_cast<u16>(SocketNumChange(s + 1))) != 1)
            continue;
        for (u32 b = 0; b < m_dev_blocks; ++b) {
            m_fsDataBytes.Set(s, b, 0);
            if (IsListedBad(s, b))
                Take(s, b);
        }
        char line[112] = {};
        // A socket that fails is reported once and placed no further.
        const bool ok = MakeLastGoodBlockTable(s) && MakeBootRemapTable(s, line) &&
                        MakeCodeRemapTable(s, line) && MakeFSRemapTable(s, line) &&
                        MtkPlacementOk(*this, s, m_blkMap, line, sizeof line);
        if (!ok && SocketFailReport(s, line[0] ? line : nullptr))
            return true;
    }
    return false;
}
