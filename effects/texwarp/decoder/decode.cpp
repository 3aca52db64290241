// decode_picture: one picture from an open file through the image library.
// The format was taken from the file's first bytes by the saver; the file is
// read through its descriptor (its name is never seen here, so nothing in it
// can be read as the library's name syntax), its header first for the size,
// so that a small file declaring an enormous picture is refused before any
// decode. Start reading at decode_picture at the bottom.

#include "effects/texwarp/decoder/decode.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <wand/MagickWand.h>

#include "effects/texwarp/decoder/size_rule.h"

// Only these decoders may run; every delegate (external program) is refused,
// and so are the "@file" indirections of the library's own name syntax.
static const char library_policy[] =
    "<policymap>"
    "<policy domain=\"delegate\" rights=\"none\" pattern=\"*\"/>"
    "<policy domain=\"coder\" rights=\"none\" pattern=\"*\"/>"
    "<policy domain=\"coder\" rights=\"read\" pattern=\"{PNG,JPEG,GIF,BMP,TIFF,WEBP,PNM}\"/>"
    "<policy domain=\"path\" rights=\"none\" pattern=\"@*\"/>"
    "</policymap>";

// ---- module state ----
static char error_text[512];  // what the library's error handler said last

static void on_error(ExceptionType, const char* reason, const char* description)
{
    std::snprintf(error_text, sizeof error_text, "%s%s%s%s", reason ? reason : "error",
                  description ? " (" : "", description ? description : "", description ? ")" : "");
}

static void on_warning(ExceptionType, const char*, const char*)
{
    // A warning leaves a picture that still loads: not worth a line at every showing.
}

bool start_image_library(const char* format)
{
    SetErrorHandler(on_error);
    SetWarningHandler(on_warning);
    MagickWandGenesis();
    ExceptionInfo* exception = AcquireExceptionInfo();
    SetMagickSecurityPolicy(library_policy, exception);
    // What the library would read on first use, read now, while it may open
    // files: the format's decoder (a module), the list of delegates it looks
    // a format up in, its message texts, and the time zone.
    const bool ready = GetMagickInfo(format, exception) != nullptr;
    GetDelegateInfo(format, nullptr, exception);
    GetLocaleMessage("UnableToReadImageData");
    tzset();
    DestroyExceptionInfo(exception);
    // A system policy may lower these further; the header check below uses
    // whatever is in force.
    SetMagickResourceLimit(WidthResource, max_decode_side);
    SetMagickResourceLimit(HeightResource, max_decode_side);
    SetMagickResourceLimit(AreaResource, max_decode_pixels + 1);  // it refuses an area equal to it
    SetMagickResourceLimit(MemoryResource, library_memory_bytes);
    // Pixels never go to a file: neither a mapped one nor the disk cache.
    SetMagickResourceLimit(MapResource, 0);
    SetMagickResourceLimit(DiskResource, 0);
    // One thread: the decoder may start none.
    SetMagickResourceLimit(ThreadResource, 1);
    return ready;
}

static void refuse(DecodedPicture* out, const char* text)
{
    std::snprintf(out->reason, sizeof out->reason, "%s", text);
    out->head.kind = uint32_t(ResultKind::refused);
    out->head.reason_bytes = uint32_t(std::strlen(out->reason));
}

// The wand's exception as the reason; a failure that left no text gives
// what the library's error handler said, or fallback.
static void refuse_with_wand(DecodedPicture* out, MagickWand* wand, const char* fallback,
                             unsigned long long w, unsigned long long h)
{
    ExceptionType severity;
    char* text = MagickGetException(wand, &severity);
    const char* said = text && *text ? text : *error_text ? error_text : fallback;
    char reason[max_reason_bytes + 1];
    if (w != 0 && (severity == ResourceLimitError || severity == CacheError))
        std::snprintf(reason, sizeof reason, "%llu x %llu pixels is over the memory bound (%s)", w,
                      h, said);
    else
        std::snprintf(reason, sizeof reason, "%s", said);
    if (text)
        MagickRelinquishMemory(text);
    refuse(out, reason);
}

// Within the library's side limits in force and the project's bound on the
// pixels a decode may hold (area: what the decode will really produce).
static bool within_decode_limits(unsigned long long w, unsigned long long h, unsigned long long area)
{
    return within_decode_limit(w, h, area, GetMagickResourceLimit(WidthResource),
                               GetMagickResourceLimit(HeightResource));
}

static void refuse_over_decode_limit(DecodedPicture* out, unsigned long long w, unsigned long long h)
{
    char reason[96];
    over_decode_limit_reason(reason, sizeof reason, w, h);
    refuse(out, reason);
}

