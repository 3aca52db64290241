// orbitrail's GL side and its entry points: effect_init builds the curve,
// the satellites and the curve's buffer object (display list 1 where the GL
// has no buffer objects); effect_draw smooths the frame time and draws one
// frame (draw_frame); the state it moves lives in flight.cpp, satellites.cpp
// and camera.cpp, the choice of the curve's parts in view in curve_view.cpp.
#include <epoxy/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <vector>

#include "effects/orbitrail/camera.h"
#include "effects/orbitrail/curve.h"
#include "effects/orbitrail/flight.h"
#include "effects/orbitrail/frame.h"
#include "effects/orbitrail/curve_view.h"
#include "effects/orbitrail/satellites.h"
#include "effects/orbitrail/settings.h"
#include "host/effect.h"
#include "host/options.h"

// ---- drawing state ----
bool curve_in_runs = false;                              // see frame.h
static const GLuint curve_list = 1;                      // display list of the thinned line
static GLuint curve_buffer = 0;                          // the strip's positions and normals; 0: none
static int curve_vertex_count = 0;                       // vertices of the strip in curve_buffer
static GLint* run_firsts = nullptr;                      // this frame's runs in view: first vertex,
static GLsizei* run_counts = nullptr;                    // vertex count; room for vertices / 2 + 1
static int view_width = 800;                             // pixels, last orbitrail_reshape
static int view_height = 600;                            // pixels
static SatelliteVertex strip[satellite_max_samples];     // one satellite's samples, reused

void set_projection()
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

static void set_fixed_state()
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
}

// Each normal follows its vertex, so it lights the next one.
void compile_curve_list()
{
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

// The strip of the display list in a buffer object: vertex v is line point
// 100 + v with the normal that the list sets just before it (that of the
// point before; vertex 0, which lights no segment, gets its own).
static void build_curve_buffer()
{
    const int first = 100;
    const int vertex_count = curve_is_drawn() ? line_count - 20 - first : 0;
    curve_vertex_count = vertex_count;
    std::vector<GLfloat> vertices(static_cast<size_t>(vertex_count) * 6);
    for (int v = 0; v < vertex_count; ++v) {
        const CurvePoint& p = line_points[first + v];
        const CurvePoint n = line_normal(v == 0 ? first : first + v - 1);
        const GLfloat values[6] = {p.x, p.y, p.z, n.x, n.y, n.z};
        std::copy(values, values + 6, &vertices[static_cast<size_t>(v) * 6]);
    }
    glGenBuffers(1, &curve_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, curve_buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(GLfloat)),
                 vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    run_firsts = new GLint[vertex_count / 2 + 1];
    run_counts = new GLsizei[vertex_count / 2 + 1];
}

// The curve's runs in view, each as a lit strip: the same segments that the
// GL's clipper keeps of the whole strip, without the work on the rest.
static void draw_curve_runs()
{
    GLfloat projection[16], modelview[16], mvp[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += projection[4 * k + r] * modelview[4 * c + k];
            mvp[4 * c + r] = sum;
        }
    // A wide line shows up to half its width (and half a pixel at its ends)
    // beyond a side; two pixels more for the rounding of its corners.
    const float margin_px = 0.5f * static_cast<float>(curve_line_width) + 2.0f;
    const int runs = runs_in_view(line_points + 100, curve_vertex_count, mvp, 2.0f * margin_px / view_width,
                                  2.0f * margin_px / view_height, run_firsts, run_counts);

    glLineWidth(static_cast<GLfloat>(curve_line_width));
    glBindBuffer(GL_ARRAY_BUFFER, curve_buffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 6 * sizeof(GLfloat), nullptr);
    glNormalPointer(GL_FLOAT, 6 * sizeof(GLfloat), reinterpret_cast<const void*>(3 * sizeof(GLfloat)));
    glMultiDrawArrays(GL_LINE_STRIP, run_firsts, run_counts, runs);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void draw_frame(const CameraView& view)
{
    static const GLfloat diffuse[] = {1.0f, 1.0f, 0.0f, 1.0f};
    static const GLfloat specular[] = {0.1f, 0.1f, 0.05f, 0.0f};

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(view.eye.x, view.eye.y, view.eye.z, view.centre.x, view.centre.y, view.centre.z,
              view.up.x, view.up.y, view.up.z);

    const GLfloat light_position[] = {view.light.x, view.light.y, view.light.z, 1.0f};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightfv(GL_LIGHT0, GL_POSITION, light_position);
    glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 0.5f);
    glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 5.01f);

    glClear(GL_COLOR_BUFFER_BIT);
    if (curve_in_runs)
        draw_curve_runs();
    else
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
    set_fixed_state();
    // A buffer object and many strips in one call let the frame draw only
    // the curve's segments in view.
    curve_in_runs = gl_loader_ready && epoxy_has_gl_extension("GL_ARB_vertex_buffer_object") &&
                    (epoxy_gl_version() >= 14 || epoxy_has_gl_extension("GL_EXT_multi_draw_arrays"));
    if (curve_in_runs)
        build_curve_buffer();
    else
        compile_curve_list();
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
    draw_frame(place_camera());
    for (int i = 0; i < satellite_count; ++i)
        move_satellite(i, satellite_advance(i, frame_time_avg));
    advance_camera();
    step_field_of_view();
}

void effect_cleanup(HostState*)
{
    if (curve_buffer)
        glDeleteBuffers(1, &curve_buffer);
    curve_buffer = 0;
    delete[] run_firsts;
    delete[] run_counts;
    run_firsts = nullptr;
    run_counts = nullptr;
    curve_vertex_count = 0;
    free_curve();
    free_satellites();
}
