// The spring simulation behind feedback's warp grid: forces, then a
// semi-implicit Euler step with damping and a displacement clamp. Single
// precision throughout, component-wise on zqVec.
#include "effects/feedback/springs.h"

#include <cmath>
#include <cstdlib>

#include "effects/feedback/settings.h"

// ---- node grid ----
zqVec* displacement = nullptr;  // per node, grid units
zqVec* velocity = nullptr;      // per node, grid units per second
zqVec* force = nullptr;         // per node, zero between steps
zqVec motion_sum;               // summed |v.x|, |v.y| of the last step

static const float max_time_step = 0.05f;      // seconds
static const float damping_threshold = 20.0f;  // on |motion_sum|
static const float diagonal_rest = 1.41421354f;  // sqrt(2) in single precision

// Each node visits these neighbours (row offset, column offset); with their
// opposites they reach all eight, so each pair of neighbours shares one spring.
static const int spring_offsets[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};

int grid_node(int row, int col)
{
    // Sides are powers of two, so the mask also maps -1 to the last index.
    return (row & (grid_rows - 1)) * grid_cols + (col & (grid_cols - 1));
}

void create_grid()
{
    int nodes = grid_rows * grid_cols;
    displacement = new zqVec[nodes];
    velocity = new zqVec[nodes];
    force = new zqVec[nodes];
    for (int n = 0; n < nodes; ++n) {
        // random() is 0 .. 2**31 - 1, so each component is in [-0.25, 0.25).
        float x = static_cast<float>(random() * 0x1p-32 - 0.25);
        float y = static_cast<float>(random() * 0x1p-32 - 0.25);
        displacement[n] = zqVec(x, y, 0.0f);
    }
}

void release_grid()
{
    delete[] displacement;
    delete[] velocity;
    delete[] force;
    displacement = velocity = force = nullptr;
}

void accumulate_forces()
{
    for (int r = 0; r < grid_rows; ++r)
        for (int c = 0; c < grid_cols; ++c) {
            int n = r * grid_cols + c;
            const zqVec& d = displacement[n];
            force[n] += d * -d.length();  // pull back to rest, growing with the distance squared
            for (const int* offset : spring_offsets) {
                int a = offset[0], b = offset[1];
                int m = grid_node(r + a, c + b);
                // The row offset goes into x and the column offset into y.
                zqVec s = displacement[m] - displacement[n] +
                          zqVec(static_cast<float>(a), static_cast<float>(b), 0.0f);
                float rest = (std::abs(a) + std::abs(b) == 1) ? 1.0f : diagonal_rest;
                zqVec k = s * (s.length() - rest);
                force[n] += k;
                force[m] -= k;
            }
        }
}

void integrate(float frame_time)
{
    float u = motion_sum.length();
    float dt = frame_time > max_time_step ? max_time_step : frame_time;
    // Above the threshold each velocity keeps 1 - e**(20 - u) of itself.
    bool damp = u > damping_threshold;
    float damping = damp ? 1.0f / static_cast<float>(std::exp(static_cast<double>(u) - 20.0)) : 0.0f;

    zqVec sum(0.0f, 0.0f, 0.0f);
    int nodes = grid_rows * grid_cols;
    for (int n = 0; n < nodes; ++n) {
        zqVec& v = velocity[n];
        v += force[n] * dt;
        force[n] = zqVec(0.0f, 0.0f, 0.0f);
        if (damp)
            v -= v * damping;
        sum += zqVec(std::fabs(v.x), std::fabs(v.y), 0.0f);
        zqVec& d = displacement[n];
        d += (v * dt) * speed;
        float length = d.length();
        if (length > 1.0f)
            d *= 1.0f / length;
    }
    motion_sum = sum;
}

void step_springs(float frame_time)
{
    accumulate_forces();
    integrate(frame_time);
}
