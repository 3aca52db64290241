// Writes the pictures of loader_pictures.h: the standard set and photos with
// the image library, the large and hostile ones with zlib. Temporary
// directories are scratch folders, removed at exit.

#include "loader_pictures.h"

#include "tests/harness/scratch_folder.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include <jpeglib.h>
#include <wand/MagickWand.h>

namespace pictures {

const unsigned char a_colour[3] = {250, 20, 20};
const unsigned char b_colour[3] = {20, 250, 20};
const unsigned char c_colour[3] = {20, 20, 250};

std::string temp_dir()
{
    static std::vector<std::unique_ptr<scratch::Folder>> made;  // removed at exit
    made.push_back(std::make_unique<scratch::Folder>());
    return made.back()->path();
}

static void write_with_library(const std::string& path, unsigned int w, unsigned int h,
                               const unsigned char* rgb)
{
    MagickWand* wand = NewMagickWand();
    PixelWand* colour = NewPixelWand();
    char colour_text[32];
    std::snprintf(colour_text, sizeof colour_text, "rgb(%d,%d,%d)", rgb[0], rgb[1], rgb[2]);
    PixelSetColor(colour, colour_text);
    MagickNewImage(wand, w, h, colour);
    if (!MagickWriteImage(wand, path.c_str())) {
        std::fprintf(stderr, "cannot write test picture %s\n", path.c_str());
        std::abort();
    }
    DestroyPixelWand(colour);
    DestroyMagickWand(wand);
}

const std::string& library()
{
    static std::string dir;
    if (!dir.empty())
        return dir;
    MagickWandGenesis();
    dir = temp_dir();
    const unsigned char orange[3] = {200, 40, 10}, blue[3] = {0, 0, 250};
    write_with_library(dir + "/300x200.png", 300, 200, orange);
    write_with_library(dir + "/256x256.png", 256, 256, orange);
    write_with_library(dir + "/257x1.png", 257, 1, orange);
    write_with_library(dir + "/8x8.png", 8, 8, orange);
    write_with_library(dir + "/a.png", 8, 8, a_colour);
    write_with_library(dir + "/b.png", 8, 8, b_colour);
    write_with_library(dir + "/c.png", 8, 8, c_colour);
    for (const char* ext : {"jpg", "gif", "bmp", "tif", "webp", "ppm"})
        write_with_library(dir + "/sample." + ext, 16, 16, blue);
    return dir;
}

void copy(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

std::string copy_standard(const std::string& name, const std::string& dir, const std::string& as)
{
    std::string to = dir + "/" + as;
    copy(library() + "/" + name, to);
    return to;
}

void write_text(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

static void put_u32(std::string& s, unsigned long v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char((v >> shift) & 255);
}

static void put_chunk(std::string& png, const char* type, const std::string& data)
{
    put_u32(png, data.size());
    std::string body = std::string(type, 4) + data;
    png += body;
    put_u32(png, crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()));
}

// PNG from its rows: bit depth, colour type, bytes per row, row maker.
template <class Row>
static void write_png(const std::string& path, unsigned int w, unsigned int h, int depth,
                      int colour_type, size_t row_bytes, int level, Row row)
{
    z_stream z{};
    deflateInit(&z, level);
    std::string idat;
    std::vector<unsigned char> line(row_bytes + 1), buffer(1 << 16);
    for (unsigned int y = 0; y <= h; y++) {
        if (y < h) {
            line[0] = 0;  // no filter
            row(y, line.data() + 1);
            z.next_in = line.data();
            z.avail_in = line.size();
        }
        int flush = y < h ? Z_NO_FLUSH : Z_FINISH, status;
        do {
            z.next_out = buffer.data();
            z.avail_out = buffer.size();
            status = deflate(&z, flush);
            idat.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    }
    deflateEnd(&z);
    std::string png = "\x89PNG\r\n\x1a\n", ihdr;
    put_u32(ihdr, w);
    put_u32(ihdr, h);
    ihdr += char(depth);
    ihdr += char(colour_type);
    ihdr += std::string(3, '\0');
    put_chunk(png, "IHDR", ihdr);
    put_chunk(png, "IDAT", idat);
    put_chunk(png, "IEND", "");
    write_text(path, png);
}

void write_bilevel_png(const std::string& path, unsigned int w, unsigned int h)
{
    size_t row_bytes = (size_t(w) + 7) / 8;
    write_png(path, w, h, 1, 0, row_bytes, 9,
              [&](unsigned int, unsigned char* row) { std::fill(row, row + row_bytes, 0); });
}

void write_flat_png(const std::string& path, unsigned int w, unsigned int h)
{
    size_t row_bytes = size_t(w) * 3;
    write_png(path, w, h, 8, 2, row_bytes, 9,
              [&](unsigned int, unsigned char* row) { std::fill(row, row + row_bytes, 90); });
}

void write_noise_png(const std::string& path, unsigned int w, unsigned int h, unsigned int seed,
                     bool deep)
{
    std::minstd_rand rng(seed);
    const size_t row_bytes = size_t(w) * (deep ? 8 : 3);
    write_png(path, w, h, deep ? 16 : 8, deep ? 6 : 2, row_bytes, 1,
              [&](unsigned int, unsigned char* row) {
                  for (size_t i = 0; i < row_bytes; i++)
                      row[i] = (unsigned char)(rng() >> 8);
              });
}

void write_photo_jpeg(const std::string& path, unsigned int w, unsigned int h, unsigned int seed)
{
    std::minstd_rand rng(seed);
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    float fx = 3.0f + float(seed % 5), fy = 2.0f + float(seed % 3);
    for (unsigned int y = 0; y < h; y++) {
        for (unsigned int x = 0; x < w; x++) {
            unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
            float u = float(x) / float(w), v = float(y) / float(h);
            int grain = int(rng() % 17) - 8;
            p[0] = (unsigned char)std::clamp(int(128 + 100 * std::sin(fx * u + v)) + grain, 0, 255);
            p[1] = (unsigned char)std::clamp(int(128 + 100 * std::sin(fy * v - u)) + grain, 0, 255);
            p[2] = (unsigned char)std::clamp(int(128 + 100 * std::cos(fx * u * v)) + grain, 0, 255);
        }
    }
    MagickWandGenesis();
    MagickWand* wand = NewMagickWand();
    MagickConstituteImage(wand, w, h, "RGB", CharPixel, rgb.data());
    MagickSetImageFormat(wand, "JPEG");
    MagickSetImageCompressionQuality(wand, 90);
    if (!MagickWriteImage(wand, path.c_str()))
        std::abort();
    DestroyMagickWand(wand);
}

void write_large_jpeg(const std::string& path, unsigned int w, unsigned int h, bool progressive)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, file);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::minstd_rand rng(w ^ h);
    std::vector<unsigned char> row(size_t(w) * 3);
    for (unsigned int y = 0; y < h; y++) {
        for (unsigned int x = 0; x < w; x++) {
            int grain = int(rng() % 17) - 8;
            row[x * 3] = (unsigned char)std::clamp(int(x * 255 / w) + grain, 0, 255);
            row[x * 3 + 1] = (unsigned char)std::clamp(int(y * 255 / h) + grain, 0, 255);
            row[x * 3 + 2] = (unsigned char)std::clamp(128 + grain, 0, 255);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(file);
}

}  // namespace pictures
