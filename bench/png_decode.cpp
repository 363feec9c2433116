// Decodes a PNG file with libpng and throws the rows away: the least any
// converter built on libpng can take for the file. For bench/artwork.sh.
#include <png.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* f = std::fopen(argv[1], "rb");
  if (!f) return 1;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) return 1;
  png_init_io(png, f);
  png_read_info(png, info);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  std::vector<png_byte> row(png_get_rowbytes(png, info));
  unsigned sum = 0;
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, row.data(), nullptr);
      sum += row[y % row.size()];
    }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return sum == 1 ? 3 : 0;  // the rows are read, not optimised away
}
