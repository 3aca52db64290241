// feedback's GL side: the entry points that set up the feedback texture and
// draw each frame in three passes (shrink into a coloured border, warp through
// the spring grid, show in the window), then step the springs. Start reading
// at effect_draw(). Pure parts: picture.h (colours), springs.h (the grid).
#include <epoxy/gl.h>
#include <GL/glu.h>

#include <cstdio>

#include "effects/feedback/picture.h"
#include "effects/feedback/settings.h"
#include "effects/feedback/springs.h"
#include "host/effect.h"

// ---- feedback texture ----
static int tex_width = 0;          // texels, == tex_height, a power of two <= the window
static int tex_height = 0;         // texels
static int startup_texsize = 0;    // log2 side fitted at start-up: the most a re-fit may give
static GLuint feedback_texture = 0;  // bound and enabled for the whole run
static double inv_grid_cols = 1;   // 1 / grid_cols
static double inv_grid_rows = 1;   // 1 / grid_rows

// The unit square with the texture over it, corners in the order the picture
// is drawn in every pass.
static void draw_unit_quad()
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1); glVertex2f(0, 1);
    glTexCoord2f(1, 1); glVertex2f(1, 1);
    glTexCoord2f(1, 0); glVertex2f(1, 0);
    glTexCoord2f(0, 0); glVertex2f(0, 0);
    glEnd();
}

static void set_ortho(double low, double high)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(low, high, low, high);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Reads the texture's square from the bottom left of the frame buffer.
static void copy_into_texture()
{
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, tex_width, tex_height, 0);
}

// Gives the texture a new side of 2 ** log2_size, carrying the picture over
// scaled. The frame copies read only inside the window, so when the window
// shrinks below the texture the texture shrinks too (and grows back, up to
// the start-up size, with the window); otherwise pixels outside the window,
// whose contents are undefined, would enter the picture for good.
static void refit_texture(int log2_size)
{
    tex_width = tex_height = 1 << log2_size;
    texsize = log2_size;
    glViewport(0, 0, tex_width, tex_height);
    set_ortho(0, 1);
    glColor3f(1, 1, 1);
    draw_unit_quad();
    copy_into_texture();
}

void effect_init(HostState* hs)
{
    int asked = texsize;
    texsize = fit_texture_log2(texsize, hs->width, hs->height);
    if (texsize != asked) {
        std::printf("--texsize reduced to %d from %d to fit display\n", texsize, asked);
        std::fflush(stdout);  // seen now, also when standard output is a pipe
    }
    startup_texsize = texsize;
    tex_width = tex_height = 1 << texsize;

    unsigned char* seed = new unsigned char[static_cast<size_t>(tex_width) * tex_height * 3];
    fill_seed_image(seed, tex_width);
    glGenTextures(1, &feedback_texture);
    glBindTexture(GL_TEXTURE_2D, feedback_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Rows of 3-byte texels are packed: with the default alignment of 4 a
    // 1- or 2-texel-wide seed would be read past its end.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, tex_width, tex_height, 0, GL_RGB, GL_UNSIGNED_BYTE, seed);
    delete[] seed;

    inv_grid_cols = 1.0 / grid_cols;
    inv_grid_rows = 1.0 / grid_rows;
    create_grid();
    glEnable(GL_TEXTURE_2D);
    effect_reshape(hs);
}

void effect_reshape(HostState* hs)
{
    int fitted = fit_texture_log2(startup_texsize, hs->width, hs->height);
    if (fitted != texsize)
        refit_texture(fitted);
    glViewport(0, 0, hs->width, hs->height);
    set_ortho(0, 1);
}

// The corner (cx, ry) of a cell, displaced in the texture only.
static void emit_warped_corner(int cx, int ry)
{
    const zqVec& d = displacement[grid_node(ry, cx)];
    glTexCoord2d(0.1 + 0.8 * (cx + d.x) * inv_grid_cols, 0.1 + 0.8 * (ry + d.y) * inv_grid_rows);
    glVertex2d(cx * inv_grid_cols, ry * inv_grid_rows);
}

static void emit_displaced_point(int cx, int ry)
{
    const zqVec& d = displacement[grid_node(ry, cx)];
    glVertex2d((cx + d.x) * inv_grid_cols, (ry + d.y) * inv_grid_rows);
}

// Green spokes from each node's rest point to where it is, red cell outlines
// through the displaced corners.
static void draw_grid_overlay()
{
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_LINES);
    for (int r = 0; r < grid_rows; ++r)
        for (int c = 0; c < grid_cols; ++c) {
            glColor3f(0, 1, 0);
            glVertex2d(c * inv_grid_cols, r * inv_grid_rows);
            emit_displaced_point(c, r);
            glColor3f(1, 0, 0);
            emit_displaced_point(c, r);
            emit_displaced_point(c, r + 1);
            emit_displaced_point(c, r + 1);
            emit_displaced_point(c + 1, r + 1);
            emit_displaced_point(c + 1, r + 1);
            emit_displaced_point(c + 1, r);
            emit_displaced_point(c + 1, r);
            emit_displaced_point(c, r);
        }
    glEnd();
    glEnable(GL_TEXTURE_2D);
}

void effect_draw(HostState* hs, double now, float frame_time)
{
    float red, green, blue;
    border_colour(now, red, green, blue);

    // Shrink: the old picture into the central 80 %, the new colour around it.
    glViewport(0, 0, tex_width, tex_height);
    set_ortho(-0.125, 1.125);
    glClearColor(red, green, blue, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    draw_unit_quad();
    copy_into_texture();

    // Warp: the regular grid, sampling the central area at displaced corners.
    set_ortho(0, 1);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    for (int r = 0; r < grid_rows; ++r)
        for (int c = 0; c < grid_cols; ++c) {
            emit_warped_corner(c, r);
            emit_warped_corner(c, r + 1);
            emit_warped_corner(c + 1, r + 1);
            emit_warped_corner(c + 1, r);
        }
    glEnd();
    copy_into_texture();

    // Window: the texture over the whole window.
    glViewport(0, 0, hs->width, hs->height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    draw_unit_quad();

    // After the last copy, so the overlay never enters the picture.
    if (show_grid)
        draw_grid_overlay();

    step_springs(frame_time);
}

void effect_cleanup(HostState*)
{
    release_grid();
}
