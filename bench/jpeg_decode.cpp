// Decodes a JPEG file with libjpeg-turbo, with its defaults (as djpeg), and
// throws the rows away: the least any converter built on the library can
// take for the file. For bench/readers.sh.
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* f = std::fopen(argv[1], "rb");
  if (!f) return 1;
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  std::vector<JSAMPLE> row(static_cast<size_t>(info.output_width) * static_cast<size_t>(info.output_components));
  unsigned sum = 0;
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    sum += row[info.output_scanline % row.size()];
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(f);
  return sum == 1 ? 3 : 0;  // the rows are read, not optimised away
}
