// texwarp-decoder, the program: see decoder.h.
#include "effects/texwarp/decoder/decoder.h"

int main(int argc, char** argv)
{
    return decoder_main(argc, argv, nullptr);
}
