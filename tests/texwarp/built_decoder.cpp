// Test programs that load pictures have them decoded by the decoder of this
// build ($SAVERS_BIN_DIR/texwarp-decoder), set before the first test: the
// saver's own default is the program's directory, which a test is not in.

#include <cstdlib>
#include <string>

#include "effects/texwarp/decoder/protocol.h"
#include "effects/texwarp/decoder_process.h"

static const bool built_decoder_chosen = [] {
    const char* bin = std::getenv("SAVERS_BIN_DIR");
    set_decoder_program((std::string(bin ? bin : "bin") + "/" + decoder_program_name).c_str());
    return true;
}();
