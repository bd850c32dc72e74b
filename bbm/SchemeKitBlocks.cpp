#include <cstring>

#include "bbm/SchemeKit.h"

bool SocketBlockMap::Alloc(BadBlockMgr& owner, u32 blocks, u16 line)
{
    if (Ready() && blocks == m_blocks)
        return true;
    if (m_blocks != blocks)
        Release();
    m_api = owner.m_api_p;
    m_blocks = blocks;
    for (u32*& map : m_map) {
        if (map != nullptr)
            continue;
        map = static_cast<u32*>(m_api->Malloc(blocks * 4));
        if (map == nullptr) {
            owner.SchemeError(ERR_GENERAL, line, "No memory for the block map");
            return false;
        }
        // Until the first bad-block reading no logical block has a place.
        std::memset(map, 0xFF, blocks * 4);
    }
    return true;
}

void SocketBlockMap::Release()
{
    for (u32*& map : m_map) {
        if (map != nullptr)
            m_api->Free(map);
        map = nullptr;
    }
}

bool SocketBlockMap::Ready() const
{
    for (u32* map : m_map) {
        if (map == nullptr)
            return false;
    }
    return true;
}

void SocketBlockMap::Clear(u32 s)
{
    if (s < MAX_SOCKET_NUM && m_map[s] != nullptr)
        std::memset(m_map[s], 0xFF, m_blocks * 4);
}

u32 SocketBlockMap::Get(u32 s, u32 logical) const
{
    if (s >= MAX_SOCKET_NUM || m_map[s] == nullptr || logical >= m_blocks)
        return NO_BLOCK;
    return m_map[s][logical];
}

void SocketBlockMap::Set(u32 s, u32 logical, u32 phys)
{
    if (s < MAX_SOCKET_NUM && m_map[s] != nullptr && logical < m_blocks)
        m_map[s][logical] = phys;
}

void SocketBlockMap::Lookup(u32 logical, u32 phys[MAX_SOCKET_NUM]) const
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = Get(s, logical);
}

void SocketBlockMap::SkipRuleBuild(const BadBlockMgr& owner, u32 blocks)
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        Clear(s);
    for (u32 b = 0; b < blocks; ++b) {
        u32 phys[MAX_SOCKET_NUM];
        owner.SkipRuleApply(b, phys, 0);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            Set(s, b, phys[s] < owner.m_dev_blocks ? phys[s] : NO_BLOCK);
    }
}

bool SocketPageBuffers::Alloc(BadBlockMgr& owner, u32 bytes, u16 line, const char* message, u8 fill)
{
    if (m_bytes != bytes)
        Release();
    m_api = owner.m_api_p;
    m_bytes = bytes;
    for (u8*& buf : m_buf) {
        if (buf != nullptr)
            continue;
        buf = static_cast<u8*>(m_api->Malloc(bytes));
        if (buf == nullptr) {
            owner.SchemeError(ERR_GENERAL, line, message);
            return false;
        }
        std::memset(buf, fill, bytes);
    }
    return true;
}

void SocketPageBuffers::Release()
{
    for (u8*& buf : m_buf) {
        if (buf != nullptr)
            m_api->Free(buf);
        buf = nullptr;
    }
}

bool SocketPageBuffers::Ready() const
{
    for (u8* buf : m_buf) {
        if (buf == nullptr)
            return false;
    }
    return true;
}

bool SpecialMarkArray::Build(BadBlockMgr& owner, u32 entries, const MarkCode* table, u32 count,
                             u16 line)
{
    if (m_codes != nullptr)
        return true;
    if (entries == 0)
        return false;
    m_api = owner.m_api_p;
    u16* codes = static_cast<u16*>(m_api->Malloc(2 * entries));
    if (codes == nullptr) {
        owner.SchemeError(ERR_GENERAL, line, "No memory for the bad block mark array");
        return false;
    }
    for (u32 n = 0; n < entries; ++n)
        codes[n] = BBMARK_SKIP;
    codes[entries - 1] = BBMARK_END;
    for (u32 i = 0; i < count; ++i) {
        if (table[i].offset < entries)
            codes[table[i].offset] = table[i].code;
    }
    m_codes = codes;
    m_entries = entries;
    return true;
}

void SpecialMarkArray::Release()
{
    if (m_codes != nullptr)
        m_api->Free(m_codes);
    m_codes = nullptr;
    m_entries = 0;
}

bool MarkSettingsRead(BadBlockMgr& owner, u32 entries, MarkSettings& m, const char* widthText)
{
    m = MarkSettings();
    owner.m_api_p->SFValueGet("Special BB Mark Valid", &m.valid);
    owner.m_api_p->SFValueGet("Bad Block Marker Offset", &m.offset);
    owner.m_api_p->SFValueGet("Bad Block Mark Masks", &m.masks);
    if (owner.m_dev_word_size != 1 && owner.m_dev_word_size != 2) {
        owner.SchemeError(ERR_GENERAL, __LINE__, widthText);
        return false;
    }
    if (m.valid != 0 && m.offset >= entries - 1) {
        owner.SchemeError(ERR_GENERAL, __LINE__, "Invalid setting for \"Bad Block Marker Offset\"");
        return false;
    }
    return true;
}

u16 MarkCodeOf(const BadBlockMgr& owner, const MarkSettings& m)
{
    if (owner.m_dev_word_size == 1)
        return BBMARK_LO8_AND;
    if (m.valid != 0 && m.masks == 1)
        return BBMARK_LO8_AND;
    if (m.valid != 0 && m.masks == 2)
        return BBMARK_HI8_AND;
    return BBMARK_W16_AND;
}

void SettingsMarkArrayBuild(BadBlockMgr& owner, SpecialMarkArray& codes, u32 entries)
{
    if (codes.Built() || entries == 0)
        return;
    MarkSettings m;
    if (!MarkSettingsRead(owner, entries, m, "device data width specified niether 16 nor 8!?"))
        return;
    const u16 code = MarkCodeOf(owner, m);
    MarkCode table[3] = {{0, code}};
    u32 n = 1;
    // 512-byte pages carry the factory mark in spare word 5 as well.
    if (owner.m_page_size * owner.m_dev_word_size == 512)
        table[n++] = {5, code};
    if (m.valid != 0)
        table[n++] = {m.offset, code};
    codes.Build(owner, entries, table, n, __LINE__);
}

void TableWordsToBytes(const u16* words, u32 count, u32 word_bytes, u8* out)
{
    for (u32 k = 0; k < count; ++k) {
        if (word_bytes == 2) {
            out[2 * k] = static_cast<u8>(words[k] >> 8);
            out[2 * k + 1] = static_cast<u8>(words[k]);
        } else {
            out[k] = static_cast<u8>(words[k]);
        }
    }
}

void FailedSocketsNoPage(BadBlockMgr::DATA_MODE_E mode, u8* data[MAX_SOCKET_NUM])
{
    if (mode != BadBlockMgr::DATA_MODE_PER_DUT)
        return;
    const u16 live = LM_Phapi::ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (!(live & (1u << s)))
            data[s] = nullptr;
}
