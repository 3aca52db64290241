// A test's scratch files live in a folder of its own: made with mkdtemp under
// $TMPDIR (else /tmp), named after the running test so that anything left
// behind says whose it is, and removed with all it holds when the test is
// done. Never a fixed name in a shared folder: two runs at once, or a file
// another user left, would meet it.
#pragma once

#include <sys/types.h>

#include <string>

namespace scratch {

class Folder {
public:
    // Named after the running GoogleTest test ("Suite.Name-XXXXXX"; outside
    // one, after the program), or after label. Throws std::runtime_error
    // when it cannot be made.
    Folder();
    explicit Folder(const std::string& label);
    // Removes the folder and everything in it (only in the process that made
    // it: a forked child leaves it to its parent).
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    pid_t owner_;  // the process that made it
};

// A scratch folder named after the program that lasts until it exits, for
// what is made once per program (the harness's own files).
const std::string& program_folder();

// Removes path and, for a folder, everything below it, whatever modes a test
// gave them; true when nothing is left.
bool remove_tree(const std::string& path);

}  // namespace scratch
