// The scratch folder: a fresh one per object, under $TMPDIR, named after the
// test; removed whole, unreadable folders and all, without following links
// out of it; left alone by a forked child.
#include "tests/harness/scratch_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Each test ends a folder's lifetime, or runs its destructor in a forked child, and then checks
// the file system for what remains. Paths are copied out of the inner scopes because the Folder
// objects are gone by the time of the check. exists() uses lstat, so a dangling link would still
// count as present.
bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

void write(const std::string& path) { std::ofstream(path) << "x"; }

TEST(ScratchFolder, IsFreshUnderTmpdirAndNamedAfterTheTest)
{
    scratch::Folder outer;
    // outer exists before the variable changes, so only the two inner folders are made inside it.
    ASSERT_EQ(setenv("TMPDIR", outer.path().c_str(), 1), 0);
    std::string first, second;
    {
        scratch::Folder a, b;
        first = a.path();
        second = b.path();
    }
    unsetenv("TMPDIR");
    EXPECT_NE(first, second);
    const std::string named = outer.path() + "/ScratchFolder.IsFreshUnderTmpdirAndNamedAfterTheTest-";
    // Searching backwards from position 0 can match only there, which makes this a prefix test.
    EXPECT_EQ(first.rfind(named, 0), 0u) << first;
    EXPECT_EQ(second.rfind(named, 0), 0u) << second;
    EXPECT_FALSE(exists(first));
    EXPECT_FALSE(exists(second));
}

TEST(ScratchFolder, GoesWithAllItHoldsButNotWhatItsLinksName)
{
    scratch::Folder keep;
    write(keep.file("outside"));
    std::string path;
    {
        scratch::Folder folder;
        path = folder.path();
        write(folder.file("file"));
        ASSERT_EQ(mkdir(folder.file("closed").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(folder.file("closed/deeper").c_str(), 0700), 0);
        write(folder.file("closed/deeper/file"));
        // Closed only once it is filled; removal has to restore the mode before it can list the
        // folder.
        ASSERT_EQ(chmod(folder.file("closed").c_str(), 0), 0);
        ASSERT_EQ(symlink(keep.path().c_str(), folder.file("link").c_str()), 0);
        // Comes last, since without write permission on the folder no entry could be added, nor
        // removed until the mode is changed back.
        ASSERT_EQ(chmod(path.c_str(), 0500), 0);
    }
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(exists(keep.file("outside")));
}

TEST(ScratchFolder, IsLeftToTheProcessThatMadeIt)
{
    scratch::Folder folder;
    const pid_t child = fork();
    if (child == 0) {
        folder.~Folder();  // as the child's exit handlers would
        // Skips the scope's own destructor call, which would destroy the object a second time.
        _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(exists(folder.path()));
}

}  // namespace
