// Texture fitting, the seed image and the border colour of feedback.
// Every division of integers here is a float division: done in integers the
// grey ramp would be black and the bands all red.
#include "effects/feedback/picture.h"

#include <cmath>

#include "effects/feedback/settings.h"
#include "util/colour/colour.h"

int fit_texture_log2(int log2_size, int width, int height)
{
    int size = 1 << log2_size;
    // Stop at one texel: a window cannot be smaller, and halving further
    // would give a texture of no texels.
    while ((width < size || height < size) && log2_size > 0) {
        size >>= 1;
        --log2_size;
    }
    return log2_size;
}

// A channel value 0..1 as a byte, truncated toward zero.
static unsigned char channel_byte(float value)
{
    float scaled = value * 255.0f;
    if (!(scaled > 0.0f))  // also NaN
        return 0;
    return scaled >= 255.0f ? 255 : static_cast<unsigned char>(scaled);
}

void fill_seed_image(unsigned char* rgb, int size)
{
    float r, g, b;
    if (grey_mode) {
        float area = static_cast<float>(size) * static_cast<float>(size);
        for (int i = 0; i < size; ++i)
            for (int j = 0; j < size; ++j, rgb += 3) {
                hsv_to_rgb(0.0f, 0.0f, static_cast<float>(i * j) / area, r, g, b);
                rgb[0] = channel_byte(r);
                rgb[1] = channel_byte(g);
                rgb[2] = channel_byte(b);
            }
        return;
    }
    for (int i = 0; i < size; ++i) {
        // One hue per row.
        hsv_to_rgb(static_cast<float>(i) / static_cast<float>(size), saturation, lightness, r, g, b);
        unsigned char texel[3] = {channel_byte(r), channel_byte(g), channel_byte(b)};
        for (int j = 0; j < size; ++j, rgb += 3) {
            rgb[0] = texel[0];
            rgb[1] = texel[1];
            rgb[2] = texel[2];
        }
    }
}

void border_colour(double now, float& r, float& g, float& b)
{
    double t = now / period;
    float phase = static_cast<float>(t - std::trunc(t));  // 0..1 within the colour cycle
    if (grey_mode) {
        float v = 2.0f * phase;  // triangle wave: up to 1 at half the period, back to 0
        if (v > 1.0f)
            v = 2.0f - v;
        hsv_to_rgb(0.0f, 0.0f, v, r, g, b);
    } else {
        hsv_to_rgb(phase, saturation, lightness, r, g, b);
    }
}
