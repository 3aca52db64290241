// orbitrail's GL side and its entry points: effect_init builds the curve,
// the satellites and display list 1; effect_draw smooths the frame time and
// draws one frame (draw_frame); the state it moves lives in flight.cpp,
// satellites.cpp and camera.cpp.
#include <epoxy/gl.h>
#include <GL/glu.h>

#include <cstdio>

#include "effects/orbitrail/camera.h"
#include "effects/orbitrail/curve.h"
#include "effects/orbitrail/flight.h"
#include "effects/orbitrail/satellites.h"
#include "effects/orbitrail/settings.h"
#include "host/effect.h"

// ---- drawing state ----
static const GLuint curve_list = 1;                      // display list of the thinned line
static int view_width = 800;                             // pixels, last orbitrail_reshape
static int view_height = 600;                            // pixels
static SatelliteVertex strip[satellite_max_samples];     // one satellite's samples, reused

// Perspective with the current field of view; leaves the projection matrix selected.
static void set_projection()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(field_of_view, static_cast<double>(view_width) / view_height, 0.0, 1000.0);
}

static void orbitrail_reshape(int width, int height)
{
    view_width = width;
    view_height = height;
    set_projection();
    glMatrixMode(GL_MODELVIEW);
    glViewport(0, 0, width, height);
}

// Fixed GL state, then the thinned line as one lit strip. Each normal follows
// its vertex, so it lights the next one.
static void build_display_list()
{
    static const GLfloat ambient[] = {0.0f, 0.1f, 0.4f, 0.0f};
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glShadeModel(GL_FLAT);
    glEnable(GL_LIGHTING);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    glEnable(GL_LIGHT0);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);

    glNewList(curve_list, GL_COMPILE);
    glLineWidth(static_cast<GLfloat>(curve_line_width));
    glBegin(GL_LINE_STRIP);
    if (line_count > 120) {
        for (int i = 100; i < line_count - 20; ++i) {
            const CurvePoint& p = line_points[i];
            glVertex3f(p.x, p.y, p.z);
            const CurvePoint n = line_normal(i);
            glNormal3f(n.x, n.y, n.z);
        }
    }
    glEnd();
    glEndList();
}

static void draw_frame()
{
    static const GLfloat diffuse[] = {1.0f, 1.0f, 0.0f, 1.0f};
    static const GLfloat specular[] = {0.1f, 0.1f, 0.05f, 0.0f};

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const CameraView view = place_camera();
    gluLookAt(view.eye.x, view.eye.y, view.eye.z, view.centre.x, view.centre.y, view.centre.z,
              view.up.x, view.up.y, view.up.z);

    const GLfloat light_position[] = {view.light.x, view.light.y, view.light.z, 1.0f};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightfv(GL_LIGHT0, GL_POSITION, light_position);
    glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 0.5f);
    glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 5.01f);

    glClear(GL_COLOR_BUFFER_BIT);
    glCallList(curve_list);
    glDisable(GL_LIGHTING);

    // Each colour follows its vertex; with flat shading a segment shows the
    // colour of its first sample. The normal lights the next frame's first
    // curve vertex.
    for (int i = 0; i < satellite_count; ++i) {
        glLineWidth(static_cast<GLfloat>(satellite_line_width));
        glBegin(GL_LINE_STRIP);
        const float v = satellite_advance(i, frame_time_avg);
        const int samples = satellite_strip(satellite_pos[i], v, strip);
        for (int k = 0; k < samples; ++k) {
            const SatelliteVertex& s = strip[k];
            glVertex3d(s.x, s.y, s.z);
            glNormal3f(view.up.x, view.up.y, view.up.z);
            glColor4f(0.4f, 0.3f, s.blue, s.alpha);
        }
        glEnd();
        move_satellite(i, v);
    }

    glEnable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glFlush();
}

void effect_init(HostState* hs)
{
    camera_param = 0.0f;
    integrate_curve();
    simplify_curve();
    if (!curve_is_drawn())  // a black screen would otherwise say nothing
        std::fprintf(stderr,
                     "%s: --line-cutoff %.0f keeps %d of %d points, too few to draw the curve "
                     "(%d needed): use a smaller --line-cutoff or more --num-points.\n",
                     hs->program_name, simplify_cutoff * 100.0, line_count, point_count,
                     min_drawn_line_count);
    init_satellites();
    build_display_list();
    orbitrail_reshape(hs->width, hs->height);
}

void effect_reshape(HostState* hs)
{
    orbitrail_reshape(hs->width, hs->height);
}

void effect_draw(HostState*, double, float frame_time)
{
    record_frame_time(frame_time);
    set_projection();
    draw_frame();
    advance_camera();
    step_field_of_view();
}

void effect_cleanup(HostState*)
{
    free_curve();
    free_satellites();
}
