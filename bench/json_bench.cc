// JSON and record throughput on a list response of 1 MiB (about 850 job
// items): parsing alone, parsing plus tolerant decoding into records, and
// encoding the records back to compact and indented text.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "apicore/json/value.h"
#include "apicore/model/record.h"

namespace bench {

using namespace oxt::apicore::model::types;

// Three string members, filled from the quoted CPU, GPU and Memory values in each job spec of the
// generated input.
struct ResourceConfig {
// OXT_FIELDS is an X-macro list passed to OXT_RECORD, and it is #undef'd right after each record
// so the next struct can define its own list under the same name.
#define OXT_FIELDS(X) X(CPU, std::string) X(GPU, std::string) X(Memory, std::string)
  OXT_RECORD(ResourceConfig, OXT_FIELDS);
#undef OXT_FIELDS
};

// PodCount and UseSpotInstance are typed as integer and bool, but the generated Worker spec sends
// them as the strings "1" and "false". Decoding therefore has to accept quoted scalars as well as
// native ones, which the Master spec sends.
struct JobSpec {
// The ResourceConfig member shares its type's name, so the type is written qualified as
// bench::ResourceConfig.
#define OXT_FIELDS(X)                  \
  X(Image, std::string)                \
  X(PodCount, std::int64_t)            \
  X(ResourceConfig, bench::ResourceConfig) \
  X(Type, std::string)                 \
  X(UseSpotInstance, bool)
  OXT_RECORD(JobSpec, OXT_FIELDS);
#undef OXT_FIELDS
};

// Mirrors one job in the list answer. The input also carries ClusterId and Extra, which have no
// member here and must be passed over, and it sends Duration as a quoted number.
struct JobItem {
#define OXT_FIELDS(X)                     \
  X(DisplayName, std::string)             \
  X(Duration, std::int64_t)               \
  X(EnabledDebugger, bool)                \
  X(Envs, StringMap)                      \
  X(GmtCreateTime, std::string)           \
  X(GmtFailedTime, std::string)           \
  X(GmtFinishTime, std::string)           \
  X(GmtRunningTime, std::string)          \
  X(GmtStoppedTime, std::string)          \
  X(GmtSubmittedTime, std::string)        \
  X(GmtSuccessedTime, std::string)        \
  X(JobId, std::string)                   \
  X(JobSpecs, List<bench::JobSpec>)       \
  X(JobType, std::string)                 \
  X(Priority, std::int32_t)               \
  X(ReasonCode, std::string)              \
  X(ReasonMessage, std::string)           \
  X(ResourceId, std::string)              \
  X(ResourceLevel, std::string)           \
  X(ResourceName, std::string)            \
  X(Status, std::string)                  \
  X(ThirdpartyLibDir, std::string)        \
  X(ThirdpartyLibs, List<std::string>)    \
  X(UserCommand, std::string)             \
  X(UserId, std::string)                  \
  X(WorkspaceId, std::string)             \
  X(WorkspaceName, std::string)           \
  X(Accessibility, std::string)           \
  X(ProblematicNodeCount, std::int32_t)
  // Every key in the generated item except ClusterId and Extra matches one of these members.
  OXT_RECORD(JobItem, OXT_FIELDS);
#undef OXT_FIELDS
};

// The answer envelope. TotalCount is declared as an integer, while the input sends it as the
// string "1000".
struct ListJobsResponseBody {
#define OXT_FIELDS(X)          \
  X(Jobs, List<bench::JobItem>) \
  X(RequestId, std::string)    \
  X(TotalCount, std::int64_t)
  OXT_RECORD(ListJobsResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_RECORD_TEXT(ListJobsResponseBody)

// A service-like answer: numbers partly sent as strings, a few keys the
// records do not know, and mixed-case timestamps.
std::string MakeListResponse(std::size_t bytes) {
  // TotalCount is a fixed string and does not depend on how many items the loop below appends.
  std::string out = R"({"RequestId":"5F3C-11AA-4B7E","TotalCount":"1000","Jobs":[)";
  // The size is checked before each item is added, so the text reaches at least `bytes` and
  // overshoots by less than one item plus the closing "]}". With bytes 0 no item is added and the
  // result is an empty Jobs array.
  for (int i = 0; out.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    // A comma goes before every item except the first, which keeps the array valid.
    if (i > 0) out += ',';
    // JobId and DisplayName take the index so that items differ, and Duration is 3600+i sent as a
    // string. The two JobSpecs differ on purpose: the Master spec uses a native number and bool,
    // the Worker spec quoted ones.
    out += R"({"JobId":"oxj1x2y3z4)" + n + R"(","DisplayName":"train-resnet50-)" + n +
           R"(","JobType":"PyTorchJob","Status":"Running","Duration":")" +
           std::to_string(3600 + i) +
           R"(","EnabledDebugger":false,"Priority":1,"ReasonCode":"JobRunning",)"
           R"("ReasonMessage":"The job is running on 2 of 2 pods <ok>",)"
           R"("GmtCreateTime":"2024-05-01T10:00:00Z","GmtSubmittedTime":"2024-05-01T10:00:01Z",)"
           R"("GmtRunningTime":"2024-05-01T10:01:00Z","GmtFinishTime":"","GmtFailedTime":"",)"
           R"("GmtStoppedTime":"","GmtSuccessedTime":"","ResourceId":"quota-a1b2c3",)"
           R"("ResourceLevel":"L0","ResourceName":"shared-gpu","UserId":"203948571234",)"
           R"("WorkspaceId":"ws-88123","WorkspaceName":"vision","Accessibility":"PRIVATE",)"
           R"("ThirdpartyLibDir":"","ThirdpartyLibs":["numpy==1.26","torchvision"],)"
           R"("UserCommand":"python train.py --epochs 90 --batch-size 256 --lr 0.1",)"
           R"("Envs":{"NCCL_DEBUG":"INFO","OMP_NUM_THREADS":"8"},)"
           R"("ProblematicNodeCount":0,"ClusterId":"cn-1","Extra":{"a":[1,2,3]},)"
           R"("JobSpecs":[{"Type":"Master","Image":"registry.example/pytorch:2.1-gpu",)"
           R"("PodCount":1,"UseSpotInstance":false,"ResourceConfig":{"CPU":"8","GPU":"1","Memory":"32Gi"}},)"
           R"({"Type":"Worker","Image":"registry.example/pytorch:2.1-gpu","PodCount":"1",)"
           R"("UseSpotInstance":"false","ResourceConfig":{"CPU":"8","GPU":"1","Memory":"32Gi"}}]})";
  }
  // Closes the Jobs array and the outer object.
  out += "]}";
  return out;
}

// A function-local static built on first use (1 << 20 = 1048576 bytes requested). Every benchmark
// shares it, and the generation cost stays out of all timed loops.
const std::string& Response() {
  static const std::string text = MakeListResponse(std::size_t{1} << 20);
  return text;
}

// Times json::Parse alone. DoNotOptimize keeps the parsed value from being discarded as unused.
void BM_Parse(benchmark::State& state) {
  const std::string& text = Response();
  for (auto _ : state) {
    auto v = oxt::apicore::json::Parse(text);
    benchmark::DoNotOptimize(v);
  }
  // Bytes processed is iterations times the input size, so the report is input throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

// A fresh body is built in each iteration, so decoding never starts from the previous iteration's
// contents; that construction is part of the timed work.
void BM_ParseAndDecode(benchmark::State& state) {
  const std::string& text = Response();
  for (auto _ : state) {
    ListJobsResponseBody body;
    auto st = oxt::apicore::model::FromJson(text, body);
    // On a failed decode the run is marked as skipped and reports the decoder's error text instead
    // of a throughput figure.
    if (!st) state.SkipWithError(st.error().text.c_str());
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndDecode)->Unit(benchmark::kMillisecond);

// Decodes once for the encode benchmarks, so their loops measure only encoding; the status of this
// decode is not checked here.
ListJobsResponseBody Decoded() {
  ListJobsResponseBody body;
  (void)oxt::apicore::model::FromJson(Response(), body);
  return body;
}

// bytes keeps the output size of the last iteration. It stays 0 if the loop never runs, and the
// throughput is measured in output bytes rather than input bytes.
void BM_EncodeCompact(benchmark::State& state) {
  const ListJobsResponseBody body = Decoded();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = oxt::apicore::model::ToJson(body);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeCompact)->Unit(benchmark::kMillisecond);

// Same measurement as the compact case, but through body.String(); its byte rate is based on that
// output's own length.
void BM_EncodeIndented(benchmark::State& state) {
  const ListJobsResponseBody body = Decoded();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = body.String();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeIndented)->Unit(benchmark::kMillisecond);

}  // namespace bench

// Supplies main(), which runs every benchmark registered above.
BENCHMARK_MAIN();
