// The picture decoder as a process of its own: its confinement as /proc shows
// it, every fault the tests' decoder (faulty_decoder.cpp) can be made to
// commit (each stopped, reported once, the next picture shown), the pause
// after many failures, a decoder that cannot be started, a stop and a killed
// saver during a decode (no decoder left), and the decoder's entry point
// in-process over the library's memory bound.

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wand/MagickWand.h>

#include "effects/texwarp/decoder/decode.h"
#include "effects/texwarp/decoder_process.h"
#include "effects/texwarp/loader.h"
#include "loader_pictures.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;  // the decoder's address space is not limited then
#else
constexpr bool sanitized = false;
#endif
// What a crash is reported as; under a sanitizer, whose handler of a crash
// reads and writes files, the filter stops the handler.
const char* const crash_reason =
    sanitized ? "the decoder made a forbidden system call" : "the decoder ended on signal 11";

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Child processes of this process (any of its threads may have started them).
std::vector<pid_t> children()
{
    std::vector<pid_t> found;
    const std::string tasks = "/proc/self/task";
    DIR* d = opendir(tasks.c_str());
    while (dirent* e = d ? readdir(d) : nullptr) {
        if (e->d_name[0] == '.')
            continue;
        std::istringstream list(read_file(tasks + "/" + e->d_name + "/children"));
        for (pid_t pid; list >> pid;)
            found.push_back(pid);
    }
    if (d)
        closedir(d);
    return found;
}

// Waits (up to 10 s) for a child process to appear; 0 when none does.
pid_t wait_for_child()
{
    for (int i = 0; i < 10000; i++) {
        std::vector<pid_t> now = children();
        if (!now.empty())
            return now.front();
        usleep(1000);
    }
    return 0;
}

std::string line_of(const std::string& text, const std::string& start)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(start, 0) == 0)
            return line;
    return "";
}

// Waits (up to 10 s) until process pid runs under its filter; its status then.
std::string status_once_confined(pid_t pid)
{
    std::string status;
    for (int i = 0; i < 10000 && line_of(status, "Seccomp:") != "Seccomp:\t2"; i++) {
        usleep(1000);
        status = read_file("/proc/" + std::to_string(pid) + "/status");
    }
    return status;
}

