// The warp field: random parameters, the animation clock, the seven modes on
// the corner grid, the fixed-point conversion and the finite differences.
// Start reading at compute_warp_grid(); the modes are in warp_point().
#include "effects/texwarp/warp_field.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "effects/texwarp/options.h"

// ---- effective grid ----
unsigned int eff_cells = 0;    // grid cells per side
unsigned int eff_cellres = 0;  // UV-map texels per grid step
unsigned int uv_size = 0;      // UV-map side, texels

// ---- animation state ----
float anim_time = 0.0f;         // animation clock T, units
static constexpr float initial_spin_rate = 0.05f;  // also what reset_warp_state() restores
float spin_rate = initial_spin_rate;  // mode 0 rotation, turns per clock unit (times 6.28)
float phase[4] = {};            // radians
float wave_time_rate[4] = {};   // per tau unit
float wave_x_rate[4] = {};      // per base-coordinate unit, times 6.28
float wave_y_rate[4] = {};      // the same along y
float wave_phase[4] = {};       // radians
WarpCorner* warp_grid = nullptr;  // (eff_cells + 2)^2 entries, or null

static const float fixed_one = 67108864.0f;  // 2^26: one repeat of the texture in fixed point

void fit_grid_to_window(int width, int height)
{
    // A window has at least one pixel; below that the map would be empty.
    unsigned int w = width > 1 ? static_cast<unsigned int>(width) : 1;
    unsigned int h = height > 1 ? static_cast<unsigned int>(height) : 1;
    unsigned int a = cells, b = cellresolution;
    while (a * b > w || a * b > h) {
        if (b <= a)
            a /= 2;
        else
            b /= 2;
    }
    eff_cells = a;
    eff_cellres = b;
    uv_size = a * b;
    free_warp_grid();
}

// r: one random() draw as a fraction in [0, 1) in steps of 1/4096.
static float random_fraction()
{
    return static_cast<float>(random() % 4096) / 4096.0f;
}

static void negate_if_odd(float* value)
{
    if (random() & 1)
        *value = -*value;
}

void randomise_warp()
{
    for (float& p : phase)
        p = 6.28f * random_fraction();
    negate_if_odd(&spin_rate);
    for (int k = 0; k < 4; ++k) {
        wave_time_rate[k] = 0.02f + 0.015f * random_fraction();
        wave_x_rate[k] = 0.23f + 0.12f * random_fraction();
        wave_y_rate[k] = 0.23f + 0.12f * random_fraction();
        wave_phase[k] = 6.28f * random_fraction();
        negate_if_odd(&wave_time_rate[k]);
        negate_if_odd(&wave_x_rate[k]);
        negate_if_odd(&wave_y_rate[k]);
        negate_if_odd(&wave_phase[k]);
    }
}

void advance_anim_time(float frame_time)
{
    anim_time += 0.75f * std::pow(8.0f, 1.0f - 0.1f * static_cast<float>(speed_complement)) * frame_time;
}

static void normalise(float w[7])
{
    float sum = 0.0f;
    for (int k = 0; k < 7; ++k)
        sum += w[k] * w[k];
    float norm = std::sqrt(sum);
    for (int k = 0; k < 7; ++k)
        w[k] /= norm;
}

static float squared(float x)
{
    return x * x;
}

void compute_warp_weights(float w[7])
{
    const float t = anim_time;
    w[0] = 0.5f + 0.5f * std::sin(0.1216f * t + phase[0]);
    w[1] = squared(0.48f + 0.48f * std::sin(0.0625f * t + phase[1]));
    w[2] = std::pow(0.45f + 0.45f * std::sin(0.0253f * t + phase[2]), 12.0f);
    w[3] = squared(0.5f + 0.5f * std::sin(0.0916f * t + phase[3]));
    w[4] = squared(0.5f + 0.5f * std::sin(0.0625f * t + phase[0]));
    w[5] = 0.7f + 0.5f * std::sin(0.0466f * t + phase[1]);
    w[6] = squared(0.5f + 0.5f * std::sin(0.0587f * t + phase[2]));
    // w5 never falls below 0.2, so neither norm is zero.
    normalise(w);
    for (int k = 0; k < 7; ++k)
        w[k] = std::pow(w[k], 2.9f);
    w[0] += 0.2f;
    normalise(w);
}

float warp_base_x(unsigned int i)
{
    float even = static_cast<float>(i & ~1u) / static_cast<float>(eff_cells);
    return 1.333f * (even - 0.5f + ((i & 1) ? 0.05f : 0.0f));
}

float warp_base_y(unsigned int j)
{
    float even = static_cast<float>(j & ~1u) / static_cast<float>(eff_cells);
    return -(even - 0.5f + ((j & 1) ? 0.05f : 0.0f));
}

float warp_scale_factor()
{
    return std::pow(4.0f, 1.0f - 0.1f * static_cast<float>(scale)) * 0.5555556f;
}

