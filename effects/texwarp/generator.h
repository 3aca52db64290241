// The procedural texture generator: fills the producer's next slot with a
// seamlessly tiling RGBA texture made of two periodic noise fields and two
// random colour ramps. Runs on the producer thread (or in tests on any one
// thread); every random number comes from the producer's rng_state.
#pragma once

#include "effects/texwarp/producer.h"

// One HSV colour ramp, interpolated with hsv_tween from start to end.
struct ColourRamp {
    float h0, s0, v0;  // start colour
    float h1, s1, v1;  // end colour
    int backwards;     // non-zero: the hue runs downwards
};

// The hue runs downwards when start and end hues are more than half a turn apart.
inline int ramp_backwards(float h0, float h1)
{
    float d = h1 - h0;
    return (d < 0 ? -d : d) > 0.5f;
}

// The RGBA bytes of one texel from the two field values f1 (colour field)
// and f2 (ramp choice, period L): ramp a where f2 < 0, else ramp b, swept by
// (cos(2 pi f1) + 1) / 2, the value capped at |f2| L + 0.1.
void texel_colour(float f1, float f2, int L, const ColourRamp& a, const ColourRamp& b,
                  unsigned char* rgba);

// Makes a gen_width x gen_height texture in producer->next and sets
// next_ready. Called with the producer's mutex held; rng_state must be seeded.
// Works in the record's generator_rows, kept between calls. Gives up between
// two rows once stop_requested is set, leaving next_ready false (the random
// numbers of the texture are drawn all the same).
void generate_texture(TextureProducer* producer);
