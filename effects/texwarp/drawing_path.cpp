// The start-up decision between the two drawing paths and what it implies for
// the producer's image sizes; called by effect_init() before the producer
// thread starts.
#include "effects/texwarp/drawing_path.h"

#include "effects/texwarp/options.h"
#include "effects/texwarp/producer.h"

void choose_drawing_path(bool shader_available, int max_texture_size)
{
    use_shader = use_shader && shader_available;
    if (!use_shader) {
        // The CPU lookup indexes its source with the bytes of 8.8 coordinates.
        gentexsize = 256;
        texture_producer.load_width = 256;
        texture_producer.load_height = 256;
    }
    // A texture the GL cannot hold would upload as nothing at all.
    while (max_texture_size >= 1 && gentexsize > max_texture_size && gentexsize > 16)
        gentexsize /= 2;
    texture_producer.gen_width = static_cast<unsigned int>(gentexsize);
    texture_producer.gen_height = static_cast<unsigned int>(gentexsize);
    producer_set_max_image_size(max_texture_size);
}
