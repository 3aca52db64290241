// The texture generator: the same bytes as the plain transcription for
// several sizes and seeds, determinism, seamless tiling, opaque alpha, the
// ramp directions and the texel colour rule at its edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "effects/texwarp/generator.h"
#include "generator_reference.h"
#include "util/colour/colour.h"

// A record with its random state seeded, gen size w x h.
static std::unique_ptr<TextureProducer> seeded_producer(unsigned int seed, unsigned int w,
                                                        unsigned int h)
{
    auto p = std::make_unique<TextureProducer>();
    initstate_r(seed, p->rng_array, sizeof p->rng_array, &p->rng_state);
    p->gen_width = w;
    p->gen_height = h;
    return p;
}

static std::vector<unsigned char> next_bytes(const TextureProducer& p)
{
    return std::vector<unsigned char>(p.next.pixels,
                                      p.next.pixels + size_t(p.next.width) * p.next.height * 4);
}

static std::int32_t draw(TextureProducer& p)
{
    std::int32_t r;
    random_r(&p.rng_state, &r);
    return r;
}

// Sizes include non-square, non-power-of-two and single-texel ones, so that
// every division by W and H is exercised; several textures in a row per
// record, so the column tables are rebuilt for each.
TEST(Generator, SameBytesAsThePlainTranscription)
{
    struct Case {
        unsigned int w, h, seed;
    };
    const Case cases[] = {{256, 256, 1}, {64, 32, 2}, {37, 101, 3}, {1, 1, 4}, {300, 7, 5},
                          {128, 128, 1234567}, {512, 512, 77}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " seed " << c.seed);
        auto fast = seeded_producer(c.seed, c.w, c.h);
        auto plain = seeded_producer(c.seed, c.w, c.h);
        for (int texture = 0; texture < 4; texture++) {
            fast->next_ready = plain->next_ready = false;
            generate_texture(fast.get());
            reference_generate_texture(plain.get());
            EXPECT_TRUE(fast->next_ready);
            ASSERT_EQ(fast->next.width, c.w);
            ASSERT_EQ(fast->next.height, c.h);
            ASSERT_EQ(next_bytes(*fast), next_bytes(*plain)) << "texture " << texture;
        }
        EXPECT_EQ(draw(*fast), draw(*plain));  // and the same number of draws taken
    }
}

TEST(Generator, SameSeedSameTexturesOtherSeedOthers)
{
    auto a = seeded_producer(99, 96, 64);
    auto b = seeded_producer(99, 96, 64);
    auto c = seeded_producer(100, 96, 64);
    std::vector<unsigned char> first_a;
    for (int texture = 0; texture < 3; texture++) {
        generate_texture(a.get());
        generate_texture(b.get());
        generate_texture(c.get());
        EXPECT_EQ(next_bytes(*a), next_bytes(*b));
        EXPECT_NE(next_bytes(*a), next_bytes(*c));
        if (texture == 0)
            first_a = next_bytes(*a);
        else
            EXPECT_NE(next_bytes(*a), first_a);  // a sequence, not one texture again
    }
}