// The quantities of one frame that every grid point shares.
struct FrameParams {
    float t;               // clock T
    float tau;             // 22.5 T
    float w[7];            // mode weights
    float zd;              // mode 0 zoom divisor
    float cr, sr;          // mode 0 rotation
    float ox, oy;          // mode 0 offset
    float wave_tau[4];     // wave_time_rate * tau, mode 0's per-frame wave terms
    float zoom;            // mode 4 zoom Z
    float k1, k2, k3, k4;  // mode 5 wave numbers
    float c1x, c1y;        // first moving centre
    float c2x, c2y;        // second moving centre
    float ca, sa;          // cos and sin of mode 3's angle alpha
    float cb, sb;          // cos and sin of mode 4's angle beta
    float drift;           // mode 6 drift 3 sin(0.133 T + phase[0])
};

static void frame_params(FrameParams* f)
{
    const float t = anim_time;
    const float tau = 22.5f * t;
    f->t = t;
    f->tau = tau;
    compute_warp_weights(f->w);
    f->zd = 0.45f + 0.1f * std::sin(0.01f * tau);
    f->cr = std::cos(6.28f * spin_rate * t);
    f->sr = std::sin(6.28f * spin_rate * t);
    f->ox = 2.0f * std::sin(0.00613f * tau);
    f->oy = 2.0f * std::cos(0.0138f * tau);
    for (int k = 0; k < 4; ++k)
        f->wave_tau[k] = wave_time_rate[k] * tau;
    f->zoom = 1.0f + 1.15f * (std::pow(2.0f, 1.0f + 0.5f * std::sin(0.892f * t) + 0.5f * std::sin(0.624f * t)) - 1.0f);
    f->k1 = 4.0f + std::sin(0.517f * t + phase[2]) + std::sin(0.976f * t + phase[3]);
    f->k2 = 4.0f + std::sin(0.654f * t + phase[0]) + std::sin(1.044f * t + phase[0]);
    f->k3 = 4.0f + std::sin(0.517f * t + phase[1]) + std::sin(0.976f * t + phase[2]);
    f->k4 = 4.0f + std::sin(0.654f * t + phase[3]) + std::sin(1.044f * t + phase[1]);
    f->c1x = 0.3f * std::sin(0.217f * (t + phase[0])) + 0.2f * std::sin(0.185f * (t + phase[1]));
    f->c1y = 0.3f * std::cos(0.249f * (t + phase[2])) + 0.2f * std::cos(0.153f * (t + phase[3]));
    f->c2x = 0.2f * std::sin(0.207f * (t + phase[1])) + 0.2f * std::sin(0.145f * (t + phase[3]));
    f->c2y = 0.2f * std::cos(0.219f * (t + phase[0])) + 0.2f * std::cos(0.163f * (t + phase[2]));
    float alpha = 3.3f * std::cos(0.129f * (t + phase[1])) + 2.2f * std::cos(0.1039f * (t + phase[2]));
    float beta = 0.61f * std::cos(0.123f * (t + phase[3])) + 0.43f * std::cos(0.1009f * (t + phase[0]));
    f->ca = std::cos(alpha);
    f->sa = std::sin(alpha);
    f->cb = std::cos(beta);
    f->sb = std::sin(beta);
    f->drift = 3.0f * std::sin(0.133f * t + phase[0]);
}

