/*
 * Checks the two command-manager editions: which command and sub-command pairs the public edition
 * turns off while the all edition turns off none, and what each edition gives for per-call
 * headers, the printing and listing switches, and the runtime options. Each edition is initialised
 * with Init before it is asked.
 */
#include "manager/command_manager.h"

#include <gtest/gtest.h>

namespace oxt::manager {
namespace {

TEST(CommandManagerTest, PublicGatesExactlyItsTableAndAllGatesNothing) {
  CommandManagerPublic mgr;
  mgr.Init();
  CommandManagerAll all;
  all.Init();
  struct Case {
    const char* command;
    const char* sub;
    bool enabled;
  };
  // The public edition turns a pair off only when its sub-command text equals a table entry
  // exactly, case included. So "Quota" and "workspace" stay on while "quota" and "workspace
  // [workspace_id]" are off, and an unknown command is on.
  const Case cases[] = {
      {"create", "job", false},
      {"create", "pipeline-run", false},
      {"create", "code_source", true},
      {"create", "image-sync-job", true},
      {"delete", "jobs", false},
      {"delete", "code_source [ID]", true},
      {"get", "quota", false},
      {"get", "cluster-info", false},
      // Matching is on the whole use line: the bare name is not hidden.
      {"get", "workspace [workspace_id]", false},
      {"get", "workspace", true},
      {"get", "Quota", true},
      {"get", "job [JOB_ID]", true},
      {"stop", "debugger_stop", false},
      {"stop", "job", true},
      // Self-gated commands are asked with an empty sub-command.
      {"submit", "", true},
      {"open-terminal", "", true},
      {"sync-image", "", true},
      {"unknown", "anything", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mgr.IsCommandEnabled(c.command, c.sub), c.enabled)
        << c.command << " / " << c.sub;
    // The all edition answers true for every case, including those the public edition turns off.
    EXPECT_TRUE(all.IsCommandEnabled(c.command, c.sub)) << c.command << " / " << c.sub;
  }
}

TEST(CommandManagerPublicTest, NoHeadersAndDefaultSwitches) {
  CommandManagerPublic mgr;
  mgr.Init();
  EXPECT_FALSE(mgr.GenerateHttpHeader("id", "secret", "oxt").has_value());
  const InnerConfig cfg = mgr.GetConfig();
  EXPECT_FALSE(cfg.EnablePrintAuthorId);
  EXPECT_FALSE(cfg.EnablePrintJobUrl);
  EXPECT_FALSE(cfg.EnableListJobPodsSeparately);
  const apicore::RuntimeOptions opts = mgr.RuntimeOptions();
  EXPECT_FALSE(opts.Autoretry.has_value());
  EXPECT_FALSE(opts.MaxAttempts.has_value());
}

// Unlike the public edition, the all edition turns on every switch, yet it still adds no headers
// and no retry settings.
TEST(CommandManagerAllTest, EverySwitchOnAndNoHeaders) {
  CommandManagerAll mgr;
  mgr.Init();
  EXPECT_FALSE(mgr.GenerateHttpHeader("id", "secret", "oxt").has_value());
  const InnerConfig cfg = mgr.GetConfig();
  EXPECT_TRUE(cfg.EnablePrintAuthorId);
  EXPECT_TRUE(cfg.EnablePrintJobUrl);
  EXPECT_TRUE(cfg.EnableListJobPodsSeparately);
  const apicore::RuntimeOptions opts = mgr.RuntimeOptions();
  EXPECT_FALSE(opts.Autoretry.has_value());
  EXPECT_FALSE(opts.MaxAttempts.has_value());
}

}  // namespace
}  // namespace oxt::manager
