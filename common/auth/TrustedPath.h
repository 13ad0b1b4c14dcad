#pragma once

// Whether a file may be trusted for what runs as the administrator: nobody but root (or the
// given owner) can change it, nor any folder on the way to it. Plain C++ and POSIX, header only:
// the privileged helper and the system-path table share it without linking each other.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace veldry::auth::trust {

struct Verdict
{
    std::string resolved; // the path with every symbolic link resolved (empty when that failed)
    std::string reason; // empty when trusted; otherwise why not, as a sentence part
    int error = 0; // errno when the path could not be resolved or examined
    bool trusted() const { return reason.empty(); }
};

namespace detail {

inline bool ownedByTrusted(const struct stat &st, uid_t owner)
{
    return st.st_uid == 0 || st.st_uid == owner;
}

inline bool writableByOthers(const struct stat &st)
{
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

inline std::string parentOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

} // namespace detail

// Examines `path` (an existing file or folder): it and every folder above it, up to "/", must be
// owned by root or `owner` and writable by nobody else. A folder others may write is accepted when
// root owns it and it is sticky (/tmp): nobody else can rename or remove what root put there.
// Links are resolved first, so the verdict is about the file that will really be used; use
// `resolved` from then on, since every folder on its way is fixed.
inline Verdict examine(const std::string &path, uid_t owner = 0)
{
    Verdict verdict;
    char buffer[PATH_MAX];
    if (path.empty() || path.front() != '/') {
        verdict.error = EINVAL;
        verdict.reason = "it is not an absolute path";
        return verdict;
    }
    if (!::realpath(path.c_str(), buffer)) {
        verdict.error = errno;
        verdict.reason = "it cannot be found";
        return verdict;
    }
    verdict.resolved = buffer;

    struct stat st
    {
    };
    if (::stat(verdict.resolved.c_str(), &st) != 0) {
        verdict.error = errno;
        verdict.reason = "it cannot be examined";
        return verdict;
    }
    if (!detail::ownedByTrusted(st, owner)) {
        verdict.reason = verdict.resolved + " is not owned by root";
        return verdict;
    }
    if (detail::writableByOthers(st)
        && !(S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & S_ISVTX))) {
        verdict.reason = verdict.resolved + " is writable by group or others";
        return verdict;
    }
    if (verdict.resolved == "/")
        return verdict;

    std::string folder = verdict.resolved;
    do {
        folder = detail::parentOf(folder);
        if (::stat(folder.c_str(), &st) != 0) {
            verdict.error = errno;
            verdict.reason = "the folder " + folder + " cannot be examined";
            return verdict;
        }
        if (!detail::ownedByTrusted(st, owner)) {
            verdict.reason = "the folder " + folder + " is not owned by root";
            return verdict;
        }
        const bool rootSticky = st.st_uid == 0 && (st.st_mode & S_ISVTX);
        if (detail::writableByOthers(st) && !rootSticky) {
            verdict.reason = "the folder " + folder + " is writable by group or others";
            return verdict;
        }
    } while (folder != "/");
    return verdict;
}

} // namespace veldry::auth::trust