// Opposite edges meet as smoothly as neighbouring texels inside: the colour
// step from the last row (column) to the first is no larger than the
// largest step between neighbouring rows (columns) inside the texture.
TEST(Generator, TilesWithoutSeams)
{
    const unsigned int W = 256, H = 192;
    for (unsigned int seed : {7u, 8u, 9u, 10u, 11u, 12u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        auto p = seeded_producer(seed, W, H);
        generate_texture(p.get());
        const unsigned char* px = p->next.pixels;
        auto step = [&](unsigned int x0, unsigned int y0, unsigned int x1, unsigned int y1) {
            int sum = 0;
            for (int c = 0; c < 3; c++)
                sum += std::abs(int(px[(y0 * W + x0) * 4 + c]) - int(px[(y1 * W + x1) * 4 + c]));
            return sum;
        };
        auto row_step = [&](unsigned int y0, unsigned int y1) {
            int sum = 0;
            for (unsigned int x = 0; x < W; x++)
                sum += step(x, y0, x, y1);
            return sum;
        };
        auto column_step = [&](unsigned int x0, unsigned int x1) {
            int sum = 0;
            for (unsigned int y = 0; y < H; y++)
                sum += step(x0, y, x1, y);
            return sum;
        };
        int largest_row_step = 0, largest_column_step = 0;
        for (unsigned int y = 0; y + 1 < H; y++)
            largest_row_step = std::max(largest_row_step, row_step(y, y + 1));
        for (unsigned int x = 0; x + 1 < W; x++)
            largest_column_step = std::max(largest_column_step, column_step(x, x + 1));
        EXPECT_LE(row_step(H - 1, 0), largest_row_step * 3 / 2);
        EXPECT_LE(column_step(W - 1, 0), largest_column_step * 3 / 2);
        EXPECT_GT(largest_row_step + largest_column_step, 0);  // not a flat texture
    }
}

TEST(Generator, EveryAlphaIs255)
{
    auto p = seeded_producer(5, 200, 150);
    for (int texture = 0; texture < 3; texture++) {
        generate_texture(p.get());
        for (size_t i = 0; i < size_t(200) * 150; i++)
            ASSERT_EQ(p->next.pixels[i * 4 + 3], 255) << "texel " << i;
    }
}

// Sweeps a ramp with the tween the texel rule uses and lists the hues met.
static std::vector<float> ramp_hues(float h0, float h1)
{
    std::vector<float> hues;
    int backwards = ramp_backwards(h0, h1);
    for (float t : {0.0f, 0.5f, 0.75f, 1.0f}) {
        float h, s, v;
        hsv_tween(h0, 1, 1, h1, 1, 1, t, backwards, h, s, v);
        hues.push_back(h);
    }
    return hues;
}

TEST(Generator, RampDirectionFollowsTheHueDistance)
{
    struct Case {
        float h0, h1;
        int backwards;
        float half, three_quarters;  // hues at t = 0.5 and 0.75
    };
    const Case cases[] = {
        {0.7f, 0.1f, 1, 0.4f, 0.25f},    // 0.6 apart: down, straight through 0.4
        {0.1f, 0.7f, 1, 0.9f, 0.8f},     // 0.6 apart: down through 0 (1) to 0.7
        {0.2f, 0.6f, 0, 0.4f, 0.5f},     // 0.4 apart: up
        {0.6f, 0.2f, 0, 0.9f, 0.05f},    // 0.4 apart, end lower: up through 1
        {0.0f, 0.5f, 0, 0.25f, 0.375f},  // exactly a half: not backwards
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h0 << " -> " << c.h1);
        EXPECT_EQ(ramp_backwards(c.h0, c.h1), c.backwards);
        std::vector<float> hues = ramp_hues(c.h0, c.h1);
        EXPECT_NEAR(hues[1], c.half, 1e-6);
        EXPECT_NEAR(hues[2], c.three_quarters, 1e-6);
        EXPECT_NEAR(hues[3], c.h1, 1e-6);
    }
}

// Ramp a runs from red to yellow, ramp b from cyan to blue, both at full
// value. F1 = 0 gives t = 1 (the end colour), |F1| = 0.5 gives t = 0.
TEST(Generator, TexelColourRule)
{
    const ColourRamp a = {0.0f, 1, 1, 0.166667f, 1, 1, 0};
    const ColourRamp b = {0.5f, 1, 1, 0.666667f, 1, 1, 0};
    struct Case {
        float f1, f2;
        int L;
        unsigned char r, g, bl;
    };
    const Case cases[] = {
        {0.5f, -0.95f, 1, 255, 0, 0},    // ramp a start: red
        {0.0f, -0.95f, 1, 255, 255, 0},  // ramp a end: yellow
        {-0.5f, 0.5f, 2, 0, 255, 255},   // ramp b start: cyan
        {0.0f, 0.5f, 2, 0, 0, 255},      // ramp b end: blue
        {0.5f, 0.0f, 3, 0, 25, 25},      // F2 exactly 0: ramp b, value capped at 0.1
        {0.5f, -0.0f, 3, 0, 25, 25},     // negative zero is not below zero
        {0.5f, -1e-6f, 3, 25, 0, 0},     // just below: ramp a, capped
        {0.5f, 0.1f, 4, 0, 127, 127},    // cap 0.1 * 4 + 0.1 = 0.5
        {0.5f, -0.3f, 1, 102, 0, 0},     // cap 0.4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "F1 " << c.f1 << " F2 " << c.f2 << " L " << c.L);
        unsigned char rgba[4] = {1, 2, 3, 4};
        texel_colour(c.f1, c.f2, c.L, a, b, rgba);
        EXPECT_EQ(rgba[0], c.r);
        EXPECT_EQ(rgba[1], c.g);
        EXPECT_EQ(rgba[2], c.bl);
        EXPECT_EQ(rgba[3], 255);
    }
}

// A steady run of same-sized textures reuses the slot's array.
TEST(Generator, SameSizedTexturesReuseTheArray)
{
    auto p = seeded_producer(3, 64, 64);
    generate_texture(p.get());
    unsigned char* first = p->next.pixels;
    generate_texture(p.get());
    EXPECT_EQ(p->next.pixels, first);
}
