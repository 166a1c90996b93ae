// Cost of signing one request in each scheme. The bare HMAC over a string
// of the same size is the baseline: the rest is canonicalisation overhead.
#include <benchmark/benchmark.h>

#include "apicore/json/value.h"
#include "apicore/sign/crypto.h"
#include "apicore/sign/flatten.h"
#include "apicore/sign/signer.h"
#include "apicore/sign/time_text.h"

namespace sign = oxt::apicore::sign;

namespace {

// Fixed lower-case headers, including the date, nonce and token, so every iteration signs
// byte-identical input and results can be compared across runs.
sign::StringMap RoaHeaders() {
  return {
      {"host", "oxt-cn-hangzhou.example.com"},
      {"user-agent", "oxt/1.0 (linux; amd64) Core/1.0"},
      {"x-qrv-version", "2020-12-03"},
      {"x-qrv-action", "ListJobs"},
      {"accept", "application/json"},
      {"date", "Sun, 13 Dec 2026 22:02:05 GMT"},
      {"x-qrv-signature-nonce", "0123456789abcdef0123456789abcdef"},
      {"x-qrv-signature-method", "HMAC-SHA1"},
      {"x-qrv-signature-version", "1.0"},
      {"x-qrv-security-token", "CAIS-token-text-of-moderate-length"},
      {"x-qrv-accesskey-id", "LTAI-test-key-id"},
  };
}

// Shared query parameters for the ROA, RPC and V3 cases; one value contains spaces.
sign::StringMap ListQuery() {
  return {{"PageSize", "10"},   {"PageNumber", "1"},
          {"SortBy", "GmtCreateTime"}, {"Order", "desc"},
          {"DisplayName", "my training job"}, {"Status", "Running"}};
}

// The string to sign is built once, outside the loop, so only the HMAC over text of the ROA
// request's size is timed.
void BM_HmacSha1Baseline(benchmark::State& state) {
  sign::StringMap headers = RoaHeaders();
  sign::StringMap query = ListQuery();
  std::string sts = sign::GetStringToSign(
      {.Method = "GET", .Pathname = "/api/v1/jobs", .Headers = headers, .Query = query});
  for (auto _ : state) {
    benchmark::DoNotOptimize(sign::HmacSha1("secret-of-the-key", sts));
  }
}
BENCHMARK(BM_HmacSha1Baseline);

// Rebuilds the canonical string in every iteration before signing. The gap to the baseline is
// therefore the cost of canonicalising headers, path and query.
void BM_SignRoa(benchmark::State& state) {
  sign::StringMap headers = RoaHeaders();
  sign::StringMap query = ListQuery();
  for (auto _ : state) {
    std::string sts = sign::GetStringToSign(
        {.Method = "GET", .Pathname = "/api/v1/jobs", .Headers = headers, .Query = query});
    benchmark::DoNotOptimize(sign::GetROASignature(sts, "secret-of-the-key"));
  }
}
BENCHMARK(BM_SignRoa);

// RPC signing takes its parameters as one map: the list query plus the common Action, Format,
// Version, Timestamp, nonce, method, version and key-ID entries.
void BM_SignRpc(benchmark::State& state) {
  sign::StringMap params = ListQuery();
  params.insert({{"Action", "ListJobs"}, {"Format", "json"},
                 {"Version", "2020-12-03"}, {"Timestamp", "2026-12-13T22:02:05Z"},
                 {"SignatureNonce", "0123456789abcdef0123456789abcdef"},
                 {"SignatureMethod", "HMAC-SHA1"}, {"SignatureVersion", "1.0"},
                 {"AccessKeyId", "LTAI-test-key-id"}});
  // GetRPCSignature receives the parameter map and method on each call, so the timed work covers
  // everything it does from those inputs to the signature.
  for (auto _ : state) {
    benchmark::DoNotOptimize(sign::GetRPCSignature(params, "GET", "secret-of-the-key"));
  }
}
BENCHMARK(BM_SignRpc);

// V3 uses x-qrv-date in place of date, and a precomputed content digest header that is also passed
// as the payload hash argument.
void SignV3(benchmark::State& state, std::string_view algorithm) {
  sign::StringMap headers = RoaHeaders();
  headers.erase("date");
  headers["x-qrv-date"] = "2026-12-13T22:02:05Z";
  headers["x-qrv-content-sha256"] =
      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  sign::StringMap query = ListQuery();
  for (auto _ : state) {
    benchmark::DoNotOptimize(sign::GetAuthorization(
        {.Method = "GET", .Pathname = "/api/v1/jobs", .Headers = headers, .Query = query},
        algorithm, *headers["x-qrv-content-sha256"], "LTAI-test-key-id",
        "secret-of-the-key"));
  }
}
// The two V3 cases share the same setup and differ only in the algorithm name, so their difference
// isolates the hash function.
void BM_SignV3HmacSha256(benchmark::State& state) { SignV3(state, sign::kHmacSha256); }
void BM_SignV3HmacSm3(benchmark::State& state) { SignV3(state, sign::kHmacSm3); }
BENCHMARK(BM_SignV3HmacSha256);
BENCHMARK(BM_SignV3HmacSm3);

// Times only nonce generation, a per-request cost separate from signing.
void BM_Nonce(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(sign::GetNonce());
}
BENCHMARK(BM_Nonce);

// The body is parsed once outside the loop. Each iteration flattens its nested array and object
// into form fields with ToForm.
void BM_ToForm(benchmark::State& state) {
  auto body = oxt::apicore::json::Parse(
      R"({"DisplayName":"my job","JobType":"PyTorchJob",
          "JobSpecs":[{"Type":"Worker","PodCount":2,"Image":"registry/img:1",
                       "EcsSpec":"ecs.gn6v-c8g1.2xlarge"}],
          "UserCommand":"python train.py --epochs 10 && echo done",
          "Envs":{"A":"1","B":"two words"}})");
  for (auto _ : state) benchmark::DoNotOptimize(sign::ToForm(*body));
}
BENCHMARK(BM_ToForm);

}  // namespace

// Supplies main(), which runs every signing benchmark above.
BENCHMARK_MAIN();
