// The check that the scheme list, the registrations and the source tree
// agree: a list row whose file is in the tree is registered under the row's
// ID, and every registration of a listed ID answers the row's name and file
// from a source file of that name (its .cpp, or the header of a class that
// others derive from).
#ifndef TESTS_BBM_SCHEME_LIST_CHECK_H
#define TESTS_BBM_SCHEME_LIST_CHECK_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bbm/BBSchemeList.h"
#include "bbm/BadBlockMgr.h"

namespace bbm_test {

// The folders that hold scheme files, below the source root.
inline std::vector<std::filesystem::path> SchemeFolders(const std::filesystem::path& root)
{
    std::vector<std::filesystem::path> dirs{root / "bbm"};
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root / "schemes", ec)) {
        if (e.is_directory())
            dirs.push_back(e.path());
    }
    return dirs;
}

inline std::string QueryText(BadBlockMgr::BBQueryFunc q, BadBlockMgr::BB_SUPPORT_QUERY_E what)
{
    void* v = nullptr;
    if (!q(what, &v) || v == nullptr)
        return "<none>";
    return static_cast<const char*>(v);
}

inline int QueryId(BadBlockMgr::BBQueryFunc q)
{
    void* v = nullptr;
    if (!q(BadBlockMgr::BBQ_UNIQUE_ID, &v))
        return -1;
    return static_cast<int>(reinterpret_cast<std::intptr_t>(v));
}

// One line per disagreement; empty when list, registry and tree agree.
inline std::vector<std::string> SchemeListMismatches(const BBSchemeListEntry* rows, int count,
                                                     const std::filesystem::path& root)
{
    std::vector<std::string> out;
    const std::vector<std::filesystem::path> dirs = SchemeFolders(root);
    for (int r = 0; r < count; ++r) {
        const BBSchemeListEntry& row = rows[r];
        const std::string file = std::string(row.file) + ".cpp";
        bool in_tree = false;
        for (const auto& d : dirs)
            in_tree = in_tree || std::filesystem::exists(d / file);
        BadBlockMgr::BBQueryFunc q = nullptr;
        const bool registered = BadBlockMgr::GetBBSchemeCallBack(row.id, &q);
        if (in_tree && !registered)
            out.push_back(file + " is in the tree but ID " + std::to_string(row.id) +
                          " is not registered");
        if (!registered)
            continue;
        if (QueryText(q, BadBlockMgr::BBQ_SCHEME_NAME) != row.name)
            out.push_back("ID " + std::to_string(row.id) + " registers the name \"" +
                          QueryText(q, BadBlockMgr::BBQ_SCHEME_NAME) + "\"");
        if (QueryText(q, BadBlockMgr::BBQ_FILE_NAME) != row.file)
            out.push_back("ID " + std::to_string(row.id) + " registers the file " +
                          QueryText(q, BadBlockMgr::BBQ_FILE_NAME));
        const char* source = BadBlockMgr::BBSchemeSourceGet(q);
        const std::string stem =
            source ? std::filesystem::path(source).stem().string() : std::string("<unknown>");
        if (stem != row.file)
            out.push_back("ID " + std::to_string(row.id) + " is registered in " +
                          (source ? std::filesystem::path(source).filename().string() : stem) +
                          ", its row names " + file);
    }
    return out;
}

}  // namespace bbm_test

#endif
