// Job-file parsing of large inputs: one logical line of 1.3 MB joined from
// 200000 continued pieces (the case that used to take quadratic time), and
// 20000 plain key lines with ${} references.

#include <benchmark/benchmark.h>

#include <string>

#include "util/job/properties.h"

namespace {

std::string ContinuedLine() {
  std::string text = "command=";
  for (int i = 0; i < 200000; ++i) text += "abc\\\n ";
  return text + "end\n";
}

std::string ManyKeys() {
  std::string text = "root=/mnt/data\n";
  for (int i = 0; i < 20000; ++i) {
    text += "key" + std::to_string(i) + "=${root}/part-" + std::to_string(i) + "\n";
  }
  return text;
}

void BM_ContinuedLine(benchmark::State& state) {
  const std::string text = ContinuedLine();
  for (auto _ : state) {
    auto props = oxt::util::ParseProperties(text);
    benchmark::DoNotOptimize(props);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ContinuedLine)->Unit(benchmark::kMillisecond);

void BM_ManyKeys(benchmark::State& state) {
  const std::string text = ManyKeys();
  for (auto _ : state) {
    auto props = oxt::util::ParseProperties(text);
    benchmark::DoNotOptimize(props);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ManyKeys)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
