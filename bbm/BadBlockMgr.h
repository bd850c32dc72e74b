// BadBlockMgr: the base of every bad-block scheme, and the scheme registry.
//
// A scheme decides how the image's logical blocks land on each socket's
// physical blocks, which data every page receives and which management pages
// it writes. The engine holds one scheme and talks to it only through the
// virtual operations below, declared in the order of the scheme table. The
// members are for the schemes themselves.
#ifndef BBM_BAD_BLOCK_MGR_H
#define BBM_BAD_BLOCK_MGR_H

#include <cstddef>

#include "ImagePageInfo.h"
#include "ProgAPI.h"
#include "frame/LM_Phapi.h"  // the named error codes (ERR_GENERAL, ...)
#include "nand_types.h"

// How initial bad blocks are read when bad-block detection is on.
enum BBMARK_STYLE_E : int {
    BBMARK_DEFAULT = 0,    // the engine reads the marks itself
    BBMARK_PAGECHECK = 1,  // scheme-driven page checks
    BBMARK_TABLE = 2       // scheme-driven table read
};

// Codes of a special bad-block mark array (GetSpecialBBmark): one per spare
// bus word, read in order, ended by BBMARK_END. Schemes build the array, the
// engine judges the marks with it; any other value skips its word.
enum BBMARK_CODE_E : u16 {
    BBMARK_SKIP = 0,
    BBMARK_W16_AND = 1,
    BBMARK_W16_OR = 2,
    BBMARK_LO8_AND = 3,
    BBMARK_LO8_OR = 4,
    BBMARK_HI8_AND = 5,
    BBMARK_HI8_OR = 6,
    BBMARK_END = 15
};

class BadBlockMgr {
public:
    // The construction record; the engine fills one on its stack, composite
    // schemes pass edited copies to their inner scheme.
    struct BB_SCHEME_PARAMS {
        u32 dev_blocks;      // blocks of the device
        u32 img_blocks;      // blocks of the image (user blocks)
        u32 pages_per_blk;
        u32 blk_bad_max;     // bad blocks allowed per socket
        u32 page_size;       // main area, bus words
        u32 spare_size;      // spare area, bus words
        FlashProgAPI* api_p;
        u8 bus_width;        // bits, 8 or 16
        // Byte limits of the die and the device, 0 for the devices of the
        // plain records; 64-bit descriptions may put them past 4 GiB.
        u64 die_avail_beg;
        u64 die_img_beg;
        u64 die_avail_end;
        u64 die_img_end;
        u64 dev_avail_size;  // 0 = not given
    };

    // One entry of a socket's bad-block list.
    struct BadBlkTable {
        u32 blk_num;      // physical bad block
        u32 replace_blk;  // replacement; 0 unless a remapping scheme fills it
    };

    enum DATA_MODE_E : int {
        DATA_MODE_GANG = 0,     // data[0] for all sockets; null = nobody gets the page
        DATA_MODE_PER_DUT = 1   // data[i] per socket; null = socket i skips the page
    };

    enum BB_SUPPORT_QUERY_E : int {
        BBQ_SCHEME_NAME = 0,
        BBQ_UNIQUE_ID = 1,
        BBQ_FILE_NAME = 2,
        BBQ_CONSTRUCTOR = 3
    };

    enum ALIGNED_BUF_E : int { ALIGNED_BUF = 1 };

    // A scheme file's query function and its scheme's construct function.
    typedef bool (*BBQueryFunc)(BB_SUPPORT_QUERY_E question, void** out);
    typedef BadBlockMgr* (*BBSchemeCtr)(BB_SCHEME_PARAMS* params);

    enum { BBQ_MAX_ENTRIES = 256 };

    BadBlockMgr(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                u32 spare_size, FlashProgAPI* api_p, u8 bus_width, u64 die_avail_beg,
                u64 die_img_beg, u64 die_avail_end, u64 die_img_end, u64 dev_avail_size,
                u32 bbmark_offset);

    BadBlockMgr(const BadBlockMgr&) = delete;
    BadBlockMgr& operator=(const BadBlockMgr&) = delete;

    // Scheme objects live in the module's aligned buffer pool; null when the
    // pool cannot serve (the construct function then answers null).
    static void* operator new(std::size_t size, ALIGNED_BUF_E tag) noexcept;
    // Runs only when a constructor unwinds: gives the pool slot back.
    static void operator delete(void* p, ALIGNED_BUF_E tag) noexcept;
    // Objects are ended with DeleteObj, never with delete.
    static void operator delete(void* p) noexcept;

