// texwarp's settings and their option handler (effect_handle_opts, declared
// in host/effect.h). The settings are written while the command line is
// parsed, use_shader and gentexsize once more by the start-up choice of
// drawing path (drawing_path.h), and read by the warp field, the rasteriser
// and the frame composition.
#pragma once

// ---- settings ----
extern int blur;                     // motion-blur strength 0..10
extern int speed_complement;         // 20 minus --speed (0..20); 10 = speed 10
extern int scale;                    // texture-coordinate scale 0..20
extern unsigned int cells;           // warp grid resolution, power of two 16..256
extern unsigned int cellresolution;  // UV-map texels per grid step, power of two 16..256
extern unsigned int texinterval;     // seconds an image stays, 1..3600
extern float texfadeinterval;        // seconds of the crossfade, 0.1..10.0
extern int gentexsize;               // side of generated textures, power of two 16..4096
extern bool use_shader;              // the fragment-program drawing path may be used

// The usage text printed by --help; its %s is argv[0].
extern const char texwarp_usage_text[];

// Restores every setting above to its initial value (for tests).
void reset_texwarp_settings();
