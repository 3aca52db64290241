// Satellite starts and speeds, the per-frame comet strip and the wrap rule.
// Pure: the GL side only issues the samples that satellite_strip() returns.
#include "effects/orbitrail/satellites.h"

#include <cmath>
#include <cstdlib>

#include "effects/orbitrail/curve.h"
#include "effects/orbitrail/settings.h"

// ---- satellite state ----
float* satellite_pos = nullptr;    // fractional dense-list index per satellite
float* satellite_speed = nullptr;  // speed factor per satellite

void init_satellites()
{
    // With no satellites both pointers keep their null start value, which free_satellites()
    // accepts.
    if (satellite_count <= 0)
        return;
    satellite_pos = static_cast<float*>(std::malloc(sizeof(float) * satellite_count));
    satellite_speed = static_cast<float*>(std::malloc(sizeof(float) * satellite_count));

    // Needs line_count already set: a draw of 2^30 with 1000 entries starts at 500.
    const float position_unit = 2147483648.0f / static_cast<float>(line_count);
    const float speed_scale = 10.0f * camera_speed_factor;
    for (int i = 0; i < satellite_count; ++i) {
        const long r1 = random();
        const long r2 = random();
        satellite_pos[i] = static_cast<float>(r1) / position_unit;
        satellite_speed[i] = static_cast<float>((r2 * (1.0 / 2147483648.0) - 0.5) * speed_scale);
    }
}

void free_satellites()
{
    std::free(satellite_pos);
    satellite_pos = nullptr;
    std::free(satellite_speed);
    satellite_speed = nullptr;
}

float wrap_span()
{
    return static_cast<float>(line_count > 20 ? line_count - 20 : line_count);
}

float wrap_position(float pos, float span)
{
    if (pos > span)
        pos -= span;
    if (pos < 0.0f)
        pos += span;
    if (pos >= 0.0f && pos <= span)
        return pos;
    pos = std::fmod(pos, span);
    if (pos < 0.0f)
        pos += span;
    return pos >= 0.0f && pos <= span ? pos : 0.0f;
}

float satellite_advance(int i, float frame_time_avg)
{
    // The leading 37.0 makes the whole product double, so line_count / point_count is never an
    // integer division, which would give 0 on a thinned list.
    return static_cast<float>(37.0 * frame_time_avg * satellite_speed[i] * line_count / point_count);
}

int satellite_strip(float pos, float v, SatelliteVertex* out)
{
    const float w = std::fabs(v);
    float length, step;  // tail length and sampling step, dense-list index units
    // Below an advance of 0.3 the tail stays 3 long and the step shrinks with speed; from there on
    // the step is 0.1, so an advance of 1 gives length 10 and about 100 samples.
    if (10.0f * w < 3.0f) {
        length = 3.0f;
        step = w / 3.0f;
    } else {
        length = 10.0f * w;
        step = w / length;
    }
    const float min_step = length / satellite_max_samples;
    // Written negated so that a NaN step is replaced too.
    if (!(step >= min_step))
        step = min_step;

    int count = 0;
    for (int k = 0; k < satellite_max_samples; ++k) {
        const float e = k * step;
        // The first sample is always emitted, even if length is NaN.
        if (k > 0 && !(e < length))
            break;
        const CurveSample s = curve_sample(static_cast<double>(pos) + e);
        // Samples always run upwards from pos, so the head is at pos + length when moving forward
        // and at pos itself when moving backward.
        const float x = v < 0.0f ? e : length - e;  // distance from the head
        out[count++] = {s.x, s.y, s.z, 1.0f / (x + 1.0f), 0.9f / (x + 1.0f)};
    }
    return count;
}

void move_satellite(int i, float v)
{
    satellite_pos[i] = wrap_position(satellite_pos[i] + v, wrap_span());
}
