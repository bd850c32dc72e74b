// The i.MX skip layouts' placement: the skip rule of "Skip Bad Blocks" over
// the first D - B logical blocks, kept per socket in a block map that the
// layout completes with the blocks of its own structures.
#ifndef SCHEMES_SOC_SKIP_MAP_SCHEME_H
#define SCHEMES_SOC_SKIP_MAP_SCHEME_H

#include "bbm/BBMgr_Skip.h"
#include "bbm/SchemeKit.h"

class SkipMapScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;

    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override { m_map.Lookup(blk, phys); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    SocketBlockMap m_map;

protected:
    // The skip-ruled logical blocks: D - B.
    u32 ImageBlocks() const
    {
        return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    }
    // Every socket's map from its current list: the skip rule for the
    // image blocks, no block for the others.
    void SkipMapBuild();
    // Whether a selected image block of socket s lands on a block from
    // `from` up.
    bool ImageReaches(u32 s, u32 from) const;
    // Socket s finds no room for the layout's own blocks (what names them):
    // the event-log line, then the host's report; true = no socket is left.
    bool NoGoodBlocksReport(u32 s, const char* what);
    // The image page, none for a socket whose map gives blk no block.
    void ImagePageGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                      ImagePageInfo& img);
};

#endif
