// texwarp as a whole over a folder where some pictures make the decoder
// crash, hang, try to run a program or return the wrong size: texwarp (a
// copy, with the tests' faulty decoder beside it as its texwarp-decoder)
// reports each once, shows the good pictures, draws on all the while (also
// during the ten seconds of the hang) and ends at SIGTERM with status 0,
// leaving no decoder behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "loader_pictures.h"
#include "tests/harness/swap_count.h"
#include "tests/harness/xharness.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer's handler of the crash reads and writes files: the filter stops it.
const char* const crash_reason = "the decoder made a forbidden system call";
#else
const char* const crash_reason = "the decoder ended on signal 11";
#endif

int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void copy_program(const std::string& from, const std::string& to)
{
    pictures::copy(from, to);
    ASSERT_EQ(chmod(to.c_str(), 0755), 0);
}

// Live processes whose parent is pid.
int children_of(pid_t pid)
{
    std::istringstream list(read_file("/proc/" + std::to_string(pid) + "/task/" +
                                      std::to_string(pid) + "/children"));
    int n = 0;
    for (pid_t child; list >> child;)
        n++;
    return n;
}

TEST(TexwarpDecoderFault, EachFaultIsOneLineAndTheSaverDrawsOn)
{
    xharness::display();
    const std::string room = pictures::temp_dir(), folder = pictures::temp_dir();
    copy_program(xharness::program_path("texwarp"), room + "/texwarp");
    copy_program(FAULTY_DECODER, room + "/texwarp-decoder");
    struct Fault {
        const char* fault;
        const char* reason;
    };
    // Fewer than five in a row whatever the listing order: no pause.
    const Fault faults[] = {
        {"crash", crash_reason},
        {"hang", "decoding took longer than 10 s"},
        {"exec", "the decoder made a forbidden system call"},
        {"wrong_size", "the decoder returned pixels of a size that was not asked for"},
    };
    const std::string a = read_file(pictures::library() + "/a.png");
    for (const Fault& f : faults)
        pictures::write_text(folder + "/" + f.fault + ".png", a + "zqfault:" + f.fault + ";");
    for (const char* good : {"a.png", "b.png", "c.png", "300x200.png"})
        pictures::copy_standard(good, folder, std::string("good-") + good);

    xharness::SwapCount swaps;
    xharness::Process program({room + "/texwarp", "--images", folder, "--texinterval", "1"},
                              swaps.env());
    // Every fault met once (the hang takes its ten seconds), the drawing
    // going on meanwhile.
    std::vector<uint64_t> frames;
    for (int second = 0; second < 60 && program.running(); second++) {
        program.wait_for_output("\n-never-\n", 1.0, true);
        frames.push_back(swaps.swaps());
        bool all = true;
        for (const Fault& f : faults)
            all = all && program.err().find(f.fault + std::string(".png: ")) != std::string::npos;
        if (all && second >= 14)
            break;
    }
    ASSERT_TRUE(program.running()) << program.err();
    const pid_t saver = program.pid();
    program.signal(SIGTERM);
    xharness::RunResult result = program.wait(10);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(children_of(saver), 0);
    for (const Fault& f : faults)
        EXPECT_EQ(count(result.err, "Error loading " + folder + "/" + f.fault + ".png: " + f.reason +
                                        "\n"),
                  1)
            << result.err;
    EXPECT_EQ(count(result.err, "\n"), int(std::size(faults))) << result.err;
    // Frames every second, the hang's ten included.
    ASSERT_GE(frames.size(), 12u);
    for (size_t i = 1; i < frames.size(); i++)
        EXPECT_GT(frames[i], frames[i - 1]) << "no frame in second " << i;
}

}  // namespace
