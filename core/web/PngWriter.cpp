// The PNG encoder: stb_image_write, compiled here once.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include <string>
#include <vector>

// Rows must be packed without padding, since the stride passed is width * channels bytes. The
// library hands its output to the callback, which appends it; if encoding fails, the string stays
// empty.
std::string EncodePng(const unsigned char* bytes, int width, int height, int channels) {
    std::string png;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                       static_cast<std::size_t>(size));
        },
        &png, width, height, channels, bytes, width * channels);
    return png;
}
