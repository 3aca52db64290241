// The floor the savers' costs are measured against: one 256 x 256 texture,
// made once, stretched over the whole window each frame. Every picture saver
// draws at least this much.
#include <epoxy/gl.h>
#include <getopt.h>

#include <cstdio>
#include <cstdlib>

#include "host/effect.h"
#include "host/options.h"

// Implements the effect interface with fixed-function GL: option parsing ends in either an exit or
// a return, then init uploads the texture and leaves it bound and enabled. Drawing relies on that
// GL state and sets none of its own, so init must run first in the same context.
const char* const effect_name = "texfloor";

static const int texture_side = 256;
static GLuint texture = 0;

void effect_handle_opts(int argc, char** argv)
{
    static const option long_options[] = {{"help", no_argument, nullptr, 'h'},
                                          COMMON_LONG_OPTIONS,
                                          {nullptr, 0, nullptr, 0}};
    for (;;) {
        const int c = getopt_long(argc, argv, "rx:y:M:h", long_options, nullptr);
        if (c == -1)
            return;
        if (c == 'h') {
            std::printf("%s:\n" COMMON_OPTIONS_USAGE, argv[0]);
            std::exit(1);
        }
        // Also receives the '?' that getopt_long returns for an unknown option.
        handle_common_option(c);
    }
}

void effect_init(HostState* hs)
{
    // A fixed pattern; what it shows does not change the cost.
    static unsigned char texels[texture_side * texture_side * 3];
    for (int y = 0; y < texture_side; ++y)
        for (int x = 0; x < texture_side; ++x) {
            // Three bytes per texel, rows packed: x = 2, y = 1 gives offset (256 + 2) * 3 = 774.
            unsigned char* t = &texels[(y * texture_side + x) * 3];
            t[0] = static_cast<unsigned char>(x);
            t[1] = static_cast<unsigned char>(y);
            t[2] = static_cast<unsigned char>(x ^ y);
        }
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter needs mipmaps; with only level 0 uploaded, the texture would be
    // incomplete and not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, texture_side, texture_side, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 texels);
    glEnable(GL_TEXTURE_2D);
    glViewport(0, 0, hs->width, hs->height);
}

void effect_reshape(HostState* hs)
{
    glViewport(0, 0, hs->width, hs->height);
}

void effect_draw(HostState*, double, float)
{
    glClear(GL_COLOR_BUFFER_BIT);
    // The corners at -1 and 1 fill the viewport as long as the matrices are the identity, whatever
    // the window's size.
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
}

void effect_cleanup(HostState*)
{
    glDeleteTextures(1, &texture);
}
