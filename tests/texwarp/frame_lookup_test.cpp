// The CPU bilinear lookup of the drawing path without fragment programs: the
// packed mix against its per-byte definition, the lookup's neighbours and
// weights, the wrap-around at texel 255, and images smaller than 256 x 256
// (a GL that holds no larger texture), looked up within their bounds.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/texwarp/bilinear.h"

namespace {

uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    const unsigned char bytes[4] = {(unsigned char)r, (unsigned char)g, (unsigned char)b, (unsigned char)a};
    uint32_t p;
    std::memcpy(&p, bytes, 4);
    return p;
}

uint32_t byte_of(uint32_t p, int i)
{
    unsigned char bytes[4];
    std::memcpy(bytes, &p, 4);
    return bytes[i];
}

// floor(a w / 256) + floor(b (255 - w) / 256), one byte.
uint32_t mix_byte(uint32_t a, uint32_t b, uint32_t w)
{
    return a * w / 256 + b * (255 - w) / 256;
}

TEST(BilinearMix, EveryByteFollowsTheTruncatedWeights)
{
    const uint32_t values[] = {0, 1, 2, 127, 128, 200, 254, 255};
    for (uint32_t w = 0; w < 256; ++w)
        for (uint32_t a : values)
            for (uint32_t b : values) {
                // Four different byte pairs in one call, so lanes cannot bleed.
                const uint32_t pa = pack(a, 255 - a, b, a / 2), pb = pack(b, a, 255 - b, 255);
                const uint32_t mixed = bilinear_mix(pa, pb, w);
                for (int i = 0; i < 4; ++i) {
                    const uint32_t expected = mix_byte(byte_of(pa, i), byte_of(pb, i), w);
                    ASSERT_EQ(byte_of(mixed, i), expected) << "w " << w << " byte " << i;
                    ASSERT_LE(byte_of(mixed, i), 254u);
                }
            }
    // The second weight is 255 - w: white stays just below white.
    EXPECT_EQ(bilinear_mix(0xFFFFFFFFu, 0xFFFFFFFFu, 0), pack(254, 254, 254, 254));
    EXPECT_EQ(bilinear_mix(0xFFFFFFFFu, 0xFFFFFFFFu, 128), pack(253, 253, 253, 253));
    EXPECT_EQ(bilinear_mix(0xFFFFFFFFu, 0, 255), pack(254, 254, 254, 254));
}

class BilinearLookup : public testing::Test {
protected:
    void SetUp() override
    {
        image.assign(256 * 256 * 4, 0);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                set(x, y, pack(x, y, (x * 7 + y * 3) & 255, 255 - x));
    }
    void set(int x, int y, uint32_t p) { std::memcpy(&image[4 * (y * 256 + x)], &p, 4); }
    uint32_t at(int x, int y) const
    {
        uint32_t p;
        std::memcpy(&p, &image[4 * ((y & 255) * 256 + (x & 255))], 4);
        return p;
    }
    // The lookup written out byte by byte.
    uint32_t expected(int x0, int y0, uint32_t fx, uint32_t fy) const
    {
        uint32_t bytes[4];
        for (int i = 0; i < 4; ++i) {
            const uint32_t left = mix_byte(byte_of(at(x0, y0 + 1), i), byte_of(at(x0, y0), i), fy);
            const uint32_t right = mix_byte(byte_of(at(x0 + 1, y0 + 1), i), byte_of(at(x0 + 1, y0), i), fy);
            bytes[i] = mix_byte(right, left, fx);
        }
        return pack(bytes[0], bytes[1], bytes[2], bytes[3]);
    }
    LookupImage whole() const { return LookupImage{image.data(), 256, 256}; }
    std::vector<unsigned char> image;
};

