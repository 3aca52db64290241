// texwarp's option handler: getopt_long over the whole command line, the
// bounded numeric settings, the --images directory checks, and the four common
// options handed to the host. Start reading at effect_handle_opts().
#include "effects/texwarp/options.h"

#include <dirent.h>
#include <getopt.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "effects/texwarp/printable.h"
#include "effects/texwarp/producer.h"
#include "host/effect.h"
#include "host/options.h"

// Bounded integer with the standard warning line; every texwarp option clamps.
static int bounded(int lower, int upper, const char* label)
{
    return parse_int_option(optarg, 10, lower, upper, true, 0, label);
}

// A leading "~/" stands for the home directory: settings dialogs pass the
// text on without a shell to expand it. Without HOME the text stays.
static std::string expand_home(const char* path)
{
    const char* home = std::getenv("HOME");
    if (path[0] != '~' || path[1] != '/' || !home || !*home)
        return path;
    std::string expanded = home;
    if (expanded.back() == '/')
        expanded.pop_back();
    return expanded + (path + 1);
}

// A directory that can be listed becomes the producer's image source; any
// failure leaves the current choice (generated textures) in force. The
// path is printed with its control characters escaped.
static void take_image_dir(const char* argument)
{
    const std::string path = expand_home(argument);
    const std::string shown = printable(path);
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        std::fprintf(stderr, "--images: Could not stat %s\n", shown.c_str());
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "--images: %s is not a directory\n", shown.c_str());
        return;
    }
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        std::fprintf(stderr, "--images: Could not open %s\n", shown.c_str());
        return;
    }
    closedir(dir);
    producer_set_image_dir(path.c_str());
}

void effect_handle_opts(int argc, char** argv)
{
    static const option long_options[] = {
        {"help", no_argument, nullptr, 'h'},
        {"blur", required_argument, nullptr, 'b'},
        {"speed", required_argument, nullptr, 's'},
        {"scale", required_argument, nullptr, 'S'},
        {"cells", required_argument, nullptr, 'c'},
        {"cellresolution", required_argument, nullptr, 'R'},
        {"images", required_argument, nullptr, 'i'},
        {"texinterval", required_argument, nullptr, 'I'},
        {"texfadeinterval", required_argument, nullptr, 'f'},
        {"gentexsize", required_argument, nullptr, 'g'},
        {"no-shader", no_argument, nullptr, 'H'},
        COMMON_LONG_OPTIONS,
        {nullptr, 0, nullptr, 0}};

    for (;;) {
        int c = getopt_long(argc, argv, COMMON_SHORT_OPTIONS "b:s:S:c:R:i:I:f:g:H" WAYLAND_SHORT_OPTIONS,
                            long_options, nullptr);
        switch (c) {
        case -1:
            return;
        case 'h':
            std::printf(texwarp_usage_text, argv[0]);
            std::exit(1);
        case 'b':
            blur = bounded(0, 10, "--blur: ");
            break;
        case 's':
            speed_complement = 20 - bounded(0, 20, "--speed: ");
            break;
        case 'S':
            scale = bounded(0, 20, "--scale: ");
            break;
        case 'c':
            cells = 1u << bounded(4, 8, "--cells: ");
            break;
        case 'R':
            cellresolution = 1u << bounded(4, 8, "--cellresolution: ");
            break;
        case 'i':
            take_image_dir(optarg);
            break;
        case 'I':
            texinterval = static_cast<unsigned int>(bounded(1, 3600, "--texinterval: "));
            break;
        case 'f':
            texfadeinterval = static_cast<float>(bounded(1, 100, "--texfadeinterval: ")) / 10.0f;
            break;
        case 'g':
            gentexsize = 1 << bounded(4, 12, "--gentexsize: ");
            break;
        case 'H':
            use_shader = false;
            break;
        default:  // r, x, y, M; anything else (getopt_long has said so) is ignored there
            handle_common_option(c);
            break;
        }
    }
}