int count_lines(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// A picture that makes the tests' decoder commit fault (after its end).
void write_fault_picture(const std::string& path, const std::string& fault)
{
    pictures::write_text(path, read_file(pictures::library() + "/a.png") + "zqfault:" + fault + ";");
}

class Decoder : public testing::Test {
protected:
    void SetUp() override
    {
        const char* bin = std::getenv("SAVERS_BIN_DIR");
        built = std::string(bin ? bin : "bin") + "/texwarp-decoder";
        // (Another build's, for another architecture, where it is named.)
        const char* faulty = std::getenv("SAVERS_FAULTY_DECODER");
        set_decoder_program(faulty ? faulty : FAULTY_DECODER);
        dir = pictures::temp_dir();
        producer.image_dir = dir;
        initstate_r(7, producer.rng_array, sizeof producer.rng_array, &producer.rng_state);
    }
    void TearDown() override
    {
        set_decoder_program(built.c_str());
        set_decoder_pause_seconds(60);
        EXPECT_EQ(children(), std::vector<pid_t>{}) << "a decoder is left";
    }
    std::string load()
    {
        producer.next_ready = false;
        testing::internal::CaptureStderr();
        load_next_image(&producer);
        return testing::internal::GetCapturedStderr();
    }
    bool shows_b() const
    {
        return producer.next_ready && producer.next.width == 8 && producer.next.pixels[1] > 240;
    }

    TextureProducer producer;
    std::string dir, built;
};

struct FaultCase {
    const char* fault;
    const char* reason;  // what the one line says after "Error loading <path>: "
};

class DecoderFault : public Decoder, public testing::WithParamInterface<FaultCase> {};

// The faulty picture is reported once, with what its decoder did; the good
// one beside it is shown at every production, each by a decoder of its own.
TEST_P(DecoderFault, IsStoppedReportedOnceAndThePicturesGoOn)
{
    const FaultCase& c = GetParam();
    if (sanitized && std::string(c.fault) == "memory")
        GTEST_SKIP() << "the address space is not limited under a sanitizer";
    write_fault_picture(dir + "/fault.png", c.fault);
    pictures::copy_standard("b.png", dir, "good.png");
    std::string err;
    int shown = 0;
    for (int round = 0; round < 4; round++) {
        err += load();
        shown += shows_b();
    }
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(err, "Error loading " + dir + "/fault.png: " + c.reason + "\n");
    EXPECT_EQ(producer.image_dir, dir);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DecoderFault,
    testing::Values(
        FaultCase{"crash", crash_reason},
        FaultCase{"hang", "decoding took longer than 10 s"},
        FaultCase{"memory", "the decoder ran out of memory"},
        FaultCase{"wrong_size", "the decoder returned pixels of a size that was not asked for"},
        FaultCase{"oversized", "the decoder returned more than its result"},
        FaultCase{"garbage", "the decoder's result is not one"},
        FaultCase{"long_reason", "the decoder's reason is longer than any"},
        FaultCase{"truncated", "the decoder ended with status 0 before its result was whole"},
        FaultCase{"open_file", "the decoder made a forbidden system call"},
        FaultCase{"socket", "the decoder made a forbidden system call"},
        FaultCase{"exec", "the decoder made a forbidden system call"},
        FaultCase{"fork", "the decoder made a forbidden system call"},
        FaultCase{"ptrace", "the decoder made a forbidden system call"},
        FaultCase{"write_stderr", "the decoder made a forbidden system call"}),
    [](const auto& info) { return std::string(info.param.fault); });

// A decoder that loses memory loses it with its end: the same leaking
// picture, again and again, is shown every time.
TEST_F(Decoder, LeaksEndWithEachDecoder)
{
    write_fault_picture(dir + "/leak.png", "leak");
    for (int round = 0; round < 6; round++) {
        EXPECT_EQ(load(), "");
        ASSERT_TRUE(producer.next_ready) << "round " << round;
        EXPECT_NEAR(producer.next.pixels[0], pictures::a_colour[0], 2);
    }
}

// Five failures in a row: one line about it, generated textures, and no
// decoder for a while (the sixth picture is not tried); after the pause
// (shortened here) decoders are started again, and a good picture ends it.
// Which five come first is the folder's listing order: the sixth is the one
// not named.
TEST_F(Decoder, FailuresInARowPauseTheDecoders)
{
    set_decoder_pause_seconds(1);
    std::set<std::string> untried;
    for (int i = 0; i < 6; i++) {
        const std::string path = dir + "/crash" + std::to_string(i) + ".png";
        write_fault_picture(path, "crash");
        untried.insert(path);
    }
    std::string err = load();
    EXPECT_EQ(count_lines(err), 6) << err;
    EXPECT_NE(err.find("\n--images: the picture decoder failed 5 times in a row; generated textures "
                       "are shown meanwhile, and it is tried again in a minute\n"),
              std::string::npos)
        << err;
    for (auto it = untried.begin(); it != untried.end();)
        it = err.find("Error loading " + *it + ": " + crash_reason + "\n") != std::string::npos
                 ? untried.erase(it)
                 : std::next(it);
    ASSERT_EQ(untried.size(), 1u) << err;
    ASSERT_TRUE(producer.next_ready);
    EXPECT_EQ(producer.next.width, producer.gen_width);
    for (int round = 0; round < 3; round++) {
        EXPECT_EQ(load(), "");
        EXPECT_TRUE(producer.next_ready);
    }
    EXPECT_EQ(producer.image_dir, dir);
    // The pause over: the sixth is tried (a failure again, another pause,
    // not told twice), then after the next pause a good picture is shown.
    usleep(1100000);
    err = load();
    EXPECT_EQ(err, "Error loading " + *untried.begin() + ": " + crash_reason + "\n");
    pictures::copy_standard("b.png", dir, "good.png");
    usleep(1100000);
    bool shown = false;
    for (int round = 0; round < 3 && !shown; round++) {
        EXPECT_EQ(load(), "");
        shown = shows_b();
    }
    EXPECT_TRUE(shown);
}

// No decoder at all: not the pictures' fault; one line, generated textures.
TEST_F(Decoder, ThatCannotBeStartedLeavesThePicturesAlone)
{
    set_decoder_program("/nonexistent/texwarp-decoder");
    pictures::copy_standard("a.png", dir, "a.png");
    EXPECT_EQ(load(), "--images: the picture decoder can't be started (/nonexistent/texwarp-decoder: "
                      "No such file or directory); generated textures are shown meanwhile, and it "
                      "is tried again in a minute\n");
    ASSERT_TRUE(producer.next_ready);
    EXPECT_EQ(producer.next.width, producer.gen_width);
    EXPECT_EQ(load(), "");
    EXPECT_EQ(producer.image_dir, dir);
}

std::set<std::string> open_descriptors(pid_t pid)
{
    std::set<std::string> found;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(fds.c_str());
    while (dirent* e = d ? readdir(d) : nullptr) {
        if (e->d_name[0] == '.')
            continue;
        char target[512] = {};
        readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
        std::string what = target;
        found.insert(std::string(e->d_name) + " " + (what.rfind("pipe:", 0) == 0 ? "pipe" : what));
    }
    if (d)
        closedir(d);
    return found;
}

// A decoder at work as /proc shows it: no new privileges, the filter on,
// no core files, the processor time and address space limited, the five
// descriptors it was given and no other, no environment. A stop ends it:
// no picture, no word, the folder kept.
TEST_F(Decoder, IsConfinedWhileItWorksAndEndsAtAStop)
{
    const std::string picture = dir + "/hang.png";
    write_fault_picture(picture, "hang");
    // The saver's own descriptors that are not close-on-exec must not reach it.
    const int stray = open("/dev/zero", O_RDONLY);
    std::string err;
    std::thread loading([&] { err = load(); });
    const pid_t decoder = wait_for_child();
    ASSERT_NE(decoder, 0);
    const std::string proc = "/proc/" + std::to_string(decoder);
    const std::string status = status_once_confined(decoder);
    EXPECT_EQ(line_of(status, "Seccomp:"), "Seccomp:\t2");
    EXPECT_EQ(line_of(status, "NoNewPrivs:"), "NoNewPrivs:\t1");
    const std::string limits = read_file(proc + "/limits");
    EXPECT_NE(line_of(limits, "Max core file size").find(" 0  "), std::string::npos) << limits;
    EXPECT_NE(line_of(limits, "Max cpu time").find(" 10 "), std::string::npos) << limits;
    if (!sanitized) {
        EXPECT_NE(line_of(limits, "Max address space").find(" 536870912 "), std::string::npos)
            << limits;
    }
    EXPECT_EQ(open_descriptors(decoder), (std::set<std::string>{"0 /dev/null", "1 /dev/null",
                                                                "2 /dev/null", "3 " + picture,
                                                                "4 pipe"}));
    EXPECT_EQ(read_file(proc + "/environ"), "");
    producer.stop_requested = true;
    loading.join();
    close(stray);
    EXPECT_EQ(err, "");
    EXPECT_FALSE(producer.next_ready);
    EXPECT_EQ(producer.image_dir, dir);
}

// The saver killed in the middle of a decode (SIGKILL: no clean-up of its
// own) takes its decoder with it. The saver here is a child of the test;
// the test adopts orphans, so it sees how the decoder ended.
TEST_F(Decoder, EndsWhenTheSaverIsKilled)
{
    write_fault_picture(dir + "/hang.png", "hang");
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const pid_t saver = fork();
    if (saver == 0) {
        load_next_image(&producer);
        _exit(0);
    }
    ASSERT_GT(saver, 0);
    pid_t decoder = 0;
    for (int i = 0; i < 10000 && decoder == 0; i++) {
        std::istringstream list(read_file("/proc/" + std::to_string(saver) + "/task/" +
                                          std::to_string(saver) + "/children"));
        list >> decoder;
        usleep(1000);
    }
    ASSERT_NE(decoder, 0) << "no decoder was started";
    // (Killed before it has tied its life to the saver's, it would see at
    // once that its parent is gone and end by itself.)
    status_once_confined(decoder);
    kill(saver, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(saver, &status, 0), saver);
    // The orphaned decoder is ours now; it must end without being told.
    ASSERT_EQ(waitpid(decoder, &status, 0), decoder);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The decoder's entry point in this process: pixels that do not fit the
// library's memory are refused with the size as the reason, never moved to
// a file.
TEST(DecoderEntryPoint, RefusesPicturesOverTheLibraryMemoryWithoutSpilling)
{
    const std::string dir = pictures::temp_dir(), temporary = pictures::temp_dir();
    pictures::write_noise_png(dir + "/big.png", 1024, 1024, 3);
    setenv("MAGICK_TEMPORARY_PATH", temporary.c_str(), 1);
    ASSERT_TRUE(start_image_library("PNG"));
    SetMagickResourceLimit(MemoryResource, 4u << 20);
    DecodedPicture out;
    decode_picture(open((dir + "/big.png").c_str(), O_RDONLY), DecodeRequest{"PNG", -2, -2, 2048},
                   &out);
    SetMagickResourceLimit(MemoryResource, library_memory_bytes);
    unsetenv("MAGICK_TEMPORARY_PATH");
    EXPECT_EQ(out.head.kind, uint32_t(ResultKind::refused));
    EXPECT_EQ(std::string(out.reason, out.head.reason_bytes)
                  .rfind("1024 x 1024 pixels is over the memory bound (", 0),
              0u)
        << out.reason;
    EXPECT_EQ(out.pixels, nullptr);
    DIR* d = opendir(temporary.c_str());
    int files = 0;
    while (dirent* e = readdir(d))
        files += e->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(files, 0);
    release_decoded(&out);
}

}  // namespace
