// The spring grid that warps feedback's picture: grid_rows x grid_cols nodes
// on a torus, each displaced from its rest point (column, row) in grid units
// and joined to its eight neighbours by springs. Pure: no GL. Start with
// step_springs(), called once per frame after drawing.
#pragma once

#include "util/vecmath/vec.h"

// Node arrays, one element per node, node (row r, column c) at index
// r * grid_cols + c; z components are always 0. Owned by create_grid() and
// release_grid(); null before and after.
extern zqVec* displacement;  // offset from the rest point, grid units, length <= 1
extern zqVec* velocity;      // grid units per second
extern zqVec* force;         // accumulated during a step, zero between steps
// Sum over all nodes of |velocity.x| and |velocity.y| at the end of the last
// step; the next step damps the grid when its length is above 20.
extern zqVec motion_sum;

// Index of the node in row and column, both wrapped round the torus (also
// from -1 to the last row or column).
int grid_node(int row, int col);

// Allocates the three arrays for grid_rows x grid_cols nodes and draws each
// node's displacement from random(), x first, both in [-0.25, 0.25).
// velocity and force start at zero; motion_sum is left as it is.
void create_grid();
void release_grid();

// Adds every node's pull back to rest and every spring's force (to both ends,
// with opposite signs) into force.
void accumulate_forces();

// Advances velocities and displacements by frame_time seconds (at most 0.05),
// damping when the last motion_sum is longer than 20, clamping displacements
// to length 1, clearing force and replacing motion_sum.
void integrate(float frame_time);

// One frame of the simulation: accumulate_forces(), then integrate().
void step_springs(float frame_time);
