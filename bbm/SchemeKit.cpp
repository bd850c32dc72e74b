// The scheme kit's members of BadBlockMgr: reports that name the scheme's own
// file, required settings, the listed-bad query and the shell's registration.
#include <cstdio>

#include "bbm/BBSchemeList.h"
#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "platform/Runtime.h"

namespace {

// Source file of each registration made through BBSchemeRegister, in the
// order they ran. Zero-initialised: registrations run from static
// initialisers in any order.
struct SourceNote {
    BadBlockMgr::BBQueryFunc query;
    const char* source;
};
SourceNote s_sources[BadBlockMgr::BBQ_MAX_ENTRIES];
int s_source_count;

// Error 553 naming the setting in `format`, at the caller's line.
void NamedSettingError(BadBlockMgr& m, const char* format, const char* name, u16 line)
{
    char message[192];
    std::snprintf(message, sizeof message, format, name);
    m.SchemeError(ERR_GENERAL, line, message);
}

}  // namespace

const char* BadBlockMgr::SchemeFile() const
{
    return m_scheme_file != nullptr ? m_scheme_file : "BadBlockMgr";
}

void BadBlockMgr::SchemeError(u32 code, u16 line, const char* message)
{
    m_api_p->ExceptionThrow(code, line, SchemeFile(), message);
}

bool BadBlockMgr::PageInRange(u32 blk, u32 page, u16 line)
{
    if (blk < NumBlocksProgGet() && page < m_pages_per_blk)
        return true;
    SchemeError(ERR_BLOCK_RANGE, line, nullptr);
    return false;
}

bool BadBlockMgr::RequiredSettingGet(const char* name, u32* value, u16 line, MISSING_TEXT_E text)
{
    if (m_api_p->SFValueGet(name, value))
        return true;
    NamedSettingError(
        *this,
        text == MISSED_SPECIAL_FEATURE ? "Missed Special Feature '%s'" : "Missing parameter: %s",
        name, line);
    return false;
}

bool BadBlockMgr::RequiredSettingGet(const char* name, u32* value, u16 line,
                                     const char* missingText)
{
    if (m_api_p->SFValueGet(name, value))
        return true;
    SchemeError(ERR_GENERAL, line, missingText);
    return false;
}

bool BadBlockMgr::SettingOutOfRange(const char* name, u16 line, RANGE_TEXT_E text)
{
    NamedSettingError(*this,
                      text == VALUE_OVER_RANGE ? "the value of '%s' is over range!"
                                               : "Parameter out of range: %s",
                      name, line);
    return false;
}

bool BadBlockMgr::SocketFailReport(u32 s, const char* line)
{
    if (line != nullptr)
        m_api_p->EvtLogPost(line);
    return !m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
}

bool BadBlockMgr::IsListedBad(u32 s, u32 blk) const
{
    if (s >= MAX_SOCKET_NUM || m_bad_blk_table[s] == nullptr)
        return false;
    const u32 n = m_bad_blk_listed[s] <= m_blk_bad_max ? m_bad_blk_listed[s] : m_blk_bad_max + 1;
    for (u32 e = 0; e < n; ++e) {
        if (m_bad_blk_table[s][e].blk_num == blk)
            return true;
    }
    return false;
}

u32 BadBlockMgr::ListedReplacement(u32 s, u32 blk) const
{
    const u32 n = m_bad_blk_listed[s] <= m_blk_bad_max ? m_bad_blk_listed[s] : m_blk_bad_max;
    for (u32 e = 0; e < n; ++e)
        if (m_bad_blk_table[s][e].blk_num == blk)
            return m_bad_blk_table[s][e].replace_blk;
    return blk;
}

BadBlockMgr::BB_SCHEME_PARAMS BadBlockMgr::PartRecord(u32 devBlocks, u32 imgBlocks) const
{
    BB_SCHEME_PARAMS p = {};
    p.dev_blocks = devBlocks;
    p.img_blocks = imgBlocks;
    p.pages_per_blk = m_pages_per_blk;
    p.blk_bad_max = m_blk_bad_max;
    p.page_size = m_page_size;
    p.spare_size = m_spare_sz_words;
    p.api_p = m_api_p;
    p.bus_width = static_cast<u8>(m_dev_data_width);
    p.die_avail_beg = m_die_avail_beg;
    p.die_img_beg = m_die_img_beg;
    p.die_avail_end = m_die_avail_end;
    p.die_img_end = m_die_img_end;
    p.dev_avail_size = m_dev_avail_size;
    return p;
}

BadBlockMgr* BadBlockMgr::PartConstruct(BB_SCHEME_PARAMS* p, int id, u16 line)
{
    BBQueryFunc query = nullptr;
    if (!GetBBSchemeCallBack(id, &query)) {
        char text[48];
        std::snprintf(text, sizeof text, "%s ID=0x%2X", "Unsupported ", static_cast<unsigned>(id));
        SchemeError(ERR_GENERAL, line, text);
        return nullptr;
    }
    const char* name = nullptr;
    if (!BBSchemeGetName(query, &name)) {
        SchemeError(ERR_GENERAL, line, "Error, BBM not contructed");
        return nullptr;
    }
    char text[96];
    std::snprintf(text, sizeof text, "Bad blocking scheme = %s", name);
    m_api_p->EvtLogPost(text);
    BadBlockMgr* made = nullptr;
    if (!BBSchemeContruct(query, p, &made) || made == nullptr) {
        SchemeError(ERR_GENERAL, line, "Error, BBM not contructed");
        return nullptr;
    }
    return made;
}

bool BadBlockMgr::PartsPageStart(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                 ImagePageInfo& img, u16 line)
{
    if (!PageInRange(blk, page, line))
        return false;
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    return true;
}

u32 BadBlockMgr::ListedBadCount(u32 s, u32 first, u32 last) const
{
    if (s >= MAX_SOCKET_NUM || m_bad_blk_table[s] == nullptr)
        return 0;
    const u32 n = m_bad_blk_listed[s] <= m_blk_bad_max ? m_bad_blk_listed[s] : m_blk_bad_max + 1;
    u32 count = 0;
    for (u32 e = 0; e < n; ++e) {
        const u32 b = m_bad_blk_table[s][e].blk_num;
        if (b >= first && b <= last)
            ++count;
    }
    return count;
}

void BadBlockMgr::Constructed()
{}

void BadBlockMgr::SchemeDtorLine(const char* cls)
{
    dbgprintf("%s: dtor\n", cls);
}

const char* BadBlockMgr::BBSchemeListFile(int id)
{
    const int row = BBSchemeListRow(id);
    return row >= 0 ? g_BBSchemeList[row].file : nullptr;
}

bool BadBlockMgr::BBSchemeRowAnswer(BB_SUPPORT_QUERY_E question, void** out, int id,
                                    BBSchemeCtr ctor)
{
    const int row = BBSchemeListRow(id);
    const char* name = row >= 0 ? g_BBSchemeList[row].name : nullptr;
    const char* file = row >= 0 ? g_BBSchemeList[row].file : nullptr;
    return BBSchemeQueryAnswer(question, out, name, id, file, ctor);
}

int BadBlockMgr::BBSchemeRegister(BBQueryFunc query, const char* source)
{
    if (s_source_count < BBQ_MAX_ENTRIES)
        s_sources[s_source_count++] = SourceNote{query, source};
    return AddBBScheme(query);
}

const char* BadBlockMgr::BBSchemeSourceGet(BBQueryFunc query)
{
    for (int i = 0; i < s_source_count; ++i) {
        if (s_sources[i].query == query)
            return s_sources[i].source;
    }
    return nullptr;
}
