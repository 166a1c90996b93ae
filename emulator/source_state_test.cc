/*
 * Tests the emulator's SourceState store of code sources, data sources and tensorboards by calling
 * its handler methods directly and checking the status, error code and body of each SourceAnswer.
 * The fixture wires a FakeClock into StoreSettings with a 1000 ms step. Tensorboard status
 * therefore moves only when a test advances the clock, or, in the on-poll fixture, with each
 * query. Decoded converts an answer body with the same record conversion the client uses, so a
 * check fails both on a non-200 status and on a body the client could not read.
 */
#include "source_state.h"

#include <gtest/gtest.h>

#include <string>

#include "apicore/model/record.h"
#include "sdk/ryl-oxt-20201203/client/source_models.h"

namespace oxt::emulator {
namespace {

using std::chrono::milliseconds;

class SourceStateTest : public ::testing::Test {
 protected:
  // The settings are built by a lambda inside the initializer so that state_ gets the address of
  // clock_, and advance_on_poll picks between clock-driven and query-driven status moves.
  explicit SourceStateTest(bool advance_on_poll = false)
      : state_([&] {
          StoreSettings s;
          s.step = milliseconds(1000);
          s.advance_on_poll = advance_on_poll;
          s.clock = &clock_;
          return s;
        }()) {}

  // Calls any SourceState handler through a member pointer, so each test names the operation and
  // gives only the path, query or body it needs. Every call carries caller_, which is why a
  // created code source reports UserId AK1.
  SourceAnswer Do(SourceAnswer (SourceState::*op)(const SourceCall&),
                  std::map<std::string, std::string> path = {},
                  std::map<std::string, std::string> query = {}, std::string body = "") {
    return (state_.*op)(SourceCall{path, query, body, caller_});
  }
  // Reads a tensorboard's status through GetTensorboard. In the on-poll fixture the read itself
  // moves the tensorboard one step, so a bare call changes state.
  std::string Status(const std::string& id) {
    const SourceAnswer a = Do(&SourceState::GetTensorboard, {{"TensorboardId", id}});
    return MemberText(a.body, "Status");
  }
  // The answer decoded as the client decodes it.
  template <class R>
  R Decoded(const SourceAnswer& a) {
    EXPECT_EQ(a.status, 200) << a.message;
    R out;
    auto st = apicore::model::Convert(a.body, out);
    EXPECT_TRUE(st.has_value()) << st.error().text;
    return out;
  }

