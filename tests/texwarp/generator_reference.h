// A plain, texel-by-texel transcription of the texture generator: every texel
// calls periodic_noise_2d twice and converts its colour with no shared work.
// The tests hold generate_texture to these bytes; the benchmark measures both.
#pragma once

#include "effects/texwarp/producer.h"

void reference_generate_texture(TextureProducer* producer);
