// The spring grid as a pure step, no GL: the forces against an independent
// per-node formulation, the single-node torus, the time-step cap, damping,
// the displacement clamp and the random start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "effects/feedback/settings.h"
#include "effects/feedback/springs.h"

namespace {

// The grid lives in globals shared by every test in the program (displacement, velocity, force,
// motion_sum and the two sizes), so this fixture builds it through make() and puts the globals
// back after each test.
class SpringGrid : public testing::Test {
protected:
    // Runs even when a failed ASSERT leaves a test early with its grid still allocated. It also
    // runs after tests that released their grid themselves or never created one, so release_grid()
    // must accept being called with no grid.
    void TearDown() override
    {
        release_grid();
        motion_sum = zqVec(0, 0, 0);
        reset_feedback_settings();
    }
    // A grid of side cells with every vector zero.
    void make(int side)
    {
        // The size has to be set before create_grid(), which builds the grid from it. The loop
        // below then overwrites the random start that create_grid() gives the displacements.
        grid_cols = grid_rows = side;
        create_grid();
        for (int n = 0; n < nodes(); ++n)
            displacement[n] = zqVec(0, 0, 0);
        // integrate() reads the motion of the previous step to decide on damping, so a sum left by
        // an earlier grid would change the first step of this one.
        motion_sum = zqVec(0, 0, 0);
    }
    int nodes() const { return grid_rows * grid_cols; }
};

// The force on node (r, c) gathered from its eight neighbours, each spring
// pulling with (|S| - rest) * S, S running from the node to the neighbour
// (row offset in x, column offset in y), plus the pull back to rest.
zqVec gathered_force(int r, int c)
{
    const zqVec& d = displacement[grid_node(r, c)];
    double fx = -d.length() * d.x, fy = -d.length() * d.y;
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b) {
            if (a == 0 && b == 0)
                continue;
            // grid_node() wraps, so r + a may be -1 or one past the end. On a side of 2, offsets
            // -1 and +1 reach the same node but count as two separate springs.
            const zqVec& dm = displacement[grid_node(r + a, c + b)];
            // The offset a, b is added instead of the difference of the indices, so a spring
            // across the edge has ordinary length: from row 7 to row 0 of eight, the step is +1,
            // not -7.
            double sx = dm.x - d.x + a, sy = dm.y - d.y + b;
            // Rest lengths equal the undisturbed distances, so a grid without displacements has no
            // spring force.
            double rest = (a != 0 && b != 0) ? std::sqrt(2.0) : 1.0;
            double stretch = std::sqrt(sx * sx + sy * sy) - rest;
            fx += stretch * sx;
            fy += stretch * sy;
        }
    return zqVec(static_cast<float>(fx), static_cast<float>(fy), 0);
}

TEST_F(SpringGrid, EverySpringActsOnBothEndsWithOppositeSigns)
{
    for (int side : {2, 4, 8, 64}) {
        SCOPED_TRACE(testing::Message() << side << "x" << side);
        make(side);
        srandom(1234u + side);
        for (int n = 0; n < nodes(); ++n)
            displacement[n] = zqVec(random() * 0x1p-31f - 0.5f, random() * 0x1p-31f - 0.5f, 0);
        accumulate_forces();
        double spring_x = 0, spring_y = 0;  // summed spring forces: each spring adds +K and -K
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                int n = grid_node(r, c);
                zqVec expected = gathered_force(r, c);
                // ASSERT stops at the first wrong node, which spares up to 4096 repeats of the
                // same failure.
                ASSERT_NEAR(force[n].x, expected.x, 2e-5) << "node " << r << "," << c;
                ASSERT_NEAR(force[n].y, expected.y, 2e-5) << "node " << r << "," << c;
                EXPECT_EQ(force[n].z, 0.0f);
                const zqVec& d = displacement[n];
                // Adding |d| d back removes the pull to rest and leaves the spring part alone.
                // Only that part cancels over the whole grid; the pull has no opposite partner.
                spring_x += force[n].x + d.length() * d.x;
                spring_y += force[n].y + d.length() * d.y;
            }
        EXPECT_NEAR(spring_x, 0, 1e-3);
        EXPECT_NEAR(spring_y, 0, 1e-3);
        release_grid();
    }
}

