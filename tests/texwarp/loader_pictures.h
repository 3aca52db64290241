// Picture files for the loader tests and the benchmark. The small pictures
// are written with the image library at the start of each test program,
// before any load: once the loader has run, its policy lets the library only
// read. Larger and hostile files are written byte by byte.
#pragma once

#include <string>

namespace pictures {

// A fresh temporary directory, removed with its contents at exit.
std::string temp_dir();

// Directory of the standard pictures, all PNG unless named otherwise:
// "300x200.png", "256x256.png", "257x1.png" and "8x8.png" (colour 200, 40, 10),
// "a.png", "b.png", "c.png" (8 x 8; colours a_colour, b_colour, c_colour),
// "sample.jpg", ".gif", ".bmp", ".tif", ".webp", ".ppm" (16 x 16, 0, 0, 250).
const std::string& library();
extern const unsigned char a_colour[3], b_colour[3], c_colour[3];

// Copies library()/name (or any file) to dir/as.
void copy(const std::string& from, const std::string& to);
std::string copy_standard(const std::string& name, const std::string& dir, const std::string& as);
void write_text(const std::string& path, const std::string& content);

// A bilevel PNG of w x h (black), a few KiB even when enormous.
void write_bilevel_png(const std::string& path, unsigned int w, unsigned int h);
// An 8-bit RGB PNG of w x h in one colour, small even when enormous.
void write_flat_png(const std::string& path, unsigned int w, unsigned int h);
// An RGB PNG of w x h filled with noise from seed (slow to decode); with
// sixteen bits per channel and alpha when deep.
void write_noise_png(const std::string& path, unsigned int w, unsigned int h, unsigned int seed,
                     bool deep = false);
// A photo-like JPEG (smooth shading plus grain), with the image library:
// before any load only.
void write_photo_jpeg(const std::string& path, unsigned int w, unsigned int h, unsigned int seed);
// The same kind of JPEG written row by row with the JPEG library, at any
// time and any size (a 48-megapixel photo in well under a second).
void write_large_jpeg(const std::string& path, unsigned int w, unsigned int h, bool progressive);

}  // namespace pictures
