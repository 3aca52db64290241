// The scratch folders of scratch_folder.h: mkdtemp under $TMPDIR or /tmp,
// removal that does not follow links and gets through the folders a test
// made unreadable.
#include "tests/harness/scratch_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace scratch {

// The running test's full name, fit for a file name; outside a test, the
// program's name.
static std::string test_label()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return program_invocation_short_name;
    std::string label = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : label)
        if (c == '/')
            c = '-';
    return label.substr(0, 120);  // room for the folder's own names in NAME_MAX
}

static std::string make_folder(const std::string& label)
{
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/" + label + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a scratch folder " + pattern + ": " +
                                 std::strerror(errno));
    return pattern;
}

Folder::Folder() : Folder(test_label()) {}

Folder::Folder(const std::string& label) : path_(make_folder(label)), owner_(getpid()) {}

Folder::~Folder()
{
    if (getpid() == owner_)
        remove_tree(path_);
}

const std::string& program_folder()
{
    // Destroyed at the program's exit, like any static.
    static const Folder folder(program_invocation_short_name);
    return folder.path();
}

// Empties the folder open as fd, then closes it.
static bool empty_folder(int fd)
{
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return false;
    }
    bool all = true;
    while (dirent* e = readdir(d)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (unlinkat(dirfd(d), name, 0) == 0)
            continue;
        if (errno != EISDIR && errno != EPERM) {
            all = false;
            continue;
        }
        // A folder, perhaps one the test made unreadable or unwritable.
        fchmodat(dirfd(d), name, 0700, 0);
        const int sub = openat(dirfd(d), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        all = sub >= 0 && empty_folder(sub) && unlinkat(dirfd(d), name, AT_REMOVEDIR) == 0 && all;
    }
    closedir(d);
    return all;
}

bool remove_tree(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return unlink(path.c_str()) == 0;
    chmod(path.c_str(), 0700);
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd >= 0 && empty_folder(fd) && rmdir(path.c_str()) == 0;
}

}  // namespace scratch
