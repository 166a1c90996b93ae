#pragma once

// Control operations for following pod logs in tests (see README.md):
// `POST /_emulator/jobs/{JobId}/pods/{PodId}/logs` with {"Lines": [...]}
// appends lines to the pod's log as if the pod printed them, and
// `POST /_emulator/jobs/{JobId}/pods/{PodId}/status` with {"Status": S}
// ends the pod in the final status S.

#include <string>

#include "job_store.h"
#include "request.h"

namespace oxt::emulator {

// What the two operations read from a control call.
struct PodControlCall {
  std::string job_id;
  std::string pod_id;
  std::string body;
  std::string request_id;
};

Reply AppendPodLogLines(JobStore& store, const PodControlCall& call);
Reply EndPod(JobStore& store, const PodControlCall& call);

}  // namespace oxt::emulator