    // Runs the destructor, then releases the latest pool allocation (the
    // pool is last in, first out: this object must be the latest).
    void DeleteObj();

    // ---- the scheme table, in order ----
    virtual void Initialize();                                                     // 1
    virtual void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) = 0;         // 2
    virtual u32 NumBlocksProgGet() = 0;                                            // 3
    virtual u32 NumBlocksReadGet() = 0;                                            // 4
    virtual u32 NumWordsProgPerPageGet(u32 blk, u32 page);                         // 5
    virtual u32 NumWordsReadPerPageGet(u32 blk, u32 page);                         // 6
    virtual void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,                 // 7
                             u8* data[MAX_SOCKET_NUM], ImagePageInfo& img);
    virtual void PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& img); // 8
    virtual int ReportBadBlock(u16 dutMask, u32 blk);                              // 9
    virtual int ReportBackBadBlock(u8* info);                                      // 10
    virtual void NewDevicesNotify();                                               // 11
    // true = the checks left no socket; the engine then stops the power-up.
    virtual bool BadBlocksReadNotify();                                            // 12
    virtual void NewImageDataNotify();                                             // 13
    virtual u32 GetBadBlockMarkOffset();                                           // 14
    virtual void PostBadBlockInfo();                                               // 15
    // 2 = nothing to mark; 0 = mark on the first program; see the engine.
    virtual int GetBlocksToMarkBad(int* counts, u32** lists, u8* page, int* pages); // 16
    virtual void CleanUpGetBlocksToMarkBad(int* counts, u32** lists);              // 17
    virtual bool FillBadBlocksWithZeros();                                         // 18
    virtual bool EraseBadBlockBeforeFillWithZeros();                               // 19
    virtual bool HasSpecialBBmark();                                               // 20
    virtual u16* GetSpecialBBmark();                                               // 21
    virtual int GetNumBlocksPreProg();                                             // 22
    virtual int GetPreProgBlock(u32 i, u32* blk);                                  // 23
    // The skip rule; raises error 40 only for an active socket.
    virtual void BlockNumTranslate_Skip(u32 blk, u32 phys[MAX_SOCKET_NUM], u32 start); // 24
    virtual void BBMgr_SwapEndian(u8* src, u32 n, u8* dst, u8 width);              // 25
    virtual bool BBMDisturbBlankCheck();                                           // 26
    virtual void BBTable_Flexmemcpy(u8* dst, u8* src, u32 n, u8 width);            // 27
    virtual int BB_QueryStyle();                                                   // 28
    virtual int BB_InitialHandleBBMark();                                          // 29
    virtual int BB_MarkQueryPage(int i, int blk, int& page, u16* compdata,         // 30
                                 u16* compmask);
    virtual u16 BB_MarkAnalyzePageResult(int i, int blk, u16* compresult);         // 31
    virtual int BB_MarkGetNumPages(int blk);                                       // 32
    virtual int BB_TableQueryPage(int i, int& blk, int& page);                     // 33
    virtual int BB_TableAnalyzeResult(int i, u16** pages);                         // 34
    virtual int BB_TableGetNumPages();                                             // 35
    virtual bool BB_GetBadBlockInfo(u8* info);                                     // 36
    virtual int GetPIValue(u32* value, u32 index);                                 // 37
    virtual int QueryExpOnChipECCState(int blk);                                   // 38
    virtual bool NeedBBMStyleErase();                                              // 39
    virtual int ErrorBitsAllowedPerSector(int blk);                                // 40
    virtual int TotallyErrorBitsAllowedInBlock(int blk);                           // 41
    virtual ~BadBlockMgr();                                                        // 42
    // Beyond the table: true = on the first program after a power-up the
    // engine writes its fixed mark pattern into every page of every bad
    // block (the target reads its marks there).
    virtual bool NeedBadBlockMarkPattern();

    // ---- helpers for the schemes ----
    // Posts text to the event log in lines of at most 85 characters, cut
    // after commas.
    void MgrLogMsg(const char* text, int len);
    u32 UserDataSizeCheck(u32 maxSize);
    // The socket's listed bad blocks in a work buffer the object owns.
    u32 GetBadBlockTable(u32 socket, u32** out);
    // A mandatory setting: missing is error 553 naming the caller's source.
    int SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file);
    // The skip rule alone, from the current lists, with no range check: per
    // socket the (blk - start)-th block at or after start that is not listed
    // bad (blk itself when blk < start). Every skip translation uses it.
    void SkipRuleApply(u32 blk, u32 phys[MAX_SOCKET_NUM], u32 start) const;
    // Socket index counted from 1 (1..4) -> socket number shown to users.
    static u32 SocketNumChange(u32 n) { return 5 - n; }
    // The checks of BadBlocksReadNotify; with block0Allowed a listed block 0
    // fails no socket and counts for no required-good area.
    bool BadBlocksCheck(bool block0Allowed);

    // ---- the scheme kit (schemes/README.md) ----
    // The source file the scheme's reports name: its row of the scheme list
    // when it was built through its shell, else "BadBlockMgr".
    const char* SchemeFile() const;
    // An error report naming the scheme's own source file (does not return
    // on a real host). Codes: ERR_GENERAL, ERR_LAYOUT, ERR_BLOCK_RANGE, ...
    void SchemeError(u32 code, u16 line, const char* message);
    // How a missing mandatory setting is worded.
    enum MISSING_TEXT_E : int {
        MISSING_PARAMETER = 0,      // "Missing parameter: <name>"
        MISSED_SPECIAL_FEATURE = 1  // "Missed Special Feature '<name>'"
    };
    // A setting the scheme cannot do without: missing is error 553 with the
    // chosen text, naming the scheme's file. true = the host has it.
    bool RequiredSettingGet(const char* name, u32* value, u16 line,
                            MISSING_TEXT_E text = MISSING_PARAMETER);
    // The same with a text of the scheme's own, reported as it stands.
    bool RequiredSettingGet(const char* name, u32* value, u16 line, const char* missingText);
    // How a setting's value the scheme cannot take is worded.
    enum RANGE_TEXT_E : int {
        PARAMETER_OUT_OF_RANGE = 0,  // "Parameter out of range: <name>"
        VALUE_OVER_RANGE = 1         // "the value of '<name>' is over range!"
    };
    // A setting out of range: error 553 with the chosen text at the caller's
    // line, naming the scheme's file. Always false.
    bool SettingOutOfRange(const char* name, u16 line, RANGE_TEXT_E text = PARAMETER_OUT_OF_RANGE);
    // The range check that opens a PageDataGet: blk below NumBlocksProgGet()
    // and page inside a block, else error 40 at the caller's line.
    // true = in range.
    bool PageInRange(u32 blk, u32 page, u16 line);
    // The page at byte offset off of the image when it lies wholly inside
    // the host's window, else null (the window check of PageDataGet).
    u8* WindowPage(u64 off, const ImagePageInfo& img) const;
    // true when blk is in socket s's list of bad blocks (s = index 0..3).
    bool IsListedBad(u32 s, u32 blk) const;
    // Socket s (index 0..3) cannot be served: the event-log line (none when
    // null), then the host's report (operation READ, address 0, data 1).
    // true = no socket is left.
    bool SocketFailReport(u32 s, const char* line);
    // Listed bad blocks b of socket s with first <= b <= last.
    u32 ListedBadCount(u32 s, u32 first, u32 last) const;
    // The block that takes blk's place on socket s: the replacement its
    // entry among the first m_blk_bad_max of the list gives, blk itself
    // when none lists it.
    u32 ListedReplacement(u32 s, u32 blk) const;
    // A composite's parts: the record this scheme was built from with other
    // block counts, and a registered scheme built from such a record by its
    // ID, its name on the event log; an ID not registered or a scheme that
    // cannot be built is error 553 at the caller's line, and null.
    BB_SCHEME_PARAMS PartRecord(u32 devBlocks, u32 imgBlocks) const;
    BadBlockMgr* PartConstruct(BB_SCHEME_PARAMS* p, int id, u16 line);
    // A composite's page before its parts change it: the range check of
    // PageInRange at the caller's line, then the image's page in gang mode.
    // true = in range.
    bool PartsPageStart(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                        ImagePageInfo& img, u16 line);
    // Runs once right after the constructor, through every construct
    // function: where a scheme writes its "construct" line. Overrides call
    // their base first.
    virtual void Constructed();

    // ---- the registry ----
    static int AddBBScheme(BBQueryFunc query);
    static int GetAllBBSchemes();
    // settingName null = "Bad block handling type".
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, const char* settingName);
    static bool GetBBSchemeCallBack(int id, BBQueryFunc* out);
    static bool BBSchemeGetName(BBQueryFunc query, const char** name);
    static bool BBSchemeContruct(BBQueryFunc query, BB_SCHEME_PARAMS* params, BadBlockMgr** out);

    // The four answers of a registration frame; every scheme file's query
    // function forwards to this.
    static bool BBSchemeQueryAnswer(BB_SUPPORT_QUERY_E question, void** out, const char* name,
                                    int id, const char* file, BBSchemeCtr ctor);

    // Builds T in the pool from the record, mark offset 0. T has the
    // fourteen-value constructor of this class.
    // `file` (null = "BadBlockMgr") is the file its reports name, set before
    // Constructed runs.
    template <class T>
    static BadBlockMgr* ConstructScheme(BB_SCHEME_PARAMS* p, const char* file = nullptr)
    {
        T* s = new (ALIGNED_BUF)
            T(p->dev_blocks, p->img_blocks, p->pages_per_blk, p->blk_bad_max, p->page_size,
              p->spare_size, p->api_p, p->bus_width, p->die_avail_beg, p->die_img_beg,
              p->die_avail_end, p->die_img_end, p->dev_avail_size, 0);
        if (s == nullptr)
            return nullptr;
        s->m_scheme_file = file;
#if defined(__cpp_exceptions)
        // An error report that unwinds (as the simulated host's does) takes
        // the half-made scheme back out of the pool, as a constructor's would.
        try {
            s->Constructed();
        } catch (...) {
            s->DeleteObj();
            throw;
        }
#else
        s->Constructed();
#endif
        return s;
    }
    // The shell's construct function: T built as above, its reports naming
    // the file of the list row with this ID.
    template <class T>
    static BadBlockMgr* ConstructListed(BB_SCHEME_PARAMS* p, int id)
    {
        return ConstructScheme<T>(p, BBSchemeListFile(id));
    }
    // The shell's answers: name and file of the list row with this ID.
    static bool BBSchemeRowAnswer(BB_SUPPORT_QUERY_E question, void** out, int id,
                                  BBSchemeCtr ctor);
    static const char* BBSchemeListFile(int id);
    // AddBBScheme, noting the source file that holds the registration.
    static int BBSchemeRegister(BBQueryFunc query, const char* source);
    // That source file (a path, as the compiler saw it), null when unknown.
    static const char* BBSchemeSourceGet(BBQueryFunc query);
    // "<cls>: dtor\n" to the debug channel.
    static void SchemeDtorLine(const char* cls);

    // Registered query functions, in the order of the scheme list whatever
    // order the files' initialisers ran in.
    static BBQueryFunc BBQ_Ptrs[BBQ_MAX_ENTRIES];
    static int iNumBBQEntries;

    // Setting names.
    static const char* const m_spec_func_RBA_start;
    static const char* const m_spec_func_RBA_size;
    static const char* const m_spec_func_UBA_start;
    static const char* const m_spec_func_BB_type;
    static const char* const m_spec_func_spare_area_type;
    static const char* const m_spec_func_needed_good_blk_start;
    static const char* const m_spec_func_needed_good_blk_size;

    // ---- members ----
    u32 m_dev_blocks;
    u32 m_img_blocks;
    u64 m_die_avail_beg;
    u64 m_die_img_beg;
    u64 m_dev_avail_size;
    u64 m_die_avail_end;
    u64 m_die_img_end;
    u32 m_pages_per_blk;
    u32 m_page_size;            // main area, bus words
    u32 m_mainarea_sz_words;
    u32 m_spare_sz_words;
    u32 m_page_sz_words;
    u32 m_mainarea_sz_bytes;
    u32 m_spare_sz_bytes;
    u32 m_page_buf_sz_bytes;    // one page with its spare area; size page buffers with it
    u32 m_page_sz_bytes;        // stride of one page in the image
    u32 m_dev_word_size;        // bytes per bus word
    u32 m_dev_data_width;       // bits
    u32 m_spare_area_enabled;
    u32 m_blk_bad_max;  // a scheme may change it before the base Initialize, once the
                        // setting it comes from is held to the device (it sizes the lists)
    u32 m_needed_good_blk_start;
    u32 m_needed_good_blk_size;
    bool m_bInitialized;
    FlashProgAPI* m_api_p;
    BadBlkTable* m_bad_blk_table[MAX_SOCKET_NUM];  // m_blk_bad_max + 1 entries each
    u32* m_bad_blk_nums_p;                         // work buffer of GetBadBlockTable
    u32 m_bad_blk_listed[MAX_SOCKET_NUM];
    u32 m_bad_blk_found[MAX_SOCKET_NUM];
    u32 m_bbmark_offset;  // 0 = the engine's own
    u32 m_post_info_cnt;
    const char* m_scheme_file = nullptr;  // set by the shell's construct function
};

