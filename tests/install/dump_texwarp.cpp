// texwarp's settings after its option handler (see settings_dump.h), and
// whether --images gave the texture producer a folder.
#include "effects/texwarp/options.h"
#include "effects/texwarp/producer.h"
#include "host/effect.h"
#include "tests/install/settings_dump.h"

int main(int argc, char** argv)
{
    effect_handle_opts(argc, argv);
    print_host_settings();
    print_setting("blur", blur);
    print_setting("speed_complement", speed_complement);
    print_setting("scale", scale);
    print_setting("cells", cells);
    print_setting("cellresolution", cellresolution);
    print_setting("texinterval", texinterval);
    print_setting("texfadeinterval", texfadeinterval);
    print_setting("gentexsize", gentexsize);
    print_setting("use_shader", use_shader);
    print_setting("image_dir_set", !texture_producer.image_dir.empty());
    return 0;
}