TEST_F(BilinearLookup, MixesTheFourNeighboursWithTheFractions)
{
    struct Case {
        int x, y;
        uint32_t fx, fy;
    };
    const Case cases[] = {{0, 0, 0, 0}, {10, 20, 128, 0}, {10, 20, 0, 128}, {100, 3, 77, 201},
                          {254, 254, 255, 255}, {255, 0, 128, 64}, {0, 255, 9, 250}, {255, 255, 200, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const UvTexel texel = {uint16_t(c.x * 256 + c.fx), uint16_t(c.y * 256 + c.fy)};
        EXPECT_EQ(bilinear_lookup(whole(), texel), expected(c.x, c.y, c.fx, c.fy));
    }
}

TEST_F(BilinearLookup, WrapsFromTexel255ToTexel0)
{
    // Column 0 white, column 255 black: halfway past the last column the
    // lookup blends into the first one, not into memory after the row.
    for (int y = 0; y < 256; ++y) {
        set(0, y, 0xFFFFFFFFu);
        set(255, y, 0);
    }
    const UvTexel texel = {uint16_t(255 * 256 + 128), uint16_t(40 * 256)};
    EXPECT_EQ(bilinear_lookup(whole(), texel), pack(127, 127, 127, 127));
    // Rows wrap the same way.
    for (int x = 0; x < 256; ++x) {
        set(x, 0, pack(200, 200, 200, 200));
        set(x, 255, 0);
    }
    const UvTexel down = {uint16_t(30 * 256), uint16_t(255 * 256 + 255)};
    EXPECT_EQ(byte_of(bilinear_lookup(whole(), down), 0), mix_byte(mix_byte(200, 0, 255), mix_byte(200, 0, 255), 0));
}

TEST_F(BilinearLookup, MapIsReplacedInPlaceInMemoryOrder)
{
    // Every fraction and every wrap case among them, in many positions.
    std::vector<UvTexel> map = {{0, 0}, {0xFFFF, 0xFFFF}, {uint16_t(255 * 256 + 7), 3}};
    srandom(5);
    for (int i = 0; i < 20000; ++i)
        map.push_back({uint16_t(random()), uint16_t(random())});
    const std::vector<UvTexel> original = map;
    lookup_uv_map(map.data(), map.size(), whole());
    for (size_t i = 0; i < map.size(); ++i) {
        uint32_t colour;
        std::memcpy(&colour, &map[i], 4);
        ASSERT_EQ(colour, bilinear_lookup(whole(), original[i])) << i;
    }
}

// An image of any size, its last byte at the end of a page that is followed
// by an inaccessible one, so that a read past it ends the test at once (with
// or without a sanitizer).
class GuardedImage {
public:
    GuardedImage(unsigned int width, unsigned int height) : width_(width), height_(height)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t bytes = size_t(width) * height * 4;
        data_pages_ = (bytes + page - 1) / page * page;
        base_ = static_cast<unsigned char*>(mmap(nullptr, data_pages_ + page, PROT_READ | PROT_WRITE,
                                                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base_ == MAP_FAILED)
            std::abort();
        mprotect(base_ + data_pages_, page, PROT_NONE);
        pixels_ = base_ + data_pages_ - bytes;
        for (unsigned int y = 0; y < height; ++y)
            for (unsigned int x = 0; x < width; ++x) {
                const uint32_t p = pack(x * 37 + y, y * 11 + x * 3, x ^ y, 255 - x);
                std::memcpy(pixels_ + 4 * (size_t(y) * width + x), &p, 4);
            }
    }
    ~GuardedImage() { munmap(base_, data_pages_ + size_t(sysconf(_SC_PAGESIZE))); }
    GuardedImage(const GuardedImage&) = delete;
    GuardedImage& operator=(const GuardedImage&) = delete;

    LookupImage image() const { return LookupImage{pixels_, width_, height_}; }
    uint32_t at(unsigned int x, unsigned int y) const
    {
        uint32_t p;
        std::memcpy(&p, pixels_ + 4 * (size_t(y % height_) * width_ + x % width_), 4);
        return p;
    }

private:
    unsigned int width_, height_;
    size_t data_pages_ = 0;
    unsigned char* base_ = nullptr;
    unsigned char* pixels_ = nullptr;
};

// The coordinates span one repeat of the image whatever its size: texel
// position = coordinate x size / 65536, its next 8 bits the weight; the
// neighbour after the last texel is the first.
uint32_t expected_scaled(const GuardedImage& g, unsigned int width, unsigned int height, UvTexel t)
{
    const uint32_t sx = uint32_t(t.u) * width, sy = uint32_t(t.v) * height;
    const uint32_t x0 = sx >> 16, y0 = sy >> 16, fx = (sx >> 8) & 255, fy = (sy >> 8) & 255;
    uint32_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        const uint32_t left = mix_byte(byte_of(g.at(x0, y0 + 1), i), byte_of(g.at(x0, y0), i), fy);
        const uint32_t right =
            mix_byte(byte_of(g.at(x0 + 1, y0 + 1), i), byte_of(g.at(x0 + 1, y0), i), fy);
        bytes[i] = mix_byte(right, left, fx);
    }
    return pack(bytes[0], bytes[1], bytes[2], bytes[3]);
}

