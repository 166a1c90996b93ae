/*
 * Exercises PipelineStore against a fixed seed and decodes each successful answer with the
 * generated client models, so the body's field names and types are checked as a client reads them.
 * The fixture seeds two providers and three pipelines sharing version v1, and one identifier
 * contains another. That lets one seed cover exact, fuzzy, filtered and paged listing. The tests
 * cover run creation cases, listing, and how the provider and console domain fall back to
 * defaults.
 */
#include "pipeline_service.h"

#include <gtest/gtest.h>

#include <string>

#include "apicore/model/record.h"
#include "sdk/ryl-oxt-20201203/client/debugger_models.h"
#include "sdk/rylflow-20210202/client/models.h"

namespace oxt::emulator {
namespace {

// Dereferences the parse result directly, so every seed text in these tests must be valid JSON.
json::Value Seed(const std::string& text) { return *json::Parse(text); }

// The answer decoded as the client decodes the body.
template <class Body>
Body Decode(const PipelineAnswer& answer) {
  Body body;
  // A failed conversion is recorded as a test failure, but the partly filled body is still
  // returned.
  EXPECT_TRUE(apicore::model::Convert(json::Value(answer.body), body).has_value());
  return body;
}

class PipelineStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // p-1 and p-3 share the identifier "split" but differ in provider, while p-2's identifier only
    // contains "split".
    ASSERT_TRUE(store_
                    .LoadSeed(Seed(R"({"CallerProvider": "acme", "PrimaryDomain": "d.test",
                      "Pipelines": [
                        {"PipelineId": "p-1", "Identifier": "split", "Provider": "acme",
                         "Version": "v1"},
                        {"PipelineId": "p-2", "Identifier": "split-big", "Provider": "acme",
                         "Version": "v1"},
                        {"PipelineId": "p-3", "Identifier": "split", "Provider": "ryl",
                         "Version": "v1"}]})"))
                    .has_value());
  }
  PipelineStore store_;
};

TEST_F(PipelineStoreTest, CreatesRunsFromAManifestOrARegisteredPipeline) {
  struct Case {
    const char* name;
    std::string body;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"manifest", R"({"Name": "n", "PipelineManifest": "apiVersion: core/v1\n"})", 200, ""},
      {"registered pipeline", R"({"Name": "n", "PipelineId": "p-3"})", 200, ""},
      {"unknown pipeline", R"({"Name": "n", "PipelineId": "p-9"})", 404,
       "pipeline p-9 not found"},
      {"both", R"({"Name": "n", "PipelineId": "p-1", "PipelineManifest": "x"})", 400,
       "Give either PipelineManifest or PipelineId."},
      {"neither", R"({"Name": "n"})", 400, "Give either PipelineManifest or PipelineId."},
      {"no name", R"({"PipelineId": "p-1"})", 400, "Name is required."},
      {"not an object", "[]", 400, "The request body must be a JSON object."},
  };
  // Successful cases must also leave the exact request text retrievable under the returned RunId.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PipelineAnswer answer = store_.CreateRun(c.body);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.message, c.message);
    // Error answers have no body to decode, so only status and message are compared.
    if (c.status != 200) continue;
    const auto body = Decode<sdk::rylflow::CreateRunResponseBody>(answer);
    ASSERT_TRUE(body.RunId.has_value());
    ASSERT_NE(store_.RunRequest(*body.RunId), nullptr);
    EXPECT_EQ(*store_.RunRequest(*body.RunId), c.body);
  }
}

TEST_F(PipelineStoreTest, ListsPipelinesByIdentifierProviderAndVersion) {
  struct Case {
    std::map<std::string, std::string> query;
    std::vector<std::string> ids;
    int64_t total;
  };
  // Exact identifier, provider and version leave only p-1, and fuzzy matching adds p-2. Exact
  // "split" matches p-1 and p-3, so page 2 of size 1 is p-3 with a total of 2. No pipeline has
  // version v2.
  const Case cases[] = {
      {{{"PipelineIdentifier", "split"}, {"PipelineProvider", "acme"},
        {"PipelineVersion", "v1"}},
       {"p-1"}, 1},
      {{{"PipelineIdentifier", "split"}, {"FuzzyMatching", "true"}}, {"p-1", "p-2", "p-3"}, 3},
      {{{"PipelineIdentifier", "split"}, {"PageSize", "1"}, {"PageNumber", "2"}}, {"p-3"}, 2},
      {{{"PipelineVersion", "v2"}}, {}, 0},
  };
  for (const Case& c : cases) {
    using sdk::rylflow::ListPipelinesResponseBody;
    const auto body = Decode<ListPipelinesResponseBody>(store_.ListPipelines(c.query));
    std::vector<std::string> ids;
    // A missing Pipelines list is read as empty.
    for (const auto& p : body.Pipelines.value_or(decltype(body.Pipelines)::value_type{})) {
      ids.push_back(p.PipelineId.value_or(""));
    }
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(body.TotalCount, c.total);
  }
  // PageSize 0 is outside the accepted range and gives 400.
  EXPECT_EQ(store_.ListPipelines({{"PageSize", "0"}}).status, 400);
}

TEST_F(PipelineStoreTest, ProviderAndConsoleDomainFromTheSeedOrDefaults) {
  EXPECT_EQ(Decode<sdk::rylflow::GetCallerProviderResponseBody>(store_.GetCallerProvider())
                .Provider,
            "acme");
  EXPECT_EQ(Decode<sdk::GetConfigsResponseBody>(store_.GetConfigs()).Envs->PrimaryDomain,
            "d.test");

  // An empty seed leaves the defaults. The two rejected seeds then show that a record without a
  // PipelineId and a non-text CallerProvider are both refused.
  PipelineStore plain;
  ASSERT_TRUE(plain.LoadSeed(Seed("{}")).has_value());
  EXPECT_EQ(plain.GetCallerProvider().body.Find("Provider")->AsString(),
            kDefaultCallerProvider);
  EXPECT_FALSE(plain.LoadSeed(Seed(R"({"Pipelines": [{"Identifier": "x"}]})")).has_value());
  EXPECT_FALSE(plain.LoadSeed(Seed(R"({"CallerProvider": 3})")).has_value());
}

}  // namespace
}  // namespace oxt::emulator
