// texwarp's option handler: defaults, bounds and conversions with their exact
// warnings, the --images checks, options it must ignore, the usage text, and
// the start-up choice of drawing path with the image sizes it implies.
#include <gtest/gtest.h>

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "effects/texwarp/drawing_path.h"
#include "effects/texwarp/options.h"
#include "effects/texwarp/producer.h"
#include "host/effect.h"
#include "host/options.h"
#include "tests/harness/scratch_folder.h"
#include "tests/harness/xharness.h"

namespace {

// The options land in global variables, so a value set by one test would still be there for the
// next one in the same process. The fixture therefore clears them both before and after each test.
class TexwarpOptions : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // It is static so that parse's companions can call it between the rows of a table as well.
    // Three stores need clearing because one command line can write to all of them: blur or cells,
    // the common ones such as root_mode and vsync_interval, and the producer's image_dir and
    // sizes.
    static void reset()
    {
        reset_texwarp_settings();
        reset_host_settings();
        reset_texture_producer();
    }

    // Runs the handler on "texwarp" plus args; returns what it wrote to stderr.
    static std::string parse(std::vector<std::string> args)
    {
        // getopt_long takes argv[0] as the program name and starts its diagnostics with it, which
        // the "texwarp: " check further down relies on. The insertion has to come before the
        // pointers are collected: argv points into these strings, and a later insertion could move
        // them.
        args.insert(args.begin(), "texwarp");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        // As in main, a null pointer follows the last argument. The count passed on is
        // args.size(), which leaves it out.
        argv.push_back(nullptr);
        // Without this, getopt would go on from the index where the previous command line ended
        // and skip options of the new one.
        optind = 0;  // full getopt reset between calls
        testing::internal::CaptureStderr();
        effect_handle_opts(int(args.size()), argv.data());
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(TexwarpOptions, Defaults)
{
    EXPECT_EQ(parse({}), "");
    EXPECT_EQ(blur, 7);
    // The setting holds 20 minus the speed, so 10 stands for --speed 10; a larger value means a
    // slower clock.
    EXPECT_EQ(speed_complement, 10);
    EXPECT_EQ(scale, 10);
    // The option takes an exponent and the setting holds the power: 16 is 2^4, the same as --cells
    // 4. The resolution and gentexsize (256 = 2^8) work alike.
    EXPECT_EQ(cells, 16u);
    EXPECT_EQ(cellresolution, 16u);
    EXPECT_EQ(texinterval, 10u);
    // The option counts tenths of a second while the setting is in seconds, so this equals
    // --texfadeinterval 10.
    EXPECT_FLOAT_EQ(texfadeinterval, 1.0f);
    EXPECT_EQ(gentexsize, 256);
    EXPECT_TRUE(use_shader);
    EXPECT_EQ(texture_producer.image_dir, "");
    EXPECT_STREQ(effect_name, "texwarp");
}

TEST_F(TexwarpOptions, BoundsConversionsAndWarnings)
{
    // The condition is a function because it has to read the globals after the row has been
    // parsed, not while the table is being built.
    struct Case {
        std::vector<std::string> args;
        std::string warning;
        std::function<bool()> holds;
        const char* what;
    };
    // Bounds apply to the number as typed, and the conversion follows. So --cells 16 is cut to 8
    // and gives 2^8 = 256, --speed 25 is cut to 20 and gives 20 - 20 = 0, and --texfadeinterval 0
    // is raised to 1 and gives 0.1 s. Text that reads as 0 gets no warning for --blur, since 0 is
    // within its range. --maxfps 30 becomes 1000000 / 30 = 33333 whole microseconds.
    const Case cases[] = {
        {{"--blur", "0"}, "", [] { return blur == 0; }, "blur 0"},
        {{"--blur", "11"}, "--blur:  11 > 10, using 10 instead.\n", [] { return blur == 10; }, "blur 10"},
        {{"-b", "-1"}, "--blur:  -1 < 0, using 0 instead.\n", [] { return blur == 0; }, "blur 0"},
        {{"--speed", "0"}, "", [] { return speed_complement == 20; }, "slowest clock"},
        {{"--speed", "20"}, "", [] { return speed_complement == 0; }, "fastest clock"},
        {{"--speed", "25"}, "--speed:  25 > 20, using 20 instead.\n", [] { return speed_complement == 0; }, "fastest"},
        {{"-s", "5"}, "", [] { return speed_complement == 15; }, "speed 5"},
        {{"--scale", "21"}, "--scale:  21 > 20, using 20 instead.\n", [] { return scale == 20; }, "scale 20"},
        {{"-S", "0"}, "", [] { return scale == 0; }, "scale 0"},
        {{"--cells", "6"}, "", [] { return cells == 64; }, "cells 64"},
        {{"--cells", "16"}, "--cells:  16 > 8, using 8 instead.\n", [] { return cells == 256; }, "cells 256"},
        {{"--cells", "2"}, "--cells:  2 < 4, using 4 instead.\n", [] { return cells == 16; }, "cells 16"},
        {{"-R", "5"}, "", [] { return cellresolution == 32; }, "cellresolution 32"},
        {{"--cellresolution", "9"}, "--cellresolution:  9 > 8, using 8 instead.\n",
         [] { return cellresolution == 256; }, "cellresolution 256"},
        {{"--texinterval", "5000"}, "--texinterval:  5000 > 3600, using 3600 instead.\n",
         [] { return texinterval == 3600; }, "texinterval 3600"},
        {{"-I", "0"}, "--texinterval:  0 < 1, using 1 instead.\n", [] { return texinterval == 1; }, "texinterval 1"},
        {{"--texfadeinterval", "0"}, "--texfadeinterval:  0 < 1, using 1 instead.\n",
         [] { return texfadeinterval == 0.1f; }, "0.1 s"},
        {{"--texfadeinterval", "25"}, "", [] { return texfadeinterval == 2.5f; }, "2.5 s"},
        {{"-f", "101"}, "--texfadeinterval:  101 > 100, using 100 instead.\n",
         [] { return texfadeinterval == 10.0f; }, "10 s"},
        {{"--gentexsize", "12"}, "", [] { return gentexsize == 4096; }, "4096"},
        {{"--gentexsize", "3"}, "--gentexsize:  3 < 4, using 4 instead.\n", [] { return gentexsize == 16; }, "16"},
        {{"--no-shader"}, "", [] { return !use_shader; }, "no shader"},
        {{"-H"}, "", [] { return !use_shader; }, "no shader"},
        {{"--blur", "abc"}, "", [] { return blur == 0; }, "text reads as 0"},
        {{"--blur", "3", "--blur", "5"}, "", [] { return blur == 5; }, "the last one wins"},
        {{"--maxfps", "30", "-r"}, "", [] { return frame_interval_us == 33333 && root_mode; }, "common options"},
        {{"--vsync", "-3"}, "--vsync:  -3 < 0, using 0 instead.\n", [] { return vsync_interval == 0; }, "vsync"},
        {{"stray", "--scale", "4"}, "", [] { return scale == 4; }, "non-options ignored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        // Neighbouring rows can expect the same result. With use_shader still false from
        // --no-shader, the -H row would pass even if -H did nothing.
        reset();
        EXPECT_EQ(parse(c.args), c.warning);
        EXPECT_TRUE(c.holds()) << c.what;
    }
}

TEST_F(TexwarpOptions, UnknownAndAmbiguousOptionsAreIgnored)
{
    // --tex is a prefix of two long options, so getopt_long reports it as ambiguous instead of
    // picking one. Its 9 is then left over as a plain argument, and parsing must still go on to
    // --blur 3.
    const std::vector<std::string> cases[] = {
        {"--foo", "--blur", "3"},
        {"--tex", "9", "--blur", "3"},  // --texinterval or --texfadeinterval
        {"-q", "--blur", "3"},
        {"--blur"},                     // missing argument
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        reset();
        const std::string err = parse(args);
        // Only the program name is looked for, because the rest of the wording belongs to the C
        // library and can differ between systems.
        EXPECT_NE(err.find("texwarp: "), std::string::npos) << err;  // getopt_long's diagnostic
        // The row with a single argument is the --blur that lacks its value, so the default of 7
        // must survive. The others must get past the bad option and reach 3.
        EXPECT_EQ(blur, args.size() > 1 ? 3 : 7);
        EXPECT_EQ(texinterval, 10u);
        EXPECT_FLOAT_EQ(texfadeinterval, 1.0f);
    }
}

// Adds a scratch folder holding one plain file and one subdirectory, which gives the tests a path
// of each kind that --images has to tell apart.
class ImagesOption : public TexwarpOptions {
protected:
    void SetUp() override
    {
        // This override replaces the base version, so the settings are cleared only if it is
        // called here.
        TexwarpOptions::SetUp();
        file = dir + "/picture.png";
        // The file stays empty; it serves as a path that exists without being a directory.
        FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        second = dir + "/more";
        ASSERT_EQ(mkdir(second.c_str(), 0755), 0);
    }
    // The folder must be declared before dir, since members are initialised in order of
    // declaration and dir is read from it. As a member it also lives as long as the test does.
    const scratch::Folder folder;
    const std::string dir = folder.path();
    std::string file, second;
};

TEST_F(ImagesOption, ADirectoryBecomesTheImageSource)
{
    EXPECT_EQ(parse({"--images", dir}), "");
    EXPECT_EQ(texture_producer.image_dir, dir);
    reset();
    EXPECT_EQ(parse({"-i", dir, "--images", second}), "");
    EXPECT_EQ(texture_producer.image_dir, second);  // the last accepted one
}

TEST_F(ImagesOption, BadPathsPrintTheirMessageAndChangeNothing)
{
    const std::string missing = dir + "/none";
    struct Case {
        std::string path, message;
    };
    // The two rows fail at different checks: the first path does not exist, while the second does
    // but is of the wrong kind.
    const Case cases[] = {
        {missing, "--images: Could not stat " + missing + "\n"},
        {file, "--images: " + file + " is not a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        reset();
        EXPECT_EQ(parse({"--images", c.path}), c.message);
        EXPECT_EQ(texture_producer.image_dir, "");
        // A bad path after a good one keeps the good one.
        reset();
        EXPECT_EQ(parse({"--images", dir, "--images", c.path}), c.message);
        EXPECT_EQ(texture_producer.image_dir, dir);
    }
}

// A settings dialog passes "~/pics" on as it is: the leading "~/" is the
// home directory. Other tildes stay, and so does "~/" without a HOME.
TEST_F(ImagesOption, LeadingTildeSlashIsTheHomeDirectory)
{
    const char* saved = std::getenv("HOME");
    // The value is copied because setenv may invalidate the pointer that getenv returned. After
    // this, the pointer only tells whether HOME was set at all.
    const std::string saved_home = saved ? saved : "";
    struct Case {
        std::string home;  // empty: unset
        std::string argument, image_dir, message;
    };
    // With HOME set to dir, "~/more" must come out as exactly the path in second, and a trailing
    // slash in HOME must not double the separator. In the rows that fail, the message shows the
    // argument just as it was typed.
    const Case cases[] = {
        {dir, "~/more", second, ""},
        {dir + "/", "~/more", second, ""},
        {dir, "~", "", "--images: Could not stat ~\n"},
        {dir, "~more", "", "--images: Could not stat ~more\n"},
        {dir, "/x/~/more", "", "--images: Could not stat /x/~/more\n"},
        {"", "~/more", "", "--images: Could not stat ~/more\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        if (!c.home.empty())
            setenv("HOME", c.home.c_str(), 1);
        else
            unsetenv("HOME");
        reset();
        EXPECT_EQ(parse({"--images", c.argument}), c.message);
        EXPECT_EQ(texture_producer.image_dir, c.image_dir);
    }
    // The environment belongs to the whole process, so HOME goes back to its former state,
    // including being unset. The loop uses EXPECT checks, which do not return early, so a failed
    // row still gets here.
    if (saved)
        setenv("HOME", saved_home.c_str(), 1);
    else
        unsetenv("HOME");
}

// Names are printed with their control characters escaped.
TEST_F(ImagesOption, MessagesEscapeControlCharacters)
{
    // Byte 0x1B is printed as the four characters \x1B and the newline inside the name as \x0A.
    // The newline at the end is the message's own and stays as it is, so the message takes up one
    // line.
    EXPECT_EQ(parse({"--images", dir + "/\x1b[2Jgone\nforged"}),
              "--images: Could not stat " + dir + "/\\x1B[2Jgone\\x0Aforged\n");
}

TEST_F(ImagesOption, UnreadableDirectoryCannotBeOpened)
{
    // Permission bits do not stop root, so the open would succeed and there would be no failure to
    // observe.
    if (geteuid() == 0)
        GTEST_SKIP() << "root opens every directory";
    // Mode 0 still lets stat succeed, because that needs access to the parent directory only. The
    // path thus passes the existence and directory checks and fails when it is opened.
    ASSERT_EQ(chmod(second.c_str(), 0), 0);
    EXPECT_EQ(parse({"--images", second}), "--images: Could not open " + second + "\n");
    EXPECT_EQ(texture_producer.image_dir, "");
}

// The program runs as a child process because printing the usage ends it, which would otherwise
// end the test run too. The text goes to stdout under the name the program was started with, and
// stderr stays empty.
TEST(TexwarpUsage, HelpPrintsTheUsageTextAndExitsWithOne)
{
    const std::string program = xharness::program_path("texwarp");
    for (const char* flag : {"--help", "-h"}) {
        const xharness::RunResult result = xharness::run({program, flag, "--blur", "3"}, 20);
        EXPECT_EQ(result.exit_status, 1) << flag;
        EXPECT_EQ(result.out,
                  program + ":\n\t--root/-r\n\t--maxfps/-x <arg>\n\t--vsync/-y <arg>\n\t--dpms/-M <arg>\n"
                            "\t--blur/-b <arg>\n\t--speed/-s <arg>\n\t--scale/-S <arg>\n\t--cells/-c <arg>\n"
                            "\t--cellresolution/-R <arg>\n\t--images/-i <arg>\n\t--texinterval/-I <arg>\n"
                            "\t--texfadeinterval/-f <arg>\n\t--gentexsize/-g <arg>\n\t--no-shader/-H\n"
                            "\t--overlay/-O\n\t--lock/-K <arg>\n")
            << flag;
        EXPECT_EQ(result.err, "") << flag;
    }
}

// Adds nothing to its base; TEST_F takes the suite name from the fixture class, and this gives the
// path tests a suite of their own.
class DrawingPath : public TexwarpOptions {};

TEST_F(DrawingPath, SizesFollowThePath)
{
    struct Case {
        bool no_shader_option;
        bool shader_available;
        int gentexsize_log2;
        int max_texture_size;
        bool shader;
        int gen, load;  // generated side; load rule (-2: next power of two)
        int load_cap;
    };
    // In the last row 2^12 = 4096 exceeds the GL limit of 2048, so both the generated side and the
    // load cap drop to 2048. With a limit of 8192 the cap stays at 4096. Without shaders, 2^10 =
    // 1024 gives way to a fixed 256 for generated and loaded images alike.
    const Case cases[] = {
        {false, true, 8, 8192, true, 256, -2, 4096},
        {false, true, 10, 8192, true, 1024, -2, 4096},
        {true, true, 10, 8192, false, 256, 256, 4096},    // --no-shader --gentexsize 10 ends at 256
        {false, false, 10, 8192, false, 256, 256, 4096},  // the extensions are missing
        {false, true, 12, 2048, true, 2048, -2, 2048},    // no texture beyond what the GL holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.no_shader_option << c.shader_available << c.gentexsize_log2);
        // choose_drawing_path overwrites use_shader and gentexsize in place. Without a reset, the
        // false left by the --no-shader row would make the next row pass whatever shader_available
        // said.
        reset();
        std::vector<std::string> args = {"--gentexsize", std::to_string(c.gentexsize_log2)};
        if (c.no_shader_option)
            args.push_back("--no-shader");
        // Parsing comes first because the choice starts from the option values and then adjusts
        // them to what the GL offers.
        parse(args);
        choose_drawing_path(c.shader_available, c.max_texture_size);
        EXPECT_EQ(use_shader, c.shader);
        EXPECT_EQ(gentexsize, c.gen);
        EXPECT_EQ(texture_producer.gen_width, unsigned(c.gen));
        EXPECT_EQ(texture_producer.gen_height, unsigned(c.gen));
        // The load sizes are compared as signed numbers, since they can hold the rule -2 instead
        // of a length in pixels.
        EXPECT_EQ(texture_producer.load_width, c.load);
        EXPECT_EQ(texture_producer.load_height, c.load);
        EXPECT_EQ(texture_producer.max_image_size, c.load_cap);
    }
}

}  // namespace
