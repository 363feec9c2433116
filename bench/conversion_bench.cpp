// The dark test and the row hatching on synthetic pictures.
//   build/native/bench/conversion_bench
#include <benchmark/benchmark.h>

#include "conversion/convbmp.h"
#include "synthetic.h"

namespace {

const platform::Picture& PictureFor(int kind) {
  static const platform::Picture pictures[] = {bench::Logo(2000, 2000), bench::Dither(2000, 2000),
                                               bench::Noise(2000, 2000)};
  return pictures[kind];
}
const char* const kNames[] = {"logo", "dither", "noise"};

void BM_DarkMask(benchmark::State& state) {
  const platform::Picture& picture = PictureFor(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(conversion::DarkMask::FromPicture(picture));
  state.SetLabel(kNames[state.range(0)]);
  state.counters["pixels/s"] = benchmark::Counter(double(picture.Width()) * picture.Height(),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void BM_HatchRows(benchmark::State& state) {
  const platform::Picture& picture = PictureFor(static_cast<int>(state.range(0)));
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
  state.SetLabel(kNames[state.range(0)]);
  state.counters["pixels/s"] = benchmark::Counter(double(picture.Width()) * picture.Height(),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["records"] = double(records);
}

}  // namespace

BENCHMARK(BM_DarkMask)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HatchRows)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
