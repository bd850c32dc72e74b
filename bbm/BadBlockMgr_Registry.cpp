// The scheme registry: one query function per scheme file, kept in the order
// of the scheme list, and the selection of a job's scheme by its unique ID.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bbm/BBSchemeList.h"
#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "platform/Runtime.h"

namespace {

const char* const kFile = "BadBlockMgr";
const char* const ErrMsgQueryBBScheme = "Error querying BadBlocking Scheme";
const char* const ErrMsgConBBScheme = "Error constructing BadBlocking Scheme";

// Row in the scheme list of each registered entry; schemes the list does not
// know sort after all it knows, in registration order. Zero-initialised, so
// registrations may arrive before any dynamic initialiser of this file runs.
int s_rows[BadBlockMgr::BBQ_MAX_ENTRIES];

const int kRowUnlisted = 0x7FFFFFFF;

// The unique ID travels in the pointer-sized answer slot.
bool query_id(BadBlockMgr::BBQueryFunc query, int* id) {
    void* v = nullptr;
    if (!query(BadBlockMgr::BBQ_UNIQUE_ID, &v))
        return false;
    *id = static_cast<int>(reinterpret_cast<std::intptr_t>(v));
    return true;
}

}  // namespace

BadBlockMgr::BBQueryFunc BadBlockMgr::BBQ_Ptrs[BadBlockMgr::BBQ_MAX_ENTRIES];
int BadBlockMgr::iNumBBQEntries;

bool BadBlockMgr::BBSchemeQueryAnswer(BB_SUPPORT_QUERY_E question, void** out, const char* name,
                                      int id, const char* file, BBSchemeCtr ctor) {
    if (out == nullptr)
        return false;
    switch (question) {
    case BBQ_SCHEME_NAME:
        *out = const_cast<char*>(name);
        return true;
    case BBQ_UNIQUE_ID:
        *out = reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
        return true;
    case BBQ_FILE_NAME:
        *out = const_cast<char*>(file);
        return true;
    case BBQ_CONSTRUCTOR:
        *out = reinterpret_cast<void*>(ctor);
        return true;
    }
    return false;
}

int BadBlockMgr::AddBBScheme(BBQueryFunc query) {
    if (iNumBBQEntries >= BBQ_MAX_ENTRIES) {
        dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n",
                  iNumBBQEntries);
        return -1;
    }
    int row = kRowUnlisted;
    int id = 0;
    if (query != nullptr && query_id(query, &id)) {
        const int listed = BBSchemeListRow(id);
        if (listed >= 0)
            row = listed;
    }
    int at = iNumBBQEntries;
    while (at > 0 && s_rows[at - 1] > row) {
        BBQ_Ptrs[at] = BBQ_Ptrs[at - 1];
        s_rows[at] = s_rows[at - 1];
        --at;
    }
    BBQ_Ptrs[at] = query;
    s_rows[at] = row;
    return ++iNumBBQEntries;
}

int BadBlockMgr::GetAllBBSchemes() {
    enum { TEXT_SIZE = 2048, FLUSH_AT = 1024 };
    std::string text = "Registered Bad Blocking schemes are:\n";
    text.reserve(TEXT_SIZE);
    for (int i = 0; i < iNumBBQEntries; ++i) {
        BBQueryFunc query = BBQ_Ptrs[i];
        if (query == nullptr) {
            ExcErrorMsg(32, __LINE__, kFile, "assert failed: fpQuery!=NULL");
            continue;
        }
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        void* ctor = nullptr;
        const bool ok = query(BBQ_SCHEME_NAME, &name) && query(BBQ_UNIQUE_ID, &id) &&
                        query(BBQ_FILE_NAME, &file) &&
                        (static_cast<u8>(query(BBQ_CONSTRUCTOR, &ctor)) != 0);
        if (ok) {
            char line[256];
            std::snprintf(line, sizeof line, "    %-30s\tID=0x%2X  FileName=%-20s\n",
                          name ? static_cast<const char*>(name) : "",
                          static_cast<unsigned>(reinterpret_cast<std::intptr_t>(id)),
                          file ? static_cast<const char*>(file) : "");
            text += line;
        } else {
            text += ErrMsgQueryBBScheme;
            text += "\n";
        }
        if (text.size() >= FLUSH_AT) {
            dbgprintf("%s", text.c_str());
            text.clear();
        }
    }
    if (!text.empty())
        dbgprintf("%s", text.c_str());
    return iNumBBQEntries;
}

BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* settingName) {
    FlashProgAPI* api = params->api_p;
    // Held whole whatever its length.
    const std::string name = settingName ? settingName : m_spec_func_BB_type;

    u32 id = 0;
    if (!api->SFValueGet(name.c_str(), &id)) {
        const std::string text = "Missing parameter: " + name;
        api->ExceptionThrow(553, __LINE__, kFile, text.c_str());
        return nullptr;
    }

    BBQueryFunc query = nullptr;
    for (int i = 0; i < iNumBBQEntries && query == nullptr; ++i) {
        int entry_id = 0;
        if (BBQ_Ptrs[i] && query_id(BBQ_Ptrs[i], &entry_id) && static_cast<u32>(entry_id) == id)
            query = BBQ_Ptrs[i];
    }
    if (query == nullptr) {
        char value[16];
        std::snprintf(value, sizeof value, "%2X", static_cast<unsigned>(id));
        const std::string text = "Unsupported " + name + " ID=0x" + value;
        api->ExceptionThrow(553, __LINE__, kFile, text.c_str());
        return nullptr;
    }

    void* scheme_name = nullptr;
    if (!query(BBQ_SCHEME_NAME, &scheme_name) || scheme_name == nullptr) {
        api->ExceptionThrow(553, __LINE__, kFile, ErrMsgQueryBBScheme);
        return nullptr;
    }
    const std::string line =
        std::string("Bad blocking scheme = ") + static_cast<const char*>(scheme_name);
    api->EvtLogPost(line.c_str());

    void* ctor = nullptr;
    if (query(BBQ_CONSTRUCTOR, &ctor) != 1 || ctor == nullptr) {
        api->ExceptionThrow(553, __LINE__, kFile, ErrMsgConBBScheme);
        return nullptr;
    }
    return reinterpret_cast<BBSchemeCtr>(ctor)(params);
}

bool BadBlockMgr::GetBBSchemeCallBack(int id, BBQueryFunc* out) {
    *out = nullptr;
    for (int i = 0; i < iNumBBQEntries; ++i) {
        int entry_id = 0;
        if (BBQ_Ptrs[i] && query_id(BBQ_Ptrs[i], &entry_id) && entry_id == id) {
            *out = BBQ_Ptrs[i];
            return true;
        }
    }
    return false;
}

bool BadBlockMgr::BBSchemeGetName(BBQueryFunc query, const char** name) {
    *name = nullptr;
    void* v = nullptr;
    if (!query(BBQ_SCHEME_NAME, &v))
        return false;
    *name = static_cast<const char*>(v);
    return *name != nullptr;
}

bool BadBlockMgr::BBSchemeContruct(BBQueryFunc query, BB_SCHEME_PARAMS* params,
                                   BadBlockMgr** out) {
    void* ctor = nullptr;
    if (!query(BBQ_CONSTRUCTOR, &ctor))
        return false;
    if (ctor == nullptr)
        return false;
    *out = reinterpret_cast<BBSchemeCtr>(ctor)(params);
    return true;
}
