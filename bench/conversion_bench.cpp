// The dark test and the row hatching on synthetic pictures of 2000 x 2000:
// a logo, a 50 % dither and random noise.
//   build/native/bench/conversion_bench [--benchmark_filter=...]
// Reported per second: pixels (of the picture) and records (segment lines).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "conversion/pcbfile.h"
#include "image/bmp/decoder.h"
#include "image/rowkernels.h"
#include "support/bmpwriter.h"
#include "synthetic.h"

namespace {

const image::Picture& PictureFor(int kind) {
  static const image::Picture pictures[] = {bench::Logo(2000, 2000), bench::Dither(2000, 2000),
                                               bench::Noise(2000, 2000)};
  return pictures[kind];
}
const std::string& FileFor(int kind) {
  static const std::string files[] = {testsupport::Bmp24(PictureFor(0)), testsupport::Bmp24(PictureFor(1)),
                                      testsupport::Bmp24(PictureFor(2))};
  return files[kind];
}
const char* const kNames[] = {"logo", "dither", "noise"};

void PixelRate(benchmark::State& state, const image::Picture& picture) {
  state.SetLabel(kNames[state.range(0)]);
  state.counters["pixels/s"] = benchmark::Counter(double(picture.Width()) * picture.Height(),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// The dark test over a picture held as colours (the window program's path).
void BM_DarkMaskFromColours(benchmark::State& state) {
  const image::Picture& picture = PictureFor(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(conversion::DarkMask::FromPicture(picture));
  PixelRate(state, picture);
}

// The dark test done by the decoder on a 24-bit file in memory, straight into
// the mask words (the command-line converter's path); range(1) 0 without
// vector instructions.
void BM_DecodeDarkMask(benchmark::State& state) {
  const std::string& file = FileFor(static_cast<int>(state.range(0)));
  image::testing::AllowSimd(state.range(1) != 0);
  for (auto _ : state) {
    platform::MemorySource source(file.data(), file.size());
    conversion::DarkMaskBuilder builder;
    image::bmp::Decode(source, builder, image::kMaxMaskPixels);
    benchmark::DoNotOptimize(builder.Mask().Row(0));
  }
  image::testing::AllowSimd(true);
  PixelRate(state, PictureFor(static_cast<int>(state.range(0))));
  state.counters["bytes/s"] = benchmark::Counter(double(file.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// Decoding the same file into colours (the window program's path), for
// comparison; the colours' memory is taken afresh each time, as opening a
// picture does.
class ColourSink : public image::RowSink {
 public:
  void Begin(int32_t width, int32_t height) override {
    width_ = width;
    pixels_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  }
  void Row(int32_t y, const image::TColor* p) override {
    std::copy(p, p + width_, pixels_.begin() + static_cast<ptrdiff_t>(y) * width_);
  }
  // As the window program's picture does: the decoder writes the rows in place.
  image::TColor* ColourRow(int32_t y) override {
    return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
  }

 private:
  int32_t width_ = 0;
  std::vector<image::TColor> pixels_;
};

void BM_DecodeColours(benchmark::State& state) {
  const std::string& file = FileFor(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    platform::MemorySource source(file.data(), file.size());
    ColourSink sink;
    image::bmp::Decode(source, sink, image::kMaxMaskPixels);
    benchmark::ClobberMemory();
  }
  PixelRate(state, PictureFor(static_cast<int>(state.range(0))));
}

void RecordRate(benchmark::State& state, size_t records) {
  state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["records"] = double(records);
}

// The row hatching with its records written into the list, at pitch 2 with
// the window's default options.
void BM_HatchRows(benchmark::State& state) {
  const image::Picture& picture = PictureFor(static_cast<int>(state.range(0)));
  const conversion::DarkMask mask = conversion::DarkMask::FromPicture(picture);
  conversion::ConversionSettings settings;
  settings.Scale = 2;
  size_t records = 0;
  for (auto _ : state) {
    platform::StringList list;
    conversion::ConversionRun run(mask, settings, 23, list);
    run.HatchRows();
    records = run.SegmentCount();
    benchmark::DoNotOptimize(list.Count());
  }
  PixelRate(state, picture);
  RecordRate(state, records);
}

// The whole conversion in memory: decode into the mask, then every line of
// the file (no saving).
void BM_DecodeAndBuildLines(benchmark::State& state) {
  const std::string& file = FileFor(static_cast<int>(state.range(0)));
  conversion::ConversionSettings settings;
  size_t records = 0;
  for (auto _ : state) {
    platform::MemorySource source(file.data(), file.size());
    conversion::DarkMaskBuilder builder;
    image::bmp::Decode(source, builder, image::kMaxMaskPixels);
    platform::StringList list;
    records = conversion::BuildPcbLines(builder.Mask(), settings, u"bench.pcb", list).Segments;
    benchmark::DoNotOptimize(list.Count());
  }
  PixelRate(state, PictureFor(static_cast<int>(state.range(0))));
  RecordRate(state, records);
}

// What the machine charges for memory: writing range(0) MiB that were just
// taken from the system (each page touched for the first time), against
// writing the same amount again. A picture of 8000 x 8000 colours is 244 MiB.
void BM_FreshMemory(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
  for (auto _ : state) {
    std::vector<image::TColor> fresh(bytes / sizeof(image::TColor));  // zeroed: every page touched
    benchmark::DoNotOptimize(fresh.data());
  }
  state.counters["bytes/s"] = benchmark::Counter(double(bytes), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RewrittenMemory(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
  std::vector<image::TColor> memory(bytes / sizeof(image::TColor));
  image::TColor v = 0;
  for (auto _ : state) {
    std::fill(memory.begin(), memory.end(), ++v);
    benchmark::DoNotOptimize(memory.data());
  }
  state.counters["bytes/s"] = benchmark::Counter(double(bytes), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_FreshMemory)->Arg(244)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewrittenMemory)->Arg(244)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DarkMaskFromColours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDarkMask)->ArgsProduct({{0, 1, 2}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeColours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HatchRows)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndBuildLines)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
