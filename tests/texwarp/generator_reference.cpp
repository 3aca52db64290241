// The texture generator written out as plainly as it is described: the draws
// in their order, then two noise calls, a cosine, a tween and a conversion
// per texel. Deliberately shares no code with generator.cpp but the noise
// and colour functions it is built on.

#include "generator_reference.h"

#include <cmath>
#include <cstdint>

#include "effects/texwarp/noise.h"
#include "util/colour/colour.h"

static std::int32_t next_draw(TextureProducer* producer)
{
    std::int32_t r;
    random_r(&producer->rng_state, &r);
    return r;
}

void reference_generate_texture(TextureProducer* producer)
{
    const float unit = 1.0f / 2147483648.0f;  // 2^-31
    int K = (next_draw(producer) & 7) + 1;
    int L = (next_draw(producer) & 7) + 1;
    unsigned int W = producer->gen_width, H = producer->gen_height;
    producer->prepare_next_slot(W, H);
    float ax = float(next_draw(producer)) / 8388607.0f;
    float ay = float(next_draw(producer)) / 8388607.0f;
    float bx = float(next_draw(producer)) / 8388607.0f;
    float by = float(next_draw(producer)) / 8388607.0f;
    float a0[3], b0[3], a1[3], b1[3];
    for (float& c : a0)
        c = float(next_draw(producer)) * unit;
    for (float& c : b0)
        c = float(next_draw(producer)) * unit;
    do {
        for (float& c : a1)
            c = float(next_draw(producer)) * unit;
    } while (std::fabs(a1[0] - a0[0]) + std::fabs(a1[1] - a0[1]) + std::fabs(a1[2] - a0[2]) > 1.0f);
    do {
        for (float& c : b1)
            c = float(next_draw(producer)) * unit;
    } while (std::fabs(b1[0] - b0[0]) + std::fabs(b1[1] - b0[1]) + std::fabs(b1[2] - b0[2]) > 1.0f);
    int a_backwards = std::fabs(a1[0] - a0[0]) > 0.5f;
    int b_backwards = std::fabs(b1[0] - b0[0]) > 0.5f;

    for (unsigned int j = 0; j < H; j++) {
        for (unsigned int i = 0; i < W; i++) {
            float f1 = periodic_noise_2d(float(j * K) / float(H) + ax, float(i * K) / float(W) + ay, K, K);
            float f2 = periodic_noise_2d(float(j * L) / float(H) + bx, float(i * L) / float(W) + by, L, L);
            float t = float((std::cos(2.0 * M_PI * f1) + 1.0) * 0.5);
            float h, s, v;
            if (f2 < 0)
                hsv_tween(a0[0], a0[1], a0[2], a1[0], a1[1], a1[2], t, a_backwards, h, s, v);
            else
                hsv_tween(b0[0], b0[1], b0[2], b1[0], b1[1], b1[2], t, b_backwards, h, s, v);
            float cap = std::fabs(f2) * float(L) + 0.1f;
            if (v > cap)
                v = cap;
            float r, g, b;
            hsv_to_rgb(h, s, v, r, g, b);
            unsigned char* px = producer->next.pixels + (size_t(j) * W + i) * 4;
            px[0] = (unsigned char)int(255.0f * r);
            px[1] = (unsigned char)int(255.0f * g);
            px[2] = (unsigned char)int(255.0f * b);
            px[3] = 255;
        }
    }
    producer->next_ready = true;
}