// The field at base coordinates (bx, by): the seven weighted modes in order.
static void warp_point(const FrameParams& f, float bx, float by, float* u_out, float* v_out)
{
    const float t = f.t;
    float u = 0.0f, v = 0.0f;

    // Mode 0: wavy zoom and rotation.
    float w0 = 6.28f * (wave_x_rate[0] * bx + wave_y_rate[0] * by) + f.wave_tau[0] + wave_phase[0];
    float w1 = 6.28f * (wave_x_rate[1] * bx - wave_y_rate[1] * by) + f.wave_tau[1] + wave_phase[1];
    float w2 = 6.28f * (wave_x_rate[2] * bx - wave_y_rate[2] * by) + f.wave_tau[2] + wave_phase[2];
    float w3 = 6.28f * (wave_x_rate[3] * bx + wave_y_rate[3] * by) + f.wave_tau[3] + wave_phase[3];
    float x = (bx + 0.14299999f * std::sin(w0) + 0.077f * std::sin(w2)) / f.zd;
    float y = (by + 0.14299999f * std::sin(w1) + 0.077f * std::sin(w3)) / f.zd;
    u += f.w[0] * (f.cr * x - f.sr * y + f.ox);
    v += f.w[0] * (f.sr * x + f.cr * y + f.oy);

    // Mode 1: polar swirl.
    float r = std::sqrt(bx * bx + by * by);
    float a = std::atan2(bx, by);
    float r1 = r * (1.0f + 0.3f * std::sin(0.53f * t + a + phase[1]));
    float phi = a + 0.9f * std::sin(0.45f * t + 4.2f * r1 + phase[2]);
    u += f.w[1] * 1.7f * r1 * std::cos(phi);
    v += f.w[1] * 1.7f * r1 * std::sin(phi);

    // Mode 2: fine polar swirl.
    float r2 = r * (1.0f + 0.3f * std::sin(1.59f * t + 20.4f * a + phase[2]));
    phi = a + 1.8f * std::sin(1.35f * t + 22.1f * r2 + phase[3]);
    u += f.w[2] * r2 * std::cos(phi);
    v += f.w[2] * r2 * std::sin(phi);

    // Mode 3: rotation about a moving centre.
    float m = 1.6f * bx - f.c1x;
    float n = 1.6f * by - f.c1y;
    u += f.w[3] * (f.ca * m - f.sa * n + f.c1x);
    v += f.w[3] * (f.sa * m + f.ca * n + f.c1y);

    // Mode 4: zoom about one centre, rotation about another (c1x in both lines).
    m = (bx - f.c2x) * f.zoom + f.c2x - f.c1x;
    n = (by - f.c2y) * f.zoom + f.c2y - f.c1x;
    u += f.w[4] * (f.cb * m - f.sb * n + f.c1x);
    v += f.w[4] * (f.sb * m + f.cb * n + f.c1y);

    // Mode 5: ripple.
    float px = 1.4f * bx, py = 1.4f * by;
    float s1 = std::sin((f.k1 + 2.0f) * px + (f.k2 + 2.0f) * py + phase[3] + 1.13f * t + 3.0f);
    float s2 = std::cos((f.k3 + 2.0f) * px - (f.k4 + 2.0f) * py + phase[1] + 1.03f * t - 7.0f);
    float s3 = std::sin(-0.1f * f.k2 * px + 0.9f * f.k4 * py + phase[2] + 0.53f * t - 3.0f);
    float s4 = std::cos(0.9f * f.k1 * px - 0.1f * f.k3 * py + phase[0] + 0.58f * t + 2.0f);
    u += f.w[5] * 1.25f * (px + 0.03f * s1 + 0.024f * s3);
    v += f.w[5] * 1.25f * (py + 0.03f * s2 + 0.024f * s4);

    // Mode 6: radial drift (the y centre pairs with px, the x centre with py).
    m = px - f.c2y;
    n = py - f.c2x;
    float rho = std::sqrt(m * m + n * n);
    float theta = std::atan2(m, n);
    u += f.w[6] * (rho + f.drift + f.c2y);
    v += f.w[6] * (0.05f * rho * std::cos(0.079f * t + theta + phase[3]) + f.c2x);

    *u_out = u;
    *v_out = v;
}

void compute_warp_grid()
{
    const unsigned int n = eff_cells + 2;
    if (!warp_grid)
        warp_grid = new WarpCorner[n * n];
    std::memset(warp_grid, 0, sizeof(WarpCorner) * n * n);

    FrameParams f;
    frame_params(&f);
    const float k = warp_scale_factor();
    for (unsigned int i = 0; i < n; ++i) {
        const float bx = warp_base_x(i);
        WarpCorner* column = warp_grid + i * n;
        for (unsigned int j = 0; j < n; ++j) {
            float u, v;
            warp_point(f, bx, warp_base_y(j), &u, &v);
            column[j].u = (u * k + 0.5f) * fixed_one;
            column[j].v = (v * k + 0.5f) * fixed_one;
        }
    }

    // Differences towards the probes; the probe step is 0.05 of the map.
    const float d = 0.05f * static_cast<float>(uv_size);
    for (unsigned int i = 0; i < eff_cells + 1; i += 2) {
        for (unsigned int j = 0; j < n; ++j) {
            WarpCorner& c = warp_grid[i * n + j];
            const WarpCorner& probe = warp_grid[(i + 1) * n + j];
            c.du_dx = (probe.u - c.u) / d;
            c.dv_dx = (probe.v - c.v) / d;
        }
    }
    for (unsigned int j = 0; j < eff_cells + 1; j += 2) {
        for (unsigned int i = 0; i < n; i += 2) {
            WarpCorner& c = warp_grid[i * n + j];
            const WarpCorner& probe = warp_grid[i * n + j + 1];
            c.du_dy = (probe.u - c.u) / d;
            c.dv_dy = (probe.v - c.v) / d;
            c.d2u_dxdy = (probe.du_dx - c.du_dx) / d;
            c.d2v_dxdy = (probe.dv_dx - c.dv_dx) / d;
        }
    }
}

void free_warp_grid()
{
    delete[] warp_grid;
    warp_grid = nullptr;
}

void reset_warp_state()
{
    anim_time = 0.0f;
    spin_rate = initial_spin_rate;
    for (int k = 0; k < 4; ++k)
        phase[k] = wave_time_rate[k] = wave_x_rate[k] = wave_y_rate[k] = wave_phase[k] = 0.0f;
    free_warp_grid();
}