// The registration frame of one scheme file. Gives the file its query
// function and registers it at start-up; the registry puts it in its place
// in the scheme list.
//   BB_SCHEME_REGISTRATION("Skip Bad Blocks", "BBMgr_Skip", 0x1, BBMgr_Skip::Construct)
#define BB_SCHEME_REGISTRATION(name, file, id, ctor)                                  \
    namespace {                                                                       \
    bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E question, void** out)          \
    {                                                                                 \
        return BadBlockMgr::BBSchemeQueryAnswer(question, out, name, id, file, ctor); \
    }                                                                                 \
    const int kBBRegistered = BadBlockMgr::BBSchemeRegister(QueryBBScheme, __FILE__); \
    }

// A file that registers a list row built by another class's construct
// function (name and file from the row).
//   BB_SCHEME_ROW(0xB5, BBMgr_Skip::Construct);
#define BB_SCHEME_ROW(id, ctor)                                                       \
    namespace {                                                                       \
    bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E question, void** out)          \
    {                                                                                 \
        return BadBlockMgr::BBSchemeRowAnswer(question, out, id, ctor);               \
    }                                                                                 \
    const int kBBRegistered = BadBlockMgr::BBSchemeRegister(QueryBBScheme, __FILE__); \
    }                                                                                 \
    static_assert(true, "")

