// The decoder's filter on the architectures that cannot run here: every
// call the decoder makes on amd64 once confined (traced with strace, over a
// picture of each format and a broken one) has its row in the filter's
// table, and that row names a call that each Debian architecture has, as
// libseccomp resolves the names for it; where a 32-bit C library makes the
// call under another name, the row holds that name there. (i386 runs the
// decoder for real: make test-i386.)

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <seccomp.h>

#include "effects/texwarp/decoder/confine.h"
#include "effects/texwarp/decoder/protocol.h"
#include "loader_pictures.h"

namespace {

struct Architecture {
    const char* debian;    // Debian's name (armel and armhf share arm)
    const char* seccomp;   // libseccomp's
    bool bits32;           // a 32-bit C library: 64-bit offsets and times by other calls
};
const Architecture architectures[] = {
    {"amd64", "x86_64", false},   {"arm64", "aarch64", false},  {"armhf/armel", "arm", true},
    {"i386", "x86", true},        {"mips64el", "mipsel64", false}, {"mipsel", "mipsel", true},
    {"ppc64el", "ppc64le", false}, {"riscv64", "riscv64", false}, {"s390x", "s390x", false},
};

// What a 32-bit C library calls where amd64's calls the first name.
const std::multimap<std::string, std::string> counterparts_32 = {
    {"lseek", "_llseek"},        {"mmap", "mmap2"},         {"fcntl", "fcntl64"},
    {"fstat", "fstat64"},        {"newfstatat", "fstatat64"}, {"newfstatat", "statx"},
    {"clock_gettime", "clock_gettime64"}, {"futex", "futex_time64"},
};

uint32_t arch_token(const char* name)
{
    return seccomp_arch_resolve_name(name);
}

std::vector<std::string> names_on(uint32_t arch, const CallAllowance& row)
{
    const char* names[4];
    bool unchecked[4];
    const int n = allowance_names(arch, row, names, unchecked);
    return std::vector<std::string>(names, names + n);
}

// The system calls the built decoder makes after its filter is loaded,
// decoding file as format; picture: it sent a picture.
std::set<std::string> traced_calls(const std::string& file, const char* format, bool* picture)
{
    const char* bin = std::getenv("SAVERS_BIN_DIR");
    const std::string decoder = std::string(bin ? bin : "bin") + "/" + decoder_program_name;
    const std::string trace = pictures::temp_dir() + "/trace";
    int result[2];
    if (pipe(result) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        // The descriptors the saver hands over; strace -D leaves this
        // process the decoder, a child of the test.
        const int null = open("/dev/null", O_RDWR);
        const int picture_fd = open(file.c_str(), O_RDONLY);
        dup2(null, 0), dup2(null, 1), dup2(null, 2);
        dup2(picture_fd, decoder_picture_fd);
        dup2(result[1], decoder_result_fd);
        const std::string parent = std::to_string(getppid());
        execlp("strace", "strace", "-D", "-qq", "-o", trace.c_str(), decoder.c_str(), format, "-1",
               "-1", "2048", parent.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(result[1]);
    ResultHead head{};
    *picture = read(result[0], &head, sizeof head) == ssize_t(sizeof head) &&
               head.magic == result_magic && head.kind == uint32_t(ResultKind::picture);
    char rest[4096];
    while (read(result[0], rest, sizeof rest) > 0) {
    }
    close(result[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::set<std::string> calls;
    bool confined = false;
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const size_t paren = line.find('(');
        if (paren == std::string::npos || line.compare(0, 3, "---") == 0)
            continue;
        const std::string call = line.substr(0, paren);
        if (confined)
            calls.insert(call);
        // (libseccomp probes the kernel with calls that fail before it loads the filter)
        confined = confined || (line.rfind("seccomp(SECCOMP_SET_MODE_FILTER,", 0) == 0 &&
                                line.find("{len=") != std::string::npos && line.find(" = 0") != std::string::npos);
    }
    EXPECT_TRUE(confined) << "no filter loaded in the trace of " << file;
    return calls;
}

struct Traced {
    const char* file;  // in the standard pictures, or "broken.png"
    const char* format;
    bool picture;      // a picture comes back (else a refusal)
};

TEST(DecoderFilterOnEveryArchitecture, EachTracedCallResolvesThere)
{
    const std::string dir = pictures::temp_dir();
    pictures::write_text(dir + "/broken.png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR broken");
    const Traced runs[] = {
        {"a.png", "PNG", true},       {"sample.jpg", "JPEG", true}, {"sample.gif", "GIF", true},
        {"sample.bmp", "BMP", true},  {"sample.tif", "TIFF", true}, {"sample.webp", "WEBP", true},
        {"sample.ppm", "PNM", true},  {"broken.png", "PNG", false},
    };
    std::set<std::string> calls;
    for (const Traced& run : runs) {
        const std::string file =
            (std::strcmp(run.file, "broken.png") == 0 ? dir : pictures::library()) + "/" + run.file;
        bool picture = false;
        const std::set<std::string> traced = traced_calls(file, run.format, &picture);
        EXPECT_EQ(picture, run.picture) << run.file;
        EXPECT_FALSE(traced.empty()) << run.file;
        calls.insert(traced.begin(), traced.end());
    }
    ASSERT_TRUE(calls.count("read") && calls.count("write")) << "the trace is not the decoder's";

    for (const std::string& call : calls) {
        std::vector<const CallAllowance*> rows;
        for (size_t i = 0; i < decoder_allowance_count; i++)
            for (const char* name : decoder_allowances[i].names)
                if (name && call == name)
                    rows.push_back(&decoder_allowances[i]);
        ASSERT_FALSE(rows.empty()) << call << " is made on amd64 but has no row";
        for (const Architecture& arch : architectures) {
            const uint32_t token = arch_token(arch.seccomp);
            ASSERT_NE(token, 0u) << arch.seccomp;
            for (const CallAllowance* row : rows) {
                const std::vector<std::string> there = names_on(token, *row);
                EXPECT_FALSE(there.empty()) << call << " (" << row->why << "): nothing on " << arch.debian;
                auto [from, to] = counterparts_32.equal_range(call);
                for (auto it = from; arch.bits32 && it != to; ++it) {
                    const std::string& other = it->second;
                    if (seccomp_syscall_resolve_name_arch(token, other.c_str()) < 0)
                        continue;  // this architecture has no such call
                    EXPECT_NE(std::find(there.begin(), there.end(), other), there.end())
                        << call << " is " << other << " on " << arch.debian << ": not in its row";
                }
            }
        }
    }
}

// mmap's row where the call takes its arguments from memory (the kernel's
// old_mmap), so that the protection cannot be checked: left out on x86,
// whose C library maps with mmap2; on s390x the only way to map, held there
// without the check (mprotect's still holds).
TEST(DecoderFilterOnEveryArchitecture, MmapWhoseArgumentsAreInMemory)
{
    const CallAllowance* mmap_row = nullptr;
    for (size_t i = 0; i < decoder_allowance_count; i++)
        if (std::strcmp(decoder_allowances[i].names[0], "mmap") == 0)
            mmap_row = &decoder_allowances[i];
    ASSERT_NE(mmap_row, nullptr);
    ASSERT_EQ(mmap_row->use, CallUse::no_exec);
    struct Case {
        const char* arch;
        const char* name;
        bool unchecked;
    };
    for (const Case& c : {Case{"x86_64", "mmap", false}, Case{"x86", "mmap2", false},
                          Case{"arm", "mmap2", false}, Case{"s390x", "mmap", true},
                          Case{"aarch64", "mmap", false}}) {
        const char* names[4];
        bool unchecked[4];
        ASSERT_EQ(allowance_names(arch_token(c.arch), *mmap_row, names, unchecked), 1) << c.arch;
        EXPECT_STREQ(names[0], c.name) << c.arch;
        EXPECT_EQ(unchecked[0], c.unchecked) << c.arch;
    }
}

}  // namespace
