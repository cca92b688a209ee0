// The PNG encoder: stb_image_write, compiled here once.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include <string>
#include <vector>

std::string EncodePngRgb(const unsigned char* rgb, int width, int height) {
    std::string png;
    // The encoder hands its output to this callback, which appends it to `png`. Rows must be
    // tightly packed, width * 3 bytes each; a failed encode leaves the string empty.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                       static_cast<std::size_t>(size));
        },
        &png, width, height, 3, rgb, width * 3);
    return png;
}
