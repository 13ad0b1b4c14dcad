#pragma once

// Whether a file may be trusted for what runs as the administrator: nobody but root (or the
// given owner) can change it, nor any folder or link on the way to it. Plain C++ and POSIX: part of
// the trust target (Veldry::Trust) the privileged helper, the authorization and the system-path
// table link.

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace veldry::auth::trust {

struct Verdict
{
    std::string resolved; // the path as it was walked, every link followed
    std::string reason; // empty when trusted; otherwise why not, as a sentence part
    int error = 0; // errno when the path could not be walked or examined
    bool exists = true; // false when only the last name is missing (allowed for Replace)
    bool trusted() const { return reason.empty(); }
};

enum class Purpose {
    Use, // an existing file (a tool to run, a file to read): it must be root's too
    Replace, // a file to put in place: only the way to it counts, and it may not exist yet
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

// A folder only root (or `owner`) can change. One others may write is accepted when root owns it
// and it is sticky (/tmp): nobody else can rename or remove what root put there.
inline std::string folderProblem(const std::string &path, const struct stat &st, uid_t owner)
{
    if (!ownedByTrusted(st, owner))
        return "the folder " + path + " is not owned by root";
    if (writableByOthers(st) && !(st.st_uid == 0 && (st.st_mode & S_ISVTX)))
        return "the folder " + path + " is writable by group or others";
    return {};
}

inline void pushComponents(std::deque<std::string> &queue, const std::string &path)
{
    std::deque<std::string> parts;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        const std::size_t slash = path.find('/', pos);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > pos)
            parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    queue.insert(queue.begin(), parts.begin(), parts.end());
}

inline std::string parentOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

inline std::string joined(const std::string &folder, const std::string &name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

} // namespace detail

// Walks `path` from "/" one name at a time, as the kernel would, and judges each step before it
// is taken: every folder entered must pass the folder rule, every link followed must be owned by
// root (or `owner`) and lie in such a folder, so no one else can change where the walk leads, now
// or later. With Purpose::Use the file reached must be owned by root (or `owner`) and writable by
// nobody else. Use `resolved` from then on: it names the same file for as long as only root
// changes the folders on its way.
inline Verdict examine(const std::string &path, uid_t owner = 0, Purpose purpose = Purpose::Use)
{
    Verdict verdict;
    if (path.empty() || path.front() != '/') {
        verdict.error = EINVAL;
        verdict.reason = "it is not an absolute path";
        return verdict;
    }
    struct stat st
    {
    };
    std::string current = "/";
    if (::stat("/", &st) != 0) {
        verdict.error = errno;
        verdict.reason = "the folder / cannot be examined";
        return verdict;
    }
    if (std::string problem = detail::folderProblem("/", st, owner); !problem.empty()) {
        verdict.reason = std::move(problem);
        return verdict;
    }
    std::deque<std::string> names;
    detail::pushComponents(names, path);
    int links = 0;
    while (!names.empty()) {
        const std::string name = names.front();
        names.pop_front();
        if (name == ".")
            continue;
        if (name == "..") {
            current = detail::parentOf(current);
            continue;
        }
        const std::string next = detail::joined(current, name);
        if (::lstat(next.c_str(), &st) != 0) {
            if (errno == ENOENT && names.empty() && purpose == Purpose::Replace) {
                verdict.resolved = next;
                verdict.exists = false;
                return verdict;
            }
            verdict.error = errno;
            verdict.reason = next + " cannot be found";
            return verdict;
        }
        if (S_ISLNK(st.st_mode)) {
            if (!detail::ownedByTrusted(st, owner)) {
                verdict.reason = "the link " + next + " is not owned by root";
                return verdict;
            }
            if (++links > 40) {
                verdict.error = ELOOP;
                verdict.reason = next + " leads through too many links";
                return verdict;
            }
            std::string target(4096, '\0');
            const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
            if (n < 0 || std::size_t(n) >= target.size()) {
                verdict.error = n < 0 ? errno : ENAMETOOLONG;
                verdict.reason = next + " cannot be read";
                return verdict;
            }
            target.resize(std::size_t(n));
            if (!target.empty() && target.front() == '/')
                current = "/";
            detail::pushComponents(names, target);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (const std::string problem = detail::folderProblem(next, st, owner);
                !problem.empty()) {
                verdict.reason = problem;
                return verdict;
            }
            current = next;
            continue;
        }
        if (!names.empty()) {
            verdict.error = ENOTDIR;
            verdict.reason = next + " is not a folder";
            return verdict;
        }
        current = next;
        if (purpose == Purpose::Use) {
            if (!detail::ownedByTrusted(st, owner)) {
                verdict.reason = next + " is not owned by root";
                return verdict;
            }
            if (detail::writableByOthers(st)) {
                verdict.reason = next + " is writable by group or others";
                return verdict;
            }
        }
    }
    verdict.resolved = current;
    return verdict;
}

} // namespace veldry::auth::trust
