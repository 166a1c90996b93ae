/*
 * Builds one role's JobSpec from flag values and produces the help texts for the five resource
 * flags. The role carries registry credentials from the shared submit configuration only when both
 * are non-blank after trimming. It then gets either the machine spec or explicit resources, never
 * both, and optionally a hyper-node entry.
 */
#include "util/job/role_flags.h"

#include "util/job/hyper_node.h"
#include "util/job/text.h"

namespace oxt::util {

Result<JobSpec> BuildRoleFromFlags(const RoleFlagValues& v,
                                   SubmitConfiguration& submit,
                                   bool attach_hyper_node) {
  const std::string_view image = detail::TrimSpace(v.image);
  if (image.empty()) {
    // The message comes from the row, so each kind words its own blank-image error.
    return Fail(std::string(v.empty_image_message), ErrorKind::kValidation);
  }
  JobSpec role;
  role.Type = std::string(v.type);
  role.Image = std::string(image);
  role.PodCount = v.pod_count;
  const std::string_view user = detail::TrimSpace(submit.ImageRepoUserName);
  const std::string_view password = detail::TrimSpace(submit.ImageRepoPassword);
  if (!user.empty() && !password.empty()) {
    role.ImageRepoUserName = std::string(user);
    role.ImageRepoPassword = std::string(password);
  }
  // A missing spec (nullopt) and a blank spec both take the resource path. For example, a spec of
  // "  " trims to empty, so ResourceConfig is filled from the five strings exactly as given,
  // untrimmed.
  const std::string_view spec =
      v.spec ? detail::TrimSpace(*v.spec) : std::string_view();
  if (!spec.empty()) {
    role.KavoSpec = std::string(spec);
  } else {
    role.ResourceConfig = ResourceConfig{v.cpu, v.gpu, v.gpu_type, v.memory,
                                         v.shared_memory};
  }
  if (attach_hyper_node) {
    // This step runs last, on the finished role, and any error from it is passed on unchanged.
    if (auto r = setHyperNodeSchedulingConfig(role, submit); !r) {
      return Fail(r.error());
    }
  }
  return role;
}

ResourceFlagHelp MakeResourceFlagHelp(std::string_view subject) {
  const std::string s(subject);
  return {
      "The cpu resource to use " + s + ", like 1 which means 1 core",
      "The gpu resource to use " + s + ", like 1 which means 1 card",
      "The gpu type to use " + s + ", like A100",
      "The memory resource to use " + s + ", like 500Mi, 1Gi, 16Gi",
      "The shared memory resource to use " + s + ", like 500Mi, 1Gi, 16Gi",
  };
}

}  // namespace oxt::util
