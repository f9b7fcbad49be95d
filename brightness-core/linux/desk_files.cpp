// SPDX-License-Identifier: MIT
#include "desk_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Larger than any file a desk's curves make: a file past it is no settings file.
const off_t sizeMost = 1 << 20;

// $NAME where it is an absolute path, as XDG base directories must be; else HOME's fallback.
std::string BaseFolder(const char* name, const char* fallback)
{
    const char* value = getenv(name);
    if (value && value[0] == '/')
        return value;
    const char* home = getenv("HOME");
    return std::string(home && home[0] == '/' ? home : "") + fallback;
}

std::string Folder(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

std::string Why(const std::string& path, const std::string& why)
{
    return path + ": " + why;
}

// The folder, made where missing (0700, as XDG asks of a base directory), with its parents.
bool MakeFolder(const std::string& folder)
{
    for (size_t slash = 1;; slash++) {
        slash = folder.find('/', slash);
        std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// The lock of a settings folder, held while it lives: another writer waits.
class FolderLock
{
public:
    explicit FolderLock(const std::string& folder)
        : fd(MakeFolder(folder) ? open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1)
    {
        while (fd >= 0 && flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock()
    {
        if (fd >= 0)
            close(fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Held() const { return fd >= 0; }

private:
    int fd;
};

// A file's text: true with "" where there is none yet; false, with why, where
// it cannot be read or is not the user's own to trust.
bool ReadFile(const std::string& path, std::string* text, std::string* problem)
{
    text->clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        *problem = Why(path, strerror(errno));
        return false;
    }
    struct stat status;
    bool read = false;
    if (fstat(fd, &status) != 0)
        *problem = Why(path, strerror(errno));
    else if (!S_ISREG(status.st_mode))
        *problem = Why(path, "not a file");
    else if (status.st_uid != geteuid())
        *problem = Why(path, "another user's file");
    else if (status.st_mode & S_IWOTH)
        *problem = Why(path, "anyone may write it");
    else if (status.st_size > sizeMost)
        *problem = Why(path, "too large for a settings file");
    else
        read = true;
    char buffer[4096];
    for (ssize_t got; read && (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || text->size() + size_t(got) > size_t(sizeMost)) {
            *problem = Why(path, got < 0 ? strerror(errno) : "too large for a settings file");
            read = false;
            break;
        }
        text->append(buffer, size_t(got));
    }
    close(fd);
    return read;
}

// The text written whole beside the file, synced, and renamed over it.
bool WriteFile(const std::string& path, const std::string& text, std::string* problem)
{
    std::string temporary = path + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        *problem = Why(path, strerror(errno));
        return false;
    }
    bool written = fchmod(fd, 0644) == 0;
    for (size_t done = 0; written && done < text.size();) {
        ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        written = wrote > 0;
        done += written ? size_t(wrote) : 0;
    }
    written = written && fsync(fd) == 0;
    int error = errno;
    written = close(fd) == 0 && written;
    if (written && rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    *problem = Why(path, strerror(written ? errno : error));
    unlink(temporary.c_str());
    return false;
}

// A file two programs may change at once: read again under its folder's lock,
// then written whole where make gives a new text. One that does not read as it
// should is the person's to mend: not written over.
bool Rewrite(const std::string& path,
             const std::function<bool(const std::string&, std::optional<std::string>*, std::string*)>& make,
             std::string* problem)
{
    FolderLock lock(Folder(path));
    if (!lock.Held()) {
        *problem = Why(Folder(path), strerror(errno));
        return false;
    }
    std::string text;
    std::optional<std::string> next;
    if (!ReadFile(path, &text, problem))
        return false;
    if (!make(text, &next, problem)) {
        *problem = Why(path, *problem);
        return false;
    }
    return !next || WriteFile(path, *next, problem);
}

}  // namespace

std::string CurvesPath()
{
    return BaseFolder("XDG_CONFIG_HOME", "/.config") + "/dimverta/curves";
}

std::string DeskLevelPath()
{
    return BaseFolder("XDG_STATE_HOME", "/.local/state") + "/dimverta/level";
}

DESK_SETTINGS ReadDeskSettings()
{
    DESK_SETTINGS settings;
    std::string text, problem;
    std::string path = CurvesPath();
    if (!ReadFile(path, &text, &problem) || !ParseCurves(text, &settings.curves, &problem)) {
        settings.curvesWritable = false;
        settings.problems.push_back(problem.rfind(path, 0) == 0 ? problem : Why(path, problem));
    }
    path = DeskLevelPath();
    int level;
    if (!ReadFile(path, &text, &problem)) {
        settings.levelWritable = false;
        settings.problems.push_back(problem);
    } else if (!text.empty()) {
        if (ParseDeskLevel(text, &level, &problem))
            settings.level = level;
        else {
            settings.levelWritable = false;
            settings.problems.push_back(Why(path, problem));
        }
    }
    return settings;
}

bool ChangeCurves(const std::function<void(CURVES&)>& change, std::string* problem)
{
    return Rewrite(
        CurvesPath(),
        [&change](const std::string& text, std::optional<std::string>* next, std::string* why) {
            CURVES curves;
            if (!ParseCurves(text, &curves, why))
                return false;
            change(curves);
            *next = FormatCurves(curves);
            return true;
        },
        problem);
}

bool KeepDeskLevel(int level, std::string* problem)
{
    return Rewrite(
        DeskLevelPath(),
        [level](const std::string& text, std::optional<std::string>* next, std::string* why) {
            int kept;
            if (!text.empty() && !ParseDeskLevel(text, &kept, why))
                return false;
            if (text.empty() || kept != level)
                *next = FormatDeskLevel(level);
            return true;
        },
        problem);
}