TEST(BilinearLookupSizes, EveryCoordinateStaysWithinTheImage)
{
    struct Size {
        unsigned int width, height;
    };
    // 64 x 64 is the least texture a GL must hold; the full size is among
    // them, so the fast path meets the same rule.
    const Size sizes[] = {{64, 64}, {128, 128}, {256, 256}, {1, 1}, {2, 2},
                          {100, 100}, {100, 37}, {256, 1}, {3, 256}};
    std::vector<UvTexel> texels = {{0, 0}, {0xFFFF, 0xFFFF}, {0xFFFF, 0}, {0, 0xFFFF},
                                   {0xFF00, 0xFF00}, {0x3FFF, 0xC000}};
    srandom(9);
    for (int i = 0; i < 20000; ++i)
        texels.push_back({uint16_t(random()), uint16_t(random())});
    for (const Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        GuardedImage g(size.width, size.height);
        std::vector<UvTexel> map = texels;
        lookup_uv_map(map.data(), map.size(), g.image());
        for (size_t i = 0; i < map.size(); ++i) {
            uint32_t colour;
            std::memcpy(&colour, &map[i], 4);
            const uint32_t expected = expected_scaled(g, size.width, size.height, texels[i]);
            ASSERT_EQ(colour, expected) << "texel " << i;
            ASSERT_EQ(bilinear_lookup(g.image(), texels[i]), expected) << "texel " << i;
        }
    }
}

// A 64 x 64 image is the 256 x 256 one at a quarter of the resolution: the
// coordinates that name texel (x, y) of the large image land on texel
// (x / 4, y / 4) of the small one, with the fraction scaled to match.
TEST(BilinearLookupSizes, SmallImageCoversTheSameRepeat)
{
    GuardedImage g(64, 64);
    struct Case {
        uint16_t u, v;
        unsigned int x0, y0, fx, fy;
    };
    const Case cases[] = {{0, 0, 0, 0, 0, 0},
                          {uint16_t(4 * 256), uint16_t(8 * 256), 1, 2, 0, 0},
                          {uint16_t(6 * 256), 0, 1, 0, 128, 0},
                          {uint16_t(255 * 256 + 255), uint16_t(252 * 256), 63, 63, 255, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << "," << c.v);
        uint32_t bytes[4];
        for (int i = 0; i < 4; ++i) {
            const uint32_t left = mix_byte(byte_of(g.at(c.x0, c.y0 + 1), i), byte_of(g.at(c.x0, c.y0), i), c.fy);
            const uint32_t right = mix_byte(byte_of(g.at(c.x0 + 1, c.y0 + 1), i),
                                            byte_of(g.at(c.x0 + 1, c.y0), i), c.fy);
            bytes[i] = mix_byte(right, left, c.fx);
        }
        EXPECT_EQ(bilinear_lookup(g.image(), UvTexel{c.u, c.v}),
                  pack(bytes[0], bytes[1], bytes[2], bytes[3]));
    }
}

}  // namespace
