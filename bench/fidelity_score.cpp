// Scores boards against their art, for bench/fidelity.sh: how much of a
// grid of two samples a board unit is ink in exactly one of the art and the
// board, over the art's ink.
//
//   fidelity_score dark IN.png OUT.pbm
//       the picture's dark pixels (red + green + blue at most 480) as a PBM,
//       the motif as the converter takes it, for potrace
//   fidelity_score score PITCH W H ART.png [pcb NAME FILE | png NAME FILE | potrace NAME SVG PNG]...
//       ART.png is the art rendered onto the board rectangle of a W x H picture
//       at PITCH board units a pixel (2 * W * PITCH by 2 * H * PITCH samples);
//       prints one line a method: its name, its error in percent and its
//       segment count, for each given board and for two of its own: the best
//       row hatch (each run cut exactly from the art along its row's centre)
//       and the art opened by the pen (what a round pen can draw without
//       leaving the art).
//
// The board rectangle: a W x H picture at pitch p lies on x from 1000 - p/2 to
// 1000 + W p - p/2 and y from 1000 + p/2 to 1000 + H p + p/2 (Y up); a line
// record is drawn as a stroke p wide with round caps; a sample is ink where its
// centre is inside a stroke, or where the art's coverage is at least one half.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Row `row` of `width` columns, column `column`: the index of a row-major grid.
size_t Index(int64_t row, int64_t width, int64_t column) { return static_cast<size_t>(row * width + column); }

struct Grey {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> value;  // 0 black .. 255 white
};

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "fidelity_score: %s\n", what.c_str());
  std::exit(1);
}

// A PNG as grey levels (the mean of red, green and blue) over white; with
// `sums`, red + green + blue in place of the mean, 0 to 765, in `sum`.
Grey ReadPng(const std::string& path, std::vector<uint16_t>* sums = nullptr) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) Die("cannot open " + path);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) Die("cannot read " + path);
  png_init_io(png, f);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  Grey g;
  g.width = static_cast<int32_t>(png_get_image_width(png, info));
  g.height = static_cast<int32_t>(png_get_image_height(png, info));
  std::vector<png_byte> rgba(Index(g.height, g.width, 0) * 4);
  std::vector<png_bytep> rows(static_cast<size_t>(g.height));
  for (int32_t y = 0; y < g.height; ++y) rows[static_cast<size_t>(y)] = rgba.data() + Index(y, g.width, 0) * 4;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  g.value.resize(Index(g.height, g.width, 0));
  if (sums) sums->resize(g.value.size());
  for (size_t i = 0; i < g.value.size(); ++i) {
    const png_byte* p = &rgba[4 * i];
    // Composed over white by the opacity.
    unsigned c[3];
    for (int k = 0; k < 3; ++k) c[k] = (p[k] * p[3] + 255 * (255 - p[3]) + 127) / 255;
    g.value[i] = static_cast<uint8_t>((c[0] + c[1] + c[2]) / 3);
    if (sums) (*sums)[i] = static_cast<uint16_t>(c[0] + c[1] + c[2]);
  }
  return g;
}

