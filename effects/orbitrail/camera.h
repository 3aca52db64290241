// Where the camera is this frame: eye, look-at point and up vector on the
// dense list, with the half-turn roll applied, and the light just above the
// look-at point. Pure (vector maths only); draw_frame hands it to GL.
#pragma once

#include "util/vecmath/vec.h"

struct CameraView {
    zqVec eye;     // S0 + 0.9·up
    zqVec centre;  // S10, the look-at point
    zqVec up;      // the (rolled) up vector, also the satellites' normal
    zqVec light;   // position of light 0: S10 + up
};

// Samples the curve at camera_param, +10 and +15, runs this frame's roll
// decision (update_roll) and returns the view.
CameraView place_camera();