// The shell of a scheme class: the first line of its body.
//   class BBMgr_Skip_MLC : public MlcSkip {
//       BB_SCHEME(BBMgr_Skip_MLC, MlcSkip, 0x62);
//   protected:
//       ...
//   };
// Gives the class its base's constructors, its construct and query
// functions, its registration under the list row of `id` (name and file come
// from that row) and a destructor that writes "<Class>: dtor". What the
// class owns lives in kit members (SchemeKit.h), released after that line.
// BB_SCHEME_OWN_DTOR is the same shell for a class that writes its own
// destructor.
#define BB_SCHEME_OWN_DTOR(Class, Base, id)                             \
public:                                                                 \
    using Base::Base;                                                   \
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)                  \
    {                                                                   \
        return ConstructListed<Class>(p, id);                           \
    }                                                                   \
    static bool QueryBBScheme(BB_SUPPORT_QUERY_E question, void** out)  \
    {                                                                   \
        return BBSchemeRowAnswer(question, out, id, &Class::Construct); \
    }                                                                   \
    static inline const int kBBRegistered =                             \
        BadBlockMgr::BBSchemeRegister(&Class::QueryBBScheme, __FILE__)
#define BB_SCHEME(Class, Base, id)       \
    BB_SCHEME_OWN_DTOR(Class, Base, id); \
    ~Class() override                    \
    {                                    \
        SchemeDtorLine(#Class);          \
    }                                    \
    static_assert(true, "")

// The operations of a scheme that places the image itself, declared for its
// source to define; it reads back as many blocks as it programs.
//   class BBMgrFS : public BadBlockMgr {
//       BB_SCHEME(BBMgrFS, BadBlockMgr, 0xB);
//   public:
//       BB_MAP_OPERATIONS;
//       bool BadBlocksReadNotify() override;
#define BB_MAP_OPERATIONS                                                            \
    void Initialize() override;                                                      \
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override;              \
    u32 NumBlocksProgGet() override;                                                 \
    u32 NumBlocksReadGet() override                                                  \
    {                                                                                \
        return NumBlocksProgGet();                                                   \
    }                                                                                \
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], \
                     ImagePageInfo& img) override

// The shell of a scheme class declared in a header for other schemes to
// derive from: the header declares `static BadBlockMgr* Construct(BB_SCHEME_PARAMS*)`
// and its destructor, and the class's source file, named after its list row,
// holds this line, which defines Construct and registers the class there.
//   BB_SCHEME_SOURCE(BBMgr_GenericMPF, 0x74)
#define BB_SCHEME_SOURCE(Class, id)                                                   \
    BadBlockMgr* Class::Construct(BB_SCHEME_PARAMS* p)                                \
    {                                                                                 \
        return ConstructListed<Class>(p, id);                                         \
    }                                                                                 \
    namespace {                                                                       \
    bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E question, void** out)          \
    {                                                                                 \
        return BadBlockMgr::BBSchemeRowAnswer(question, out, id, &Class::Construct);  \
    }                                                                                 \
    const int kBBRegistered = BadBlockMgr::BBSchemeRegister(QueryBBScheme, __FILE__); \
    }                                                                                 \
    static_assert(true, "")

#endif
