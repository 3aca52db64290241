// texwarp-decoder: decodes one picture for texwarp in a process of its own,
// so that no fault of the image library reaches the saver. texwarp starts it
// for each picture (decoder_process.h) with the picture's descriptor and the
// size it wants (protocol.h); it limits itself, starts the library, confines
// itself (confine.h) before it reads a byte of the picture, decodes it
// (decode.h), writes the result to its pipe and ends.
#pragma once

// Called once the confinement is in force, before the picture is decoded:
// the tests' decoder injects its faults here; the installed one has none.
using ConfinedHook = void (*)(int picture_fd);

// The whole life of the decoder process; returns its exit status (0 when a
// result was written). hook may be null.
int decoder_main(int argc, char** argv, ConfinedHook hook);
