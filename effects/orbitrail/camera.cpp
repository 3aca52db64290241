// The camera on the dense list: up vector from three samples ahead, the roll
// state machine's half turn about the viewing direction, the eye and light.
#include "effects/orbitrail/camera.h"

#include <cmath>

#include "effects/orbitrail/curve.h"
#include "effects/orbitrail/flight.h"
#include "util/vecmath/quat.h"

static zqVec sample_vec(float t)
{
    const CurveSample s = curve_sample(t);
    return zqVec(static_cast<float>(s.x), static_cast<float>(s.y), static_cast<float>(s.z));
}

static zqVec unit(const zqVec& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return zqVec(v.x / length, v.y / length, v.z / length);
}

CameraView place_camera()
{
    const zqVec s0 = sample_vec(camera_param);
    const zqVec s10 = sample_vec(camera_param + 10.0f);
    const zqVec s15 = sample_vec(camera_param + 15.0f);

    const zqVec ahead = s10 - s0, further = s15 - s0;
    zqVec n = unit(zqVec(ahead.y * further.z - further.y * ahead.z,
                         further.x * ahead.z - ahead.x * further.z,
                         ahead.x * further.y - further.x * ahead.y));

    update_roll(n.x);
    if (roll_progress < 1.0f) {
        const zqVec a = unit(ahead);  // the viewing direction
        zqQuat qa, qb, q;
        qa.from_axis_angle(0.0f, a.x, a.y, a.z);
        qb.from_axis_angle(3.14159265358979f, a.x, a.y, a.z);  // π as a float
        if (up_sign == -1.0f)
            q.slerp(qa, qb, roll_progress);
        else
            q.slerp(qb, qa, roll_progress);
        const zqVec unrolled = n;
        n = q.rotate(unrolled);
    } else {
        n = n * up_sign;
    }

    CameraView view;
    view.eye = s0 + n * 0.9f;
    view.centre = s10;
    view.up = n;
    view.light = sample_vec(camera_param + 10.0f) + n;
    return view;
}