int Dark(const std::string& in, const std::string& out) {
  std::vector<uint16_t> sums;
  const Grey g = ReadPng(in, &sums);
  std::ofstream f(out, std::ios::binary);
  f << "P4\n" << g.width << " " << g.height << "\n";
  for (int32_t y = 0; y < g.height; ++y) {
    std::string row(static_cast<size_t>((g.width + 7) / 8), '\0');
    for (int32_t x = 0; x < g.width; ++x)
      if (sums[Index(y, g.width, x)] <= 480) row[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    f << row;
  }
  return f ? 0 : 1;
}

// The sample grid over the board rectangle, and what is ink on it.
struct Grid {
  int32_t width = 0, height = 0;
  double left = 0, top = 0;  // board coordinates of the grid's outer corner
  std::vector<uint8_t> ink;
  uint8_t& At(int32_t x, int32_t y) { return ink[Index(y, width, x)]; }
  // The board position of a sample's centre.
  double X(int32_t i) const { return left + (i + 0.5) / 2; }
  double Y(int32_t j) const { return top - (j + 0.5) / 2; }
};

struct Segment {
  double x1, y1, x2, y2;
};

// Marks every sample whose centre is within `radius` of the segment.
void Stroke(Grid& g, const Segment& s, double radius) {
  const double r2 = radius * radius;
  const double minx = std::min(s.x1, s.x2) - radius, maxx = std::max(s.x1, s.x2) + radius;
  const double miny = std::min(s.y1, s.y2) - radius, maxy = std::max(s.y1, s.y2) + radius;
  const int32_t i0 = std::max(0, static_cast<int32_t>(std::floor((minx - g.left) * 2 - 0.5)));
  const int32_t i1 = std::min(g.width - 1, static_cast<int32_t>(std::ceil((maxx - g.left) * 2 - 0.5)));
  const int32_t j0 = std::max(0, static_cast<int32_t>(std::floor((g.top - maxy) * 2 - 0.5)));
  const int32_t j1 = std::min(g.height - 1, static_cast<int32_t>(std::ceil((g.top - miny) * 2 - 0.5)));
  const double dx = s.x2 - s.x1, dy = s.y2 - s.y1, len2 = dx * dx + dy * dy;
  for (int32_t j = j0; j <= j1; ++j)
    for (int32_t i = i0; i <= i1; ++i) {
      const double px = g.X(i) - s.x1, py = g.Y(j) - s.y1;
      const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
      const double ex = px - t * dx, ey = py - t * dy;
      if (ex * ex + ey * ey <= r2) g.At(i, j) = 1;
    }
}

// The line records of a PCB file: "(X1 Y1 X2 Y2 0 LAYER)".
std::vector<Segment> ReadRecords(const std::string& path) {
  std::ifstream f(path);
  if (!f) Die("cannot open " + path);
  static const std::regex record(R"(^\s*\((-?\d+) (-?\d+) (-?\d+) (-?\d+) 0 \d+\)\s*$)");
  std::vector<Segment> out;
  std::string line;
  std::smatch m;
  while (std::getline(f, line))
    if (std::regex_match(line, m, record))
      out.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
  return out;
}

// The segments of potrace's SVG paths: each curve and each line counts one.
size_t CountPathSegments(const std::string& path) {
  std::ifstream f(path);
  if (!f) Die("cannot open " + path);
  std::stringstream all;
  all << f.rdbuf();
  const std::string text = all.str();
  size_t segments = 0;
  for (size_t at = text.find(" d=\""); at != std::string::npos; at = text.find(" d=\"", at + 1)) {
    const size_t end = text.find('"', at + 4);
    char command = 0;
    size_t numbers = 0;
    auto close = [&] {
      if (command == 'c' || command == 'C') segments += numbers / 6;
      if (command == 'l' || command == 'L') segments += numbers / 2;
      numbers = 0;
    };
    for (size_t i = at + 4; i < end;) {
      const char c = text[i];
      if (std::isalpha(static_cast<unsigned char>(c))) {
        close();
        command = c;
        ++i;
      } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
        ++numbers;
        ++i;
        while (i < end && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
      } else {
        ++i;
      }
    }
    close();
  }
  return segments;
}

// Squared distances from each sample to the nearest sample that is not
// `inside` (Felzenszwalb and Huttenlocher), in samples squared.
std::vector<double> SquaredDistanceToOutside(const Grid& g, uint8_t inside) {
  const double inf = 1e20;
  const int32_t w = g.width, h = g.height;
  std::vector<double> d(Index(h, w, 0));
  for (size_t i = 0; i < d.size(); ++i) d[i] = g.ink[i] == inside ? inf : 0;
  auto pass = [&](double* f, int32_t n, int32_t stride) {
    const size_t count = static_cast<size_t>(n);
    auto at = [&](int64_t q) -> double& { return f[static_cast<size_t>(q * stride)]; };
    std::vector<double> z(count + 1), out(count);
    std::vector<int64_t> v(count);
    size_t k = 0;
    v[0] = 0;
    z[0] = -inf;
    z[1] = inf;
    for (int64_t q = 1; q < n; ++q) {
      const double dq = static_cast<double>(q);
      double s;
      while (true) {
        const int64_t p = v[k];
        const double dp = static_cast<double>(p);
        s = ((at(q) + dq * dq) - (at(p) + dp * dp)) / (2.0 * dq - 2.0 * dp);
        if (s <= z[k] && k > 0) {
          --k;
          continue;
        }
        break;
      }
      if (s <= z[k]) {  // k == 0
        v[0] = q;
        z[1] = inf;
        continue;
      }
      ++k;
      v[k] = q;
      z[k] = s;
      z[k + 1] = inf;
    }
    k = 0;
    for (int64_t q = 0; q < n; ++q) {
      while (z[k + 1] < static_cast<double>(q)) ++k;
      const int64_t p = v[k];
      out[static_cast<size_t>(q)] = static_cast<double>((q - p) * (q - p)) + at(p);
    }
    for (int64_t q = 0; q < n; ++q) at(q) = out[static_cast<size_t>(q)];
  };
  for (int32_t x = 0; x < w; ++x) pass(d.data() + x, h, w);
  for (int32_t y = 0; y < h; ++y) pass(d.data() + Index(y, w, 0), w, 1);
  return d;
}

// The art opened by a disc of `radius` samples: erosion, then dilation.
Grid Opened(const Grid& art, double radius) {
  Grid eroded = art;
  const std::vector<double> to_background = SquaredDistanceToOutside(art, 1);
  // A sample's centre is about half a sample inside the edge that its
  // nearest outside sample's centre lies beyond.
  const double reach = (radius + 0.5) * (radius + 0.5);
  for (size_t i = 0; i < eroded.ink.size(); ++i) eroded.ink[i] = to_background[i] >= reach;
  // Dilation: within the radius of the eroded part's edge.
  const std::vector<double> to_eroded = SquaredDistanceToOutside(eroded, 0);
  Grid opened = art;
  for (size_t i = 0; i < opened.ink.size(); ++i) opened.ink[i] = to_eroded[i] <= reach;
  return opened;
}

struct Score {
  double error_percent;
  size_t segments;
};

// With FIDELITY_DIFFS set to a folder, each comparison is also kept there as
// a picture: black where both are ink, red where only the art is, blue where
// only the board is.
void KeepDifference(const Grid& art, const Grid& board, const std::string& name) {
  const char* folder = std::getenv("FIDELITY_DIFFS");
  if (!folder) return;
  std::ofstream f(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
  f << "P6\n" << art.width << " " << art.height << "\n255\n";
  for (size_t i = 0; i < art.ink.size(); ++i) {
    const bool a = art.ink[i], b = board.ink[i];
    const char rgb[3] = {static_cast<char>(a && !b ? 255 : a ? 0 : !b ? 255 : 0), static_cast<char>(a || b ? 0 : 255),
                         static_cast<char>(b && !a ? 255 : a ? 0 : 255)};
    f.write(rgb, 3);
  }
}

Score Compare(const Grid& art, const Grid& board, size_t segments, const std::string& name) {
  KeepDifference(art, board, name);
  uint64_t ink = 0, differ = 0;
  for (size_t i = 0; i < art.ink.size(); ++i) {
    ink += art.ink[i];
    differ += art.ink[i] != board.ink[i];
  }
  return {ink ? 100.0 * double(differ) / double(ink) : 0.0, segments};
}

int ScoreBoards(int argc, char** argv) {
  const int pitch = std::atoi(argv[2]);
  const int32_t W = std::atoi(argv[3]), H = std::atoi(argv[4]);
  const Grey art_grey = ReadPng(argv[5]);
  Grid art;
  art.width = 2 * W * pitch;
  art.height = 2 * H * pitch;
  if (art_grey.width != art.width || art_grey.height != art.height)
    Die("the art is " + std::to_string(art_grey.width) + " x " + std::to_string(art_grey.height) + ", not " +
        std::to_string(art.width) + " x " + std::to_string(art.height));
  art.left = 1000 - pitch / 2.0;
  art.top = 1000 + H * pitch + pitch / 2.0;
  art.ink.resize(art_grey.value.size());
  for (size_t i = 0; i < art.ink.size(); ++i) art.ink[i] = art_grey.value[i] <= 127;
  const double radius = pitch / 2.0;
  auto empty = [&] {
    Grid g = art;
    std::fill(g.ink.begin(), g.ink.end(), 0);
    return g;
  };
  auto print = [](const std::string& name, const Score& s) {
    std::printf("%s %.3f %zu\n", name.c_str(), s.error_percent, s.segments);
  };

  for (int i = 6; i < argc;) {
    const std::string kind = argv[i];
    if (kind == "pcb" && i + 2 < argc) {
      Grid board = empty();
      const std::vector<Segment> records = ReadRecords(argv[i + 2]);
      for (const Segment& s : records) Stroke(board, s, radius);
      print(argv[i + 1], Compare(art, board, records.size(), argv[i + 1]));
      i += 3;
    } else if (kind == "potrace" && i + 3 < argc) {
      const Grey g = ReadPng(argv[i + 3]);
      if (g.width != art.width || g.height != art.height) Die(std::string("wrong size: ") + argv[i + 3]);
      Grid board = empty();
      for (size_t k = 0; k < board.ink.size(); ++k) board.ink[k] = g.value[k] <= 127;
      print(argv[i + 1], Compare(art, board, CountPathSegments(argv[i + 2]), argv[i + 1]));
      i += 4;
    } else {
      Die(std::string("cannot read the board ") + argv[i]);
    }
  }

  // The best row hatch: along each row's centre, the art's runs (where the
  // mean coverage of the two sample rows beside the centre is at least one
  // half), each drawn from its start plus the pen's radius to its end minus
  // it, or as a dot at its middle when it is shorter than the pen.
  Grid rows = empty();
  size_t runs = 0;
  for (int32_t k = 0; k < H; ++k) {
    // Row k's centre, 1000 + (H - k) p, lies between samples 2kp + p - 1 and 2kp + p.
    const int32_t upper = 2 * k * pitch + pitch - 1, lower = upper + 1;
    const double y = 1000.0 + double(H - k) * pitch;
    int32_t start = -1;
    for (int32_t x = 0; x <= art.width; ++x) {
      bool in = false;
      if (x < art.width) {
        const unsigned a = art_grey.value[Index(upper, art.width, x)];
        const unsigned b = art_grey.value[Index(lower, art.width, x)];
        in = a + b <= 255;
      }
      if (in && start < 0) start = x;
      if (!in && start >= 0) {
        const double x0 = art.left + start / 2.0, x1 = art.left + x / 2.0;
        const double a = x1 - x0 > pitch ? x0 + radius : (x0 + x1) / 2, b = x1 - x0 > pitch ? x1 - radius : a;
        Stroke(rows, {a, y, b, y}, radius);
        ++runs;
        start = -1;
      }
    }
  }
  print("best-row-hatch", Compare(art, rows, runs, "best-row-hatch"));
  print("opened-art", Compare(art, Opened(art, pitch), 0, "opened-art"));  // the radius is p / 2 units, p samples
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "dark" && argc == 4) return Dark(argv[2], argv[3]);
  if (command == "score" && argc >= 6) return ScoreBoards(argc, argv);
  std::fprintf(stderr,
               "usage: fidelity_score dark IN.png OUT.pbm\n"
               "       fidelity_score score PITCH W H ART.png [pcb NAME FILE | potrace NAME SVG PNG]...\n");
  return 2;
}
