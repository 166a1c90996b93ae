/*
 * Fetches one job and prints its record, either through the generic data printer or, in table
 * form, as the body's text form. When the edition's config enables listing pods separately, the
 * job is fetched without detail while a parallel task lists the job's pods page by page with its
 * own client. The collected pods then replace the record's pods. The task reads the caller's
 * manager, factory, root configuration and job ID by reference, so GetJob waits for it before
 * returning.
 */
#include "openapi_wrapper/job_get.h"

#include <future>
#include <utility>
#include <vector>

#include "openapi_wrapper/required_id.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"
#include "util/console/console.h"
#include "util/console/data_output.h"

namespace oxt::wrapper {
namespace {

// Every pod of the job, page by page. A failed first page (or client) gives
// an empty list, its error printed on a line of its own; a failed later page
// is skipped.
std::vector<sdk::PodItem> CollectPods(const manager::CommandManager& mgr,
                                      const ClientFactory& factory,
                                      const util::RootConfiguration& root,
                                      const std::string& job_id) {
  std::vector<sdk::PodItem> pods;
  auto client = factory();
  // A failed client yields an empty list without any message.
  if (!client) return pods;

  auto page = [&](int32_t number) {
    return (*client)->ListJobPodsWithOptions(
        job_id, sdk::ListJobPodsRequest().SetPageSize(kJobPodsPageSize).SetPageNumber(number),
        CallHeaders(mgr, root), CallRuntime(mgr));
  };
  auto first = page(1);
  if (!first) {
    // A failed first page prints its error on the messages stream and stops, so the record then
    // shows no pods.
    util::Messages() << util::SDKErrorMsg(first.error()) << "\n";
    return pods;
  }
  auto append = [&pods](const sdk::ListJobPodsResponse& resp) {
    if (resp.Body && resp.Body->Pods) {
      pods.insert(pods.end(), resp.Body->Pods->begin(), resp.Body->Pods->end());
    }
  };
  append(*first);
  // An absent total count counts as 0, so only the first page is used.
  const int64_t total =
      first->Body && first->Body->TotalCount ? *first->Body->TotalCount : 0;
  // Pages continue while the pages fetched so far cover fewer pods than the total. With page size
  // 20 and a total of 45, pages 2 and 3 are fetched, and the loop stops at 60. The product is
  // computed in 64 bits.
  for (int32_t number = 1; int64_t{kJobPodsPageSize} * number < total;) {
    ++number;
    // A failed later page is skipped and leaves a gap in the list.
    if (auto next = page(number)) append(*next);
  }
  return pods;
}

}  // namespace

Result<void> GetJob(const manager::CommandManager& mgr,
                    const util::RootConfiguration& root, const std::string& job_id) {
  return GetJob(mgr, [&root] { return NewClient(root); }, root, job_id);
}

Result<void> GetJob(const manager::CommandManager& mgr, const ClientFactory& factory,
                    const util::RootConfiguration& root, const std::string& job_id) {
  if (auto r = RequireId("job id", job_id); !r) return r;
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));

  sdk::GetJobRequest req;
  const bool separate_pods = mgr.GetConfig().EnableListJobPodsSeparately;
  std::future<std::vector<sdk::PodItem>> pods;
  if (separate_pods) {
    // The record is requested without detail because its pods come from the separate listing.
    req.SetNeedDetail(false);
    pods = std::async(std::launch::async, CollectPods, std::cref(mgr), std::cref(factory),
                      std::cref(root), std::cref(job_id));
  }

  auto resp =
      (*client)->GetJobWithOptions(job_id, req, CallHeaders(mgr, root), CallRuntime(mgr));
  // The pod task is joined before anything returns: it uses this frame's data.
  std::vector<sdk::PodItem> collected;
  // The future is valid only when the task was started; the job's own failure is checked only
  // after this join.
  if (pods.valid()) collected = pods.get();
  if (!resp) return Fail(std::move(resp.error()));

  sdk::GetJobResponseBody body = std::move(resp->Body).value_or(sdk::GetJobResponseBody{});
  // The collected pods replace whatever the record held, even when the separate listing came back
  // empty.
  if (separate_pods) body.Pods = std::move(collected);
  if (root.Output != util::OutputForm::kTable) {
    util::PrintData(body, root.Output);
    return {};
  }
  util::Out() << body.String() << "\n";
  util::Out().flush();
  return {};
}

}  // namespace oxt::wrapper
