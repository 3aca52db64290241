// texwarp's settings with their initial values, and the usage text that
// lists the options that change them (effects/texwarp/options.cpp).
#include "effects/texwarp/options.h"

#include "host/effect.h"
#include "host/options.h"

// ---- settings ----
int blur = 7;                       // motion-blur strength 0..10
int speed_complement = 10;          // 20 - speed; clock rate 0.75 * 8^(1 - 0.1 * this) per second
int scale = 10;                     // texture-coordinate scale 0..20
unsigned int cells = 16;            // warp grid resolution (cells per side)
unsigned int cellresolution = 16;   // UV-map texels per grid step
unsigned int texinterval = 10;      // seconds between image changes
float texfadeinterval = 1.0f;       // seconds of the crossfade
int gentexsize = 256;               // generated texture side, texels
bool use_shader = true;             // fragment-program path allowed

const char* const effect_name = "texwarp";

const char texwarp_usage_text[] =
    "%s:\n" COMMON_OPTIONS_USAGE
    "\t--blur/-b <arg>\n\t--speed/-s <arg>\n\t--scale/-S <arg>\n\t--cells/-c <arg>\n"
    "\t--cellresolution/-R <arg>\n\t--images/-i <arg>\n\t--texinterval/-I <arg>\n"
    "\t--texfadeinterval/-f <arg>\n\t--gentexsize/-g <arg>\n\t--no-shader/-H\n" OVERLAY_OPTION_USAGE;

void reset_texwarp_settings()
{
    blur = 7;
    speed_complement = 10;
    scale = 10;
    cells = 16;
    cellresolution = 16;
    texinterval = 10;
    texfadeinterval = 1.0f;
    gentexsize = 256;
    use_shader = true;
}

