// The drawing path chosen once at start-up (the fragment program, or the CPU
// lookup on 256 x 256 images) and the image sizes it asks of the producer.
// Pure: effect_init() passes in what the GL reported.
#pragma once

// use_shader survives only when the GL offers the fragment-program path.
// Without it every image is 256 x 256 (gentexsize and the producer's load
// sizes); either way the producer generates gentexsize-sided textures and
// caps loaded images at max_texture_size, which also caps gentexsize (so a
// GL that holds less than 256 x 256 gets smaller images on either path).
void choose_drawing_path(bool shader_available, int max_texture_size);
