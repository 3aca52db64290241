// texwarp's GL side: effect_init, effect_reshape, effect_draw and
// effect_cleanup (declared in host/effect.h) compose each frame from the
// producer's images, the warp grid and the UV map. See frame.cpp.
#pragma once

// True when the GL loader reads the current context (gl_loader_ready) and the
// GL offers GL_ARB_multitexture and GL_ARB_fragment_program (the
// fragment-program drawing path).
bool shader_supported();