// Scales the decoded picture to w x h and exports it into out.
static void export_picture(MagickWand* wand, DecodedPicture* out, unsigned int w, unsigned int h)
{
    const size_t w1 = MagickGetImageWidth(wand), h1 = MagickGetImageHeight(wand);
    const bool opaque = !MagickGetImageAlphaChannel(wand);
    if (!((w == w1 && h == h1) || MagickScaleImage(wand, w, h)))
        return refuse_with_wand(out, wand, "unable to scale image", w1, h1);
    if (MagickGetImageWidth(wand) != w || MagickGetImageHeight(wand) != h)
        return refuse(out, "unable to scale image");
    // Without an alpha channel the library leaves opacity undefined after a
    // scale, and the "A" of the export would carry whatever memory held.
    if (opaque)
        MagickSetImageAlphaChannel(wand, SetAlphaChannel);
    unsigned char* pixels = static_cast<unsigned char*>(std::malloc(size_t(w) * h * 4));
    if (!pixels)
        return refuse(out, "no memory for the pixels");
    ExceptionInfo* exception = AcquireExceptionInfo();
    if (ExportImagePixels(GetImageFromMagickWand(wand), 0, 0, w, h, "RGBA", CharPixel, pixels,
                          exception)) {
        out->head.kind = uint32_t(ResultKind::picture);
        out->head.width = w;
        out->head.height = h;
        out->pixels = pixels;
    } else {
        refuse(out, exception->reason ? exception->reason : "unable to export pixels");
        std::free(pixels);
    }
    DestroyExceptionInfo(exception);
}

// Header, limits, decode (reduced for a large JPEG), scale and export.
static void decode_file(MagickWand* wand, FILE* file, const DecodeRequest& request,
                        DecodedPicture* out)
{
    char format[16];
    std::snprintf(format, sizeof format, "%s:[0]", request.format);  // the first frame only
    MagickSetFilename(wand, format);
    if (!MagickPingImageFile(wand, file))
        return refuse_with_wand(out, wand, "unable to read image header", 0, 0);
    const unsigned long long w0 = MagickGetImageWidth(wand), h0 = MagickGetImageHeight(wand);
    const bool progressive = MagickGetImageInterlaceScheme(wand) == JPEGInterlace;
    ClearMagickWand(wand);
    const unsigned int w = loaded_dimension(request.load_width, unsigned(w0), request.max_side);
    const unsigned int h = loaded_dimension(request.load_height, unsigned(h0), request.max_side);
    const bool jpeg = std::strcmp(request.format, "JPEG") == 0;
    const unsigned int eighths = jpeg ? jpeg_scale_eighths(unsigned(w0), unsigned(h0), w, h) : 8;
    const unsigned long long decoded_w = jpeg_scaled(unsigned(w0), eighths);
    const unsigned long long decoded_h = jpeg_scaled(unsigned(h0), eighths);
    const unsigned long long read_area = progressive ? w0 * h0 : decoded_w * decoded_h;
    if (!within_decode_limits(w0, h0, read_area))
        return refuse_over_decode_limit(out, w0, h0);
    out->head.declared_width = uint32_t(w0);
    out->head.declared_height = uint32_t(h0);

    std::rewind(file);
    if (eighths < 8) {
        // The library asks the decoder for 8 / eighths times less; the hint
        // is the size that gives exactly that divisor.
        char hint[64];
        const unsigned int divisor = eighths == 3 ? 3 : 8 / eighths;
        std::snprintf(hint, sizeof hint, "%llux%llu", w0 / divisor, h0 / divisor);
        MagickSetOption(wand, "jpeg:size", hint);
    }
    MagickSetFilename(wand, format);
    if (!MagickReadImageFile(wand, file))
        return refuse_with_wand(out, wand, "unable to read image", w0, h0);
    // Some corrupt files decode without an error to a picture of no pixels,
    // which the size rule would turn into an empty texture.
    if (MagickGetImageWidth(wand) == 0 || MagickGetImageHeight(wand) == 0)
        return refuse(out, "image has no pixels");
    export_picture(wand, out, w, h);
}

void decode_picture(int fd, const DecodeRequest& request, DecodedPicture* out)
{
    *out = DecodedPicture{};
    out->head.magic = result_magic;
    *error_text = '\0';
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return refuse(out, "unable to read the file");
    }
    MagickWand* wand = NewMagickWand();
    decode_file(wand, file, request, out);
    DestroyMagickWand(wand);
    std::fclose(file);
}

void release_decoded(DecodedPicture* out)
{
    std::free(out->pixels);
    out->pixels = nullptr;
}
