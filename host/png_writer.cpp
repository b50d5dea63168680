#include "host/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>

namespace host {
namespace {

// libpng reports an error here and jumps back to encode()'s setjmp.
struct PngFailure {
    char message[200] = "";
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Encodes image into f. Only plain locals live across the setjmp, so the jump
// back skips no destructors.
bool encode(std::FILE* f, const RgbImage& image, PngFailure& failure) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    // Screens are mostly flat runs of colour: the Sub filter and zlib's fastest
    // level with run-length matching compress them well at little cost.
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    const size_t stride = static_cast<size_t>(image.width) * 3;
    for (int y = 0; y < image.height; ++y) png_write_row(png, image.rgb.data() + y * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png(const std::string& path, const RgbImage& image, std::string& error) {
    auto fail = [&](const std::string& why) {
        error = "cannot write " + path + ": " + why;
        return false;
    };
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) {
        return fail("image is not width x height RGB pixels");
    }
    const std::string temp = path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return fail(std::strerror(errno));
    PngFailure failure;
    errno = 0;
    const bool encoded = encode(f, image, failure);
    const int encode_errno = errno;
    const bool closed = std::fclose(f) == 0;
    const int close_errno = errno;
    if (encoded && closed && std::rename(temp.c_str(), path.c_str()) == 0) return true;
    const int rename_errno = errno;
    std::remove(temp.c_str());
    if (!encoded) {
        return fail(failure.message[0] ? failure.message
                    : encode_errno     ? std::strerror(encode_errno)
                                       : "libpng could not start");
    }
    return fail(std::strerror(closed ? rename_errno : close_errno));
}

bool read_png(const std::string& path, RgbImage& image, std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    auto fail = [&] {
        error = "cannot read " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    };
    if (!png_image_begin_read_from_file(&png, path.c_str())) return fail();
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png), 0);  // black under any alpha
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return fail();
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb = std::move(rgb);
    return true;
}

}  // namespace host
