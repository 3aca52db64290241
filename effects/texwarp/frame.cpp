// texwarp's frame composition and effect life cycle. Each frame: take the next
// image from the producer when its time has come (crossfading from the old
// one), evaluate the warp grid, rasterise the UV map, draw the previous frame
// into a uv_size square, blend the image over it through the UV map (fragment
// program, or CPU lookup), copy the square back for the next frame and stretch
// it over the window. Start reading at effect_draw().
#include <epoxy/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>

#include "effects/texwarp/bilinear.h"
#include "effects/texwarp/cell_raster.h"
#include "effects/texwarp/drawing_path.h"
#include "effects/texwarp/frame.h"
#include "effects/texwarp/options.h"
#include "effects/texwarp/producer.h"
#include "effects/texwarp/producer_thread.h"
#include "effects/texwarp/warp_field.h"
#include "host/effect.h"
#include "host/options.h"

// ---- frame state (main thread only) ----
static GLuint source_tex = 0;     // the image warped (shader path) / the warped frame (CPU path)
static GLuint current_tex = 0;    // the producer's current image
static GLuint previous_tex = 0;   // the producer's previous image, faded from
static GLuint uv_tex = 0;         // the UV map on texture unit 1 (shader path)
static GLuint feedback_tex = 0;   // the last composed frame, uv_size square
static GLuint warp_program = 0;   // the ARB fragment program (shader path)
static unsigned char* readback_pixels = nullptr;  // 256 x 256 RGBA crossfade mix (CPU path)
static unsigned int readback_width = 0;           // pixels of the mix read back, <= 256
static unsigned int readback_height = 0;
static UvTexel* uv_map = nullptr;                 // uv_size^2 texels, or null until used
static double last_swap_time = 0;                 // wall-clock seconds of the last image change
static bool fade_done = false;                    // the crossfade after the last change is over

// Side of the CPU path's read-back buffer, and of its images when the GL holds
// 256 x 256 textures (a GL that cannot gets smaller ones, looked up as such).
constexpr int lookup_side = 256;

// Looks the image up at the UV map's coordinates (unit 1 at texcoord 0):
// s = R/256 + G and t = B/256 + A of the normalised bytes, i.e. u/65280 and
// v/65280; then multiplies by the primary colour, which carries the alpha.
static const char warp_program_text[] =
    "!!ARBfp1.0\n"
    "TEMP texuv, srctex;\n"
    "TEX texuv, fragment.texcoord[0], texture[1], 2D;\n"
    "PARAM scale = { 0.00390625, 1.0, 0.00390625, 1.0 };\n"
    "MUL texuv, scale, texuv;\n"
    "ADD texuv.r, texuv.r, texuv.g;\n"
    "ADD texuv.g, texuv.b, texuv.a;\n"
    "TEX srctex, texuv, texture[0], 2D;\n"
    "MUL srctex, srctex, fragment.color;\n"
    "MOV result.color, srctex;\n"
    "END\n";

bool shader_supported()
{
    return gl_loader_ready && epoxy_has_gl_extension("GL_ARB_multitexture") &&
           epoxy_has_gl_extension("GL_ARB_fragment_program");
}

// The unit square with texture coordinates equal to its positions; the
// projection maps it onto the viewport.
static void draw_unit_quad()
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(0, 1);
    glVertex2f(0, 1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(1, 0);
    glVertex2f(1, 0);
    glEnd();
}

static GLuint make_texture(GLint filter, GLint wrap)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return name;
}

static void upload_slot(GLuint texture, const ImageSlot& slot)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(slot.width), GLsizei(slot.height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, slot.pixels);
}

void effect_reshape(HostState* hs)
{
    glViewport(0, 0, hs->width, hs->height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, 1, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    fit_grid_to_window(hs->width, hs->height);  // also drops warp_grid
    delete[] uv_map;
    uv_map = nullptr;
}

void effect_init(HostState* hs)
{
    effect_reshape(hs);

    GLint max_texture_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size);
    choose_drawing_path(shader_supported(), max_texture_size);
    if (use_shader) {
        glGenProgramsARB(1, &warp_program);
        glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, warp_program);
        glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                           GLsizei(std::strlen(warp_program_text)), warp_program_text);
    } else {
        readback_pixels = new unsigned char[lookup_side * lookup_side * 4];
    }

    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    source_tex = make_texture(GL_LINEAR, GL_REPEAT);
    current_tex = make_texture(GL_LINEAR, GL_REPEAT);
    previous_tex = make_texture(GL_LINEAR, GL_REPEAT);
    uv_tex = make_texture(GL_NEAREST, GL_CLAMP);
    // Clamped to its edge texels: with GL_CLAMP the linear filter would blend
    // the black border colour into the window's outermost pixels.
    feedback_tex = make_texture(GL_LINEAR, GL_CLAMP_TO_EDGE);
    const unsigned char black = 0;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 1, 1, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, &black);

    randomise_warp();
    producer_start(hs->program_name);
}

