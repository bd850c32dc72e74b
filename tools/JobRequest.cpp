// The job request's checks before anything runs, as the user reads them
// when one fails: the scheme, the sockets each option names, the
// operations, the image and load files, and an output directory that takes
// files.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "tools/Job.h"
#include "tools/JobImage.h"

namespace fs = std::filesystem;

namespace nandjob {
namespace {

// The lookup must both succeed and hand back a non-null query function; an entry with a null one
// counts as not registered.
bool scheme_registered(u32 id)
{
    BadBlockMgr::BBQueryFunc q = nullptr;
    return BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(id), &q) && q;
}

// A file that must be whole pages and fit the device, read whole.
std::vector<u8> pages_file_read(const std::string& path, const char* what)
{
    pages_file_check(path, what);
    return file_read(path, what);
}

}  // namespace

// Tries the directory by creating it and a file in it. On success the directory stays for the
// results; job_run calls this after Job::prepare, so a job refused there creates no directory.
void out_dir_probe(const std::string& dir)
{
    std::error_code ec;
    std::vector<fs::path> made;  // deepest first
    // Notes which directories are missing before any is made: for a/b/c with only a present, the
    // list is a/b/c, then a/b.
    for (fs::path p = fs::absolute(dir, ec); !ec && !p.empty() && !fs::exists(p, ec);
         p = p.parent_path()) {
        made.push_back(p);
        // A root path is its own parent, so without this a missing root would loop forever.
        if (p == p.parent_path())
            break;
    }
    const auto refuse = [&](const std::string& why) {
        // Deepest first, because remove takes a directory only when it is empty. The message in
        // `why` is already a string, so reusing ec here does not lose it.
        for (const fs::path& p : made)
            fs::remove(p, ec);
        throw UsageError("--out: cannot write into " + dir + ": " + why);
    };
    // The return value is also false for a directory that already exists, so only ec tells a
    // failure.
    fs::create_directories(dir, ec);
    if (ec)
        refuse(ec.message());
    const fs::path probe = fs::path(dir) / ".nandjob-probe";
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (!out)
            refuse(std::strerror(errno));
    }
    if (!fs::remove(probe, ec) || ec)
        refuse("the probe file " + probe.string() + " cannot be removed");
}

// Throws at the first failed check. `image` stays null without an image file, which Job::prepare
// takes as the request to generate one.
void request_check(const JobRequest& req, std::shared_ptr<const sim::ImageSource>& image,
                   std::array<std::vector<u8>, SOCKETS + 1>& loads)
{
    if (!scheme_registered(req.scheme))
        throw UsageError("--scheme: no scheme with ID " + hex(req.scheme, 2) +
                         " is registered (nandjob schemes lists them)");
    bool any = false;
    for (int s = 1; s <= SOCKETS; ++s) {
        any = any || req.socket_used[s];
        const std::string n = std::to_string(s);
        if (req.socket_used[s])
            continue;
        if (!req.bad[s].empty())
            throw UsageError("--bad: socket " + n + " holds no device (--sockets)");
        if (!req.faults[s].empty())
            throw UsageError("--fault: socket " + n + " holds no device (--sockets)");
        if (!req.load_file[s].empty())
            throw UsageError("--load: socket " + n + " holds no device (--sockets)");
    }
    if (!any)
        throw UsageError("--sockets: no socket holds a device");
    if (req.ops.empty())
        throw UsageError("--ops: no operation");
    if (req.out_dir.empty())
        throw UsageError("--out: empty directory name");
    if (!req.image_file.empty())
        image = std::make_shared<FileImage>(req.image_file, "--image");
    for (int s = 1; s <= SOCKETS; ++s)
        if (!req.load_file[s].empty())
            loads[s] = pages_file_read(req.load_file[s], "--load");
    std::error_code ec;
    // A path that does not exist yet passes; out_dir_probe creates it later.
    if (fs::exists(req.out_dir, ec) && !fs::is_directory(req.out_dir, ec))
        throw UsageError("--out: " + req.out_dir + " is not a directory");
}

}  // namespace nandjob
