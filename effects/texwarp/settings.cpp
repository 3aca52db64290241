// texwarp's settings with their initial values, and the usage text that
// lists the options that change them (effects/texwarp/options.cpp).
#include "effects/texwarp/options.h"

#include "host/effect.h"
#include "host/options.h"

// ---- settings ----
// Each initial value is written once, in this table: the settings start from
// it and reset_texwarp_settings() goes back to it.
static constexpr struct {
    int blur = 7;
    int speed_complement = 10;  // a speed of 10
    int scale = 10;
    unsigned int cells = 16;
    unsigned int cellresolution = 16;
    unsigned int texinterval = 10;
    float texfadeinterval = 1.0f;
    int gentexsize = 256;
    bool use_shader = true;
} initial{};

int blur = initial.blur;                             // motion-blur strength 0..10
int speed_complement = initial.speed_complement;     // 20 - speed; clock rate 0.75 * 8^(1 - 0.1 * this) per second
int scale = initial.scale;                           // texture-coordinate scale 0..20
unsigned int cells = initial.cells;                  // warp grid resolution (cells per side)
unsigned int cellresolution = initial.cellresolution;  // UV-map texels per grid step
unsigned int texinterval = initial.texinterval;      // seconds between image changes
float texfadeinterval = initial.texfadeinterval;     // seconds of the crossfade
int gentexsize = initial.gentexsize;                 // generated texture side, texels
bool use_shader = initial.use_shader;                // fragment-program path allowed

const char* const effect_name = "texwarp";

const char texwarp_usage_text[] =
    "%s:\n" COMMON_OPTIONS_USAGE
    "\t--blur/-b <arg>\n\t--speed/-s <arg>\n\t--scale/-S <arg>\n\t--cells/-c <arg>\n"
    "\t--cellresolution/-R <arg>\n\t--images/-i <arg>\n\t--texinterval/-I <arg>\n"
    "\t--texfadeinterval/-f <arg>\n\t--gentexsize/-g <arg>\n\t--no-shader/-H\n" WAYLAND_OPTIONS_USAGE;

void reset_texwarp_settings()
{
    blur = initial.blur;
    speed_complement = initial.speed_complement;
    scale = initial.scale;
    cells = initial.cells;
    cellresolution = initial.cellresolution;
    texinterval = initial.texinterval;
    texfadeinterval = initial.texfadeinterval;
    gentexsize = initial.gentexsize;
    use_shader = initial.use_shader;
}

