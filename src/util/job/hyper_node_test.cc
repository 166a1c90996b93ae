/*
 * Tests parsing of the hyper-node options, copying entries onto roles, and the warnings about
 * unknown roles. The parse cases each set both raw strings and expect either a whole map or an
 * exact error text. The attach tests show that options are parsed only once, even after a failure.
 * The warning tests capture console output in a string stream with color off and compare it whole.
 */
#include "util/job/hyper_node.h"

#include <gtest/gtest.h>

#include <sstream>

#include "util/console/console.h"

namespace oxt::util {
namespace {

using Configs = std::map<std::string, HyperNodeSchedulingConfig>;

// Builds a JobSpec with only Type set, the one field the lookup reads.
JobSpec Role(const std::string& type) {
  JobSpec role;
  role.Type = type;
  return role;
}

TEST(ParseHyperNodeTest, Cases) {
  struct Case {
    std::string min_available;
    std::string policy;
    Configs want;
    std::string error;
  };
  const std::string kMinFormat = ", expected format: RoleName=Value,RoleName2=Value2";
  // A case with a non-empty error expects a failure with that exact text; otherwise it expects the
  // map in want, compared exactly.
  const Case cases[] = {
      {"Worker=3, ,PS=2", "", {{"Worker", {3, ""}}, {"PS", {2, ""}}}, ""},
      {" Worker = 3 ,Worker=5", "", {{"Worker", {5, ""}}}, ""},
      // Zero alone stores nothing; with a policy the entry is kept.
      {"Worker=0", "", {}, ""},
      {"Worker=0", "Worker=AlwaysPrefer", {{"Worker", {0, "AlwaysPrefer"}}}, ""},
      {"", "PS=InitialRequireThenPrefer,Worker=AlwaysRequire",
       {{"PS", {0, "InitialRequireThenPrefer"}}, {"Worker", {0, "AlwaysRequire"}}},
       ""},
      {"Worker=3,PS", "", {},
       "invalid hyper_node_scheduling_min_available format: PS" + kMinFormat},
      {" =3", "", {},
       "invalid hyper_node_scheduling_min_available: role name cannot be empty in =3"},
      {"Worker=x", "", {},
       "invalid hyper_node_scheduling_min_available: value must be an integer in Worker=x"},
      {"Worker=3000000000", "", {},
       "invalid hyper_node_scheduling_min_available: value must be an integer in "
       "Worker=3000000000"},
      {"", "Worker", {},
       "invalid hyper_node_scheduling_quality_policy format: Worker" + kMinFormat},
      {"", "=AlwaysPrefer", {},
       "invalid hyper_node_scheduling_quality_policy: role name cannot be empty in "
       "=AlwaysPrefer"},
      {"", "Worker=alwaysprefer", {},
       "invalid hyper_node_scheduling_quality_policy: QualityPolicy must be one of "
       "AlwaysRequire, InitialRequireThenPrefer, AlwaysPrefer in Worker=alwaysprefer"},
      // The minimum string is parsed completely before the policy string.
      {"Worker=x", "PS", {},
       "invalid hyper_node_scheduling_min_available: value must be an integer in Worker=x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min_available + " | " + c.policy);
    SubmitConfiguration submit;
    submit.HyperNodeSchedulingMinAvailableRaw = c.min_available;
    submit.HyperNodeSchedulingQualityPolicyRaw = c.policy;
    auto r = parseHyperNodeSchedulingConfigs(submit);
    // Checked on error paths too, since the map is created before parsing starts.
    ASSERT_TRUE(submit.HyperNodeSchedulingConfigs.has_value());
    if (!c.error.empty()) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().text, c.error);
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(*submit.HyperNodeSchedulingConfigs, c.want);
  }
}

// "worker=4" is stored under its own key, so the Worker role receives 3. PS has no entry and gets
// nothing attached.
TEST(SetHyperNodeTest, AttachesByCaseSensitiveTypeAndParsesOnce) {
  SubmitConfiguration submit;
  JobSpec worker = Role("Worker");
  // Nothing given: nothing parsed, nothing attached.
  ASSERT_TRUE(setHyperNodeSchedulingConfig(worker, submit).has_value());
  EXPECT_FALSE(submit.HyperNodeSchedulingConfigs.has_value());
  EXPECT_FALSE(worker.HyperNodeSchedulingConfig.has_value());

  submit.HyperNodeSchedulingMinAvailableRaw = "Worker=3,worker=4";
  ASSERT_TRUE(setHyperNodeSchedulingConfig(worker, submit).has_value());
  EXPECT_EQ(worker.HyperNodeSchedulingConfig,
            (HyperNodeSchedulingConfig{3, ""}));
  JobSpec ps = Role("PS");
  ASSERT_TRUE(setHyperNodeSchedulingConfig(ps, submit).has_value());
  EXPECT_FALSE(ps.HyperNodeSchedulingConfig.has_value());

  // The options are parsed on first use only.
  submit.HyperNodeSchedulingMinAvailableRaw = "PS=1";
  // The map already exists, so the new raw string is not parsed and PS still gets no entry.
  ASSERT_TRUE(setHyperNodeSchedulingConfig(ps, submit).has_value());
  EXPECT_FALSE(ps.HyperNodeSchedulingConfig.has_value());
}

// The first call fails to parse. The second succeeds without parsing because the empty map is now
// present, and nothing is attached.
TEST(SetHyperNodeTest, FailedParseIsNotRetried) {
  SubmitConfiguration submit;
  submit.HyperNodeSchedulingMinAvailableRaw = "Worker";
  JobSpec worker = Role("Worker");
  EXPECT_FALSE(setHyperNodeSchedulingConfig(worker, submit).has_value());
  EXPECT_TRUE(setHyperNodeSchedulingConfig(worker, submit).has_value());
  EXPECT_FALSE(worker.HyperNodeSchedulingConfig.has_value());
}

class ValidateHyperNodeTest : public ::testing::Test {
 protected:
  // Sends console output to out_ with color disabled so that the "[WARN] " text can be compared
  // exactly.
  void SetUp() override {
    SetOutput(&out_);
    SetColor(false);
  }
  // Restores the console output after each test.
  void TearDown() override { SetOutput(nullptr); }
  std::ostringstream out_;
};

TEST_F(ValidateHyperNodeTest, WarnsForRolesTheJobTypeLacks) {
  struct Case {
    std::string job_type;
    std::string roles;  // min available option
    std::string want;   // whole output
  };
  // Builds one expected warning line, including its trailing newline.
  auto warn = [](const std::string& role, const std::string& type,
                 const std::string& supported) {
    return "[WARN] Role '" + role + "' is not a valid role for job type '" +
           type + "'. Supported roles: " + supported +
           ". This configuration will be ignored.\n";
  };
  const std::string kTf = "Worker, PS, Master, Chief, Evaluator, GraphLearn";
  const Case cases[] = {
      {"TFJob", "worker=3", warn("worker", "TFJob", kTf)},
      {"TFJob", "Worker=1,PS=1,Master=1,Chief=1,Evaluator=1,GraphLearn=1", ""},
      {"PyTorchJob", "Worker=1,Master=1,PS=2",
       warn("PS", "PyTorchJob", "Worker, Master")},
      {"XGBoostJob", "Head=1", warn("Head", "XGBoostJob", "Worker, Master")},
      {"FlinkBatchJob", "Master=1", ""},
      {"MPIJob", "Master=1", warn("Master", "MPIJob", "Worker")},
      {"ElasticBatchJob", "Head=1", warn("Head", "ElasticBatchJob", "Worker")},
      {"RayTaskJob", "Head=1", warn("Head", "RayTaskJob", "Worker")},
      {"RayJob", "Head=1,Master=2", warn("Master", "RayJob", "Worker, Head")},
      {"DravixJob", "PS=1", warn("PS", "DravixJob", "Worker, Head")},
      {"UnknownJob", "PS=1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job_type + " " + c.roles);
    // Clears the captured output between cases.
    out_.str("");
    SubmitConfiguration submit;
    submit.HyperNodeSchedulingMinAvailableRaw = c.roles;
    ASSERT_TRUE(parseHyperNodeSchedulingConfigs(submit).has_value());
    validateHyperNodeRolesForJobType(submit, c.job_type);
    EXPECT_EQ(out_.str(), c.want);
  }
}

// The raw string is set but never parsed, so the map is absent and nothing is printed.
TEST_F(ValidateHyperNodeTest, SilentWhenNothingWasParsed) {
  SubmitConfiguration submit;
  submit.HyperNodeSchedulingMinAvailableRaw = "Bogus=1";  // never parsed
  validateHyperNodeRolesForJobType(submit, "TFJob");
  EXPECT_EQ(out_.str(), "");
}

}  // namespace
}  // namespace oxt::util