TEST_F(SpringGrid, OneNodeTorusFeelsOnlyThePullBack)
{
    // With the node as its own neighbour, S is just the offset (a, b), whose length is the rest
    // length, so all eight springs give zero.
    make(1);
    EXPECT_EQ(grid_node(-1, 1), 0);  // every neighbour is the node itself
    displacement[0] = zqVec(0.3f, -0.4f, 0);
    accumulate_forces();
    EXPECT_FLOAT_EQ(force[0].x, -0.5f * 0.3f);  // -|d| d
    EXPECT_FLOAT_EQ(force[0].y, -0.5f * -0.4f);
    EXPECT_EQ(force[0].z, 0.0f);
}

TEST_F(SpringGrid, NeighboursWrapRoundTheTorus)
{
    // No grid is created: grid_node() needs only the sizes. Nodes are numbered row by row, so (2,
    // 3) is 2 * 8 + 3 = 19, and (-1, 0) wraps to row 7, node 56.
    grid_cols = grid_rows = 8;
    struct Case { int row, col, node; };
    const Case cases[] = {{0, 0, 0}, {2, 3, 19}, {8, 0, 0}, {0, 8, 0}, {-1, 0, 56}, {0, -1, 7},
                          {-1, -1, 63}, {7, 8, 56}, {8, 8, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(grid_node(c.row, c.col), c.node) << c.row << "," << c.col;
}

TEST_F(SpringGrid, IntegrationStepTable)
{
    // One node, with velocity and force set by hand and integrate() alone.
    struct Case {
        const char* what;
        float frame_time, speed_factor, motion;
        zqVec start_d, start_v, f;
        zqVec expected_v, expected_d;
    };
    const float kept = static_cast<float>(1 - std::exp(-0.5));  // about 39 %
    // The velocity is updated first and the new one moves the node: in the plain step 1 + 10 *
    // 0.02 = 1.2, then 1.2 * 0.02 = 0.024. The speed factor enters only the displacement: 1 * 0.04
    // * 2.5 = 0.1. The clamp shortens the displacement but leaves the velocity, which stays 24 in
    // the push-out case.
    const Case cases[] = {
        {"plain step", 0.02f, 1.0f, 0.0f, {0, 0, 0}, {1, 0, 0}, {10, -5, 0}, {1.2f, -0.1f, 0}, {0.024f, -0.002f, 0}},
        {"dt capped at 0.05", 0.2f, 1.0f, 0.0f, {0, 0, 0}, {0, 0, 0}, {2, 4, 0}, {0.1f, 0.2f, 0}, {0.005f, 0.01f, 0}},
        {"speed scales the displacement step", 0.04f, 2.5f, 0.0f, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0.1f, 0, 0}},
        {"motion exactly 20: no damping", 0.05f, 1.0f, 20.0f, {0, 0, 0}, {1, 2, 0}, {0, 0, 0}, {1, 2, 0}, {0.05f, 0.1f, 0}},
        {"motion 20.5 keeps 1 - e^-0.5", 0.05f, 1.0f, 20.5f, {0, 0, 0}, {1, 2, 0}, {0, 0, 0}, {kept, 2 * kept, 0},
         {0.05f * kept, 0.1f * kept, 0}},
        {"length 1.3 scaled back to 1", 0.0f, 1.0f, 0.0f, {1.2f, 0.5f, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
         {1.2f / 1.3f, 0.5f / 1.3f, 0}},
        {"pushed out to 1.3 in the step", 0.05f, 1.0f, 0.0f, {0.5f, 0, 0}, {0, 24, 0}, {0, 0, 0}, {0, 24, 0},
         {0.5f / 1.3f, 1.2f / 1.3f, 0}},
        {"first frame: time 0 moves nothing", 0.0f, 1.0f, 0.0f, {0.2f, 0.1f, 0}, {0, 0, 0}, {3, 3, 0}, {0, 0, 0},
         {0.2f, 0.1f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(1);
        speed = c.speed_factor;
        // Must follow make(), which clears the sum. With x at zero, the vector's length is exactly
        // the motion named in the case.
        motion_sum = zqVec(0, c.motion, 0);
        displacement[0] = c.start_d;
        velocity[0] = c.start_v;
        force[0] = c.f;
        integrate(c.frame_time);
        EXPECT_NEAR(velocity[0].x, c.expected_v.x, 1e-5);
        EXPECT_NEAR(velocity[0].y, c.expected_v.y, 1e-5);
        EXPECT_NEAR(displacement[0].x, c.expected_d.x, 1e-5);
        EXPECT_NEAR(displacement[0].y, c.expected_d.y, 1e-5);
        EXPECT_EQ(force[0].x, 0.0f);  // force is left zero
        EXPECT_EQ(force[0].y, 0.0f);
        // motion_sum now holds |v.x| + |v.y| of the one node, in x and y.
        EXPECT_FLOAT_EQ(motion_sum.x, std::fabs(velocity[0].x));
        EXPECT_FLOAT_EQ(motion_sum.y, std::fabs(velocity[0].y));
        release_grid();
    }
}

TEST_F(SpringGrid, MotionSumAddsAbsoluteVelocitiesOfAllNodes)
{
    make(2);
    const zqVec v[4] = {{1, -2, 0}, {-3, 0.5f, 0}, {0, 0, 0}, {0.25f, -0.25f, 0}};
    for (int n = 0; n < 4; ++n)
        velocity[n] = v[n];
    // Zero time and zero motion leave the velocities as set, so only the summing is tested: 1 + 3
    // + 0.25 = 4.25 in x. Signed sums would give -1.75 in both components.
    integrate(0.0f);
    EXPECT_FLOAT_EQ(motion_sum.x, 4.25f);
    EXPECT_FLOAT_EQ(motion_sum.y, 2.75f);
    EXPECT_EQ(motion_sum.z, 0.0f);
}

TEST_F(SpringGrid, ZeroDisplacementsStayZero)
{
    for (int side : {1, 2, 8}) {
        make(side);
        for (int frame = 0; frame < 50; ++frame)
            step_springs(0.05f);
        for (int n = 0; n < nodes(); ++n) {
            // Exact comparison is intended; a negative zero still passes, as it equals 0.0f.
            EXPECT_EQ(displacement[n].x, 0.0f);
            EXPECT_EQ(displacement[n].y, 0.0f);
            EXPECT_EQ(velocity[n].x, 0.0f);
            EXPECT_EQ(velocity[n].y, 0.0f);
        }
        EXPECT_EQ(motion_sum.length(), 0.0f);
        release_grid();
    }
}

TEST_F(SpringGrid, LongRunsStayFiniteAndWithinTheClamp)
{
    // The fastest setting on the largest grid, always at the largest step.
    make(64);
    speed = 10.0f;
    srandom(99);
    // make() zeroed the displacements, and a grid at zero never moves. Building it again after the
    // seeding gives the random start this run needs.
    release_grid();
    create_grid();
    for (int frame = 0; frame < 600; ++frame)
        step_springs(0.05f);
    for (int n = 0; n < nodes(); ++n) {
        ASSERT_TRUE(std::isfinite(velocity[n].x) && std::isfinite(velocity[n].y)) << n;
        // The small allowance covers float rounding when a vector is scaled back to length 1.
        ASSERT_LE(displacement[n].length(), 1.0f + 1e-6f) << n;
        ASSERT_EQ(displacement[n].z, 0.0f);
    }
    EXPECT_TRUE(std::isfinite(motion_sum.length()));
}

TEST_F(SpringGrid, RandomStartIsRepeatableAndWithinAQuarter)
{
    // make() is not used here because it would wipe the random start under test.
    grid_cols = grid_rows = 8;
    srandom(2026);
    // Peeks at the first draw, then seeds again so that create_grid() receives the same sequence.
    long first = random();
    srandom(2026);
    create_grid();
    // random() is below 2^31, so the product lies in [0, 0.5) and the result starts at -0.25; a
    // draw of 2^30 gives 0.
    EXPECT_FLOAT_EQ(displacement[0].x, static_cast<float>(first * 0x1p-32 - 0.25));  // x drawn first
    std::vector<float> start;
    for (int n = 0; n < nodes(); ++n) {
        EXPECT_GE(displacement[n].x, -0.25f);
        EXPECT_LT(displacement[n].x, 0.25f);
        EXPECT_GE(displacement[n].y, -0.25f);
        EXPECT_LT(displacement[n].y, 0.25f);
        EXPECT_EQ(displacement[n].z, 0.0f);
        EXPECT_EQ(velocity[n].length(), 0.0f);
        EXPECT_EQ(force[n].length(), 0.0f);
        start.push_back(displacement[n].x);
        start.push_back(displacement[n].y);
    }
    release_grid();
    srandom(2026);
    create_grid();
    for (int n = 0; n < nodes(); ++n) {
        EXPECT_EQ(displacement[n].x, start[2 * n]);
        EXPECT_EQ(displacement[n].y, start[2 * n + 1]);
    }
    // Not all alike: the draws spread over the range.
    EXPECT_NE(start[0], start[2]);
}

}  // namespace