  base::FakeClock clock_;
  std::string caller_ = "AK1";
  // Must stay declared after clock_, because members are built in declaration order and its
  // settings hold clock_'s address.
  SourceState state_;
};

class SourceStateOnPollTest : public SourceStateTest {
 protected:
  SourceStateOnPollTest() : SourceStateTest(true) {}
};

TEST_F(SourceStateTest, AnswersDecodeIntoTheServiceRecords) {
  auto cs = Decoded<sdk::CreateCodeSourceResponseBody>(Do(
      &SourceState::CreateCodeSource, {}, {},
      R"({"DisplayName":"a","CodeRepo":"r","CodeRepoAccessToken":"t","CodeBranch":""})"));
  EXPECT_EQ(cs.CodeSourceId, "cs-0001");
  auto got = Decoded<sdk::GetCodeSourceResponseBody>(
      Do(&SourceState::GetCodeSource, {{"CodeSourceId", "cs-0001"}}));
  EXPECT_EQ(got.CodeRepoAccessToken, "t");
  EXPECT_EQ(got.CodeBranch, "");
  EXPECT_EQ(got.UserId, "AK1");
  EXPECT_FALSE(got.CodeCommit.has_value());

  Decoded<sdk::CreateDataSourceResponseBody>(Do(&SourceState::CreateDataSource, {}, {},
                                                R"({"DisplayName":"d","DataSourceType":"nas"})"));
  Decoded<sdk::CreateDataSourceResponseBody>(Do(&SourceState::CreateDataSource, {}, {},
                                                R"({"DisplayName":"o","DataSourceType":"obx"})"));
  auto ds = Decoded<sdk::ListDataSourcesResponseBody>(
      Do(&SourceState::ListDataSources, {}, {{"DataSourceType", "NAS"}, {"PageSize", "5"}}));
  EXPECT_EQ(ds.TotalCount, 1);
  ASSERT_EQ(ds.DataSources->size(), 1u);
  EXPECT_EQ((*ds.DataSources)[0].DisplayName, "d");

  auto tb = Decoded<sdk::CreateTensorboardResponseBody>(Do(
      &SourceState::CreateTensorboard, {}, {}, R"({"DataSourceId":"ds-1","DisplayName":"t"})"));
  auto list = Decoded<sdk::ListTensorboardsResponseBody>(
      Do(&SourceState::ListTensorboards, {}, {{"JobId", ""}, {"Verbose", "false"}}));
  EXPECT_EQ(list.TotalCount, 1);
  EXPECT_EQ((*list.Tensorboards)[0].TensorboardId, tb.TensorboardId);
  // The clock was never advanced, so the new tensorboard is still in its first status.
  EXPECT_EQ((*list.Tensorboards)[0].Status, "Creating");
  Decoded<sdk::StartTensorboardResponseBody>(
      Do(&SourceState::StartTensorboard, {{"TensorboardId", *tb.TensorboardId}}));
  Decoded<sdk::DeleteTensorboardResponseBody>(
      Do(&SourceState::DeleteTensorboard, {{"TensorboardId", *tb.TensorboardId}}));
}

TEST_F(SourceStateTest, BadInputAndMissingObjects) {
  struct Case {
    SourceAnswer answer;
    int status;
    std::string code;
  };
  // Every answer is computed while the array is built, all against an empty store, so the
  // not-found ids name nothing. The bad inputs are a missing repo field, a non-object body, a
  // numeric id and an unknown Order value.
  const Case cases[] = {
      {Do(&SourceState::CreateCodeSource, {}, {}, R"({"DisplayName":"a"})"), 400,
       "InvalidParameter"},
      {Do(&SourceState::CreateDataSource, {}, {}, "[]"), 400, "InvalidParameter"},
      {Do(&SourceState::CreateTensorboard, {}, {}, R"({"DisplayName":"t","DataSourceId":1})"),
       400, "InvalidParameter"},
      {Do(&SourceState::ListCodeSources, {}, {{"Order", "up"}}), 400, "InvalidParameter"},
      {Do(&SourceState::GetCodeSource, {{"CodeSourceId", "cs-9"}}), 404, "CodeSourceNotFound"},
      {Do(&SourceState::DeleteDataSource, {{"DataSourceId", "ds-9"}}), 404,
       "DataSourceNotFound"},
      {Do(&SourceState::StopTensorboard, {{"TensorboardId", "tb-9"}}), 404,
       "TensorboardNotFound"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.answer.status, c.status) << c.answer.message;
    EXPECT_EQ(c.answer.code, c.code) << c.answer.message;
  }
}

TEST_F(SourceStateTest, TensorboardsMoveOnTheClock) {
  // With a 1000 ms step, creation leaves Creating after one step. A start passes Pending and
  // Starting, one step each, before Running.
  Do(&SourceState::CreateTensorboard, {}, {}, R"({"DataSourceId":"d","DisplayName":"t"})");
  EXPECT_EQ(Status("tb-0001"), "Creating");
  clock_.Advance(milliseconds(1000));
  EXPECT_EQ(Status("tb-0001"), "Running");

  Do(&SourceState::StopTensorboard, {{"TensorboardId", "tb-0001"}});
  EXPECT_EQ(Status("tb-0001"), "Stopping");
  clock_.Advance(milliseconds(5000));
  EXPECT_EQ(Status("tb-0001"), "Stopped");

  Do(&SourceState::StartTensorboard, {{"TensorboardId", "tb-0001"}});
  EXPECT_EQ(Status("tb-0001"), "Pending");
  clock_.Advance(milliseconds(1000));
  EXPECT_EQ(Status("tb-0001"), "Starting");
  clock_.Advance(milliseconds(1000));
  EXPECT_EQ(Status("tb-0001"), "Running");
}

// Each Status call answers the current status and then moves one step. The fourth read still shows
// Running because Running has no further move.
TEST_F(SourceStateOnPollTest, EachQueryAnswersThenMovesAndAnEndStatusCanBeSet) {
  Do(&SourceState::CreateTensorboard, {}, {}, R"({"DataSourceId":"d","DisplayName":"t"})");
  Do(&SourceState::StartTensorboard, {{"TensorboardId", "tb-0001"}});
  EXPECT_EQ(Status("tb-0001"), "Pending");
  EXPECT_EQ(Status("tb-0001"), "Starting");
  EXPECT_EQ(Status("tb-0001"), "Running");
  EXPECT_EQ(Status("tb-0001"), "Running");

  // Set before the move: the next stop ends in it.
  EXPECT_EQ(Do(&SourceState::SetTensorboardEndStatus, {{"TensorboardId", "tb-0001"}}, {},
               R"({"Status":"Failed"})")
                .status,
            200);
  Do(&SourceState::StopTensorboard, {{"TensorboardId", "tb-0001"}});
  EXPECT_EQ(Status("tb-0001"), "Stopping");
  EXPECT_EQ(Status("tb-0001"), "Failed");
  // Only that move: the next start reaches Running again.
  Do(&SourceState::StartTensorboard, {{"TensorboardId", "tb-0001"}});
  // These two reads move Pending to Starting and Starting to Running.
  Status("tb-0001");
  Status("tb-0001");
  EXPECT_EQ(Status("tb-0001"), "Running");

  // An empty end status is refused with 400.
  EXPECT_EQ(Do(&SourceState::SetTensorboardEndStatus, {{"TensorboardId", "tb-0001"}}, {},
               R"({"Status":""})")
                .status,
            400);
}

TEST_F(SourceStateTest, ResetLoadsTheSeedFamilies) {
  auto seed = json::Parse(R"({"CodeSources": [{"CodeSourceId": "cs-a", "DisplayName": "x"}],
                              "Tensorboards": [{"TensorboardId": "tb-a", "Status": "Stopped"}]})");
  // Reset replaces the store from a seed keyed by family, and a family absent from the seed ends
  // up empty.
  ASSERT_TRUE(state_.Reset(*seed));
  EXPECT_EQ(state_.code_sources.size(), 1u);
  EXPECT_EQ(state_.data_sources.size(), 0u);
  EXPECT_EQ(Status("tb-a"), "Stopped");
  // A family given as an object instead of an array makes Reset return false.
  EXPECT_FALSE(state_.Reset(json::Parse(R"({"DataSources": {}})").value()));
}

}  // namespace
}  // namespace oxt::emulator