// Takes the next image once texinterval seconds have passed; a busy or empty
// producer is asked again next frame.
static void change_image(double now)
{
    // The wall clock stepped back: without this the picture would stay until
    // the clock caught up again. Count the interval from now, fade over.
    if (now < last_swap_time)
        last_swap_time = now - texfadeinterval;
    if (!(now > texinterval + last_swap_time) || !producer_try_swap())
        return;
    last_swap_time = now;
    upload_slot(current_tex, texture_producer.current);
    if (texture_producer.previous.pixels)
        upload_slot(previous_tex, texture_producer.previous);
    fade_done = false;
}

// While the fade lasts, the two images are blended at the previous image's
// size into the corner of the back buffer and taken from there as the source.
// Only images smaller than the window fit there; others switch at once.
static void crossfade(const HostState* hs, double now)
{
    const ImageSlot& previous = texture_producer.previous;
    const ImageSlot& current = texture_producer.current;
    const unsigned int width = unsigned(hs->width), height = unsigned(hs->height);
    const bool runs = previous.pixels && now < last_swap_time + texfadeinterval &&
                      previous.width < width && previous.height < height &&
                      current.width < width && current.height < height;
    if (!runs) {
        if (!fade_done) {
            fade_done = true;
            if (use_shader)
                upload_slot(source_tex, current);
        }
        return;
    }
    glViewport(0, 0, GLsizei(previous.width), GLsizei(previous.height));
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, previous_tex);
    draw_unit_quad();
    glColor4f(1, 1, 1, float((now - last_swap_time) / texfadeinterval));
    glBindTexture(GL_TEXTURE_2D, current_tex);
    draw_unit_quad();
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, source_tex);
    if (use_shader) {
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, GLsizei(previous.width),
                         GLsizei(previous.height), 0);
    } else {
        // The mix covers the previous image's size, at most the buffer's.
        readback_width = previous.width < unsigned(lookup_side) ? previous.width : lookup_side;
        readback_height = previous.height < unsigned(lookup_side) ? previous.height : lookup_side;
        glReadPixels(0, 0, GLsizei(readback_width), GLsizei(readback_height), GL_RGBA,
                     GL_UNSIGNED_BYTE, readback_pixels);
    }
}

void effect_draw(HostState* hs, double now, float frame_time)
{
    change_image(now);
    crossfade(hs, now);
    advance_anim_time(frame_time);
    if (!texture_producer.current.pixels)
        return;  // nothing to show until the first image arrives

    compute_warp_grid();
    if (!uv_map)
        uv_map = new UvTexel[size_t(uv_size) * uv_size];
    rasterise_warp_grid(uv_map);

    // The previous frame, then the new one over it with the blur's alpha.
    const float bf = blur ? std::pow(0.1f * float(blur), 0.27f) : 0.0f;
    const GLsizei uv = GLsizei(uv_size);
    glViewport(0, 0, uv, uv);
    glBindTexture(GL_TEXTURE_2D, feedback_tex);
    glColor4f(1, 1, 1, 1);
    draw_unit_quad();
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, 1 - 0.97f * bf);
    glBindTexture(GL_TEXTURE_2D, source_tex);

    if (use_shader) {
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glBindTexture(GL_TEXTURE_2D, uv_tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, uv, uv, 0, GL_RGBA, GL_UNSIGNED_BYTE, uv_map);
        glEnable(GL_FRAGMENT_PROGRAM_ARB);
        draw_unit_quad();
        glDisable(GL_FRAGMENT_PROGRAM_ARB);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTextureARB(GL_TEXTURE0_ARB);
    } else {
        const ImageSlot& current = texture_producer.current;
        const LookupImage image =
            fade_done ? LookupImage{current.pixels, current.width, current.height}
                      : LookupImage{readback_pixels, readback_width, readback_height};
        lookup_uv_map(uv_map, size_t(uv_size) * uv_size, image);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, uv, uv, 0, GL_RGBA, GL_UNSIGNED_BYTE, uv_map);
        draw_unit_quad();
    }

    // Keep the composed square for the next frame and show it window-wide.
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, feedback_tex);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, uv, uv, 0);
    glViewport(0, 0, hs->width, hs->height);
    glColor4f(1, 1, 1, 1);
    draw_unit_quad();
}

void effect_cleanup(HostState*)
{
    producer_stop();
    delete[] readback_pixels;
    readback_pixels = nullptr;
    free_warp_grid();
    delete[] uv_map;
    uv_map = nullptr;
}
