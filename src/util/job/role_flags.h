#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "util/config/flags.h"
#include "util/job/job_model.h"
#include "util/job/submit_configuration.h"

// Roles built from command-line flags. Each kind describes its roles as
// rows of a table bound to the fields of its options record; one generic
// routine registers the flags and builds the roles.
namespace oxt::util {

// The flag values of one role, read out of a kind's options record.
struct RoleFlagValues {
  std::string_view type;  // role name sent to the service
  int64_t pod_count = 0;
  std::string image;
  std::optional<std::string> spec;  // nullopt: the kind has no spec flag
  std::string cpu, gpu, gpu_type, memory, shared_memory;
  std::string_view empty_image_message;
};

// Builds one role: the image must not be blank; registry credentials when
// both are given; the machine specification, or else explicit resources
// from the five resource flags; then, when `attach_hyper_node`, the role's
// hyper-node entry.
Result<JobSpec> BuildRoleFromFlags(const RoleFlagValues& values,
                                   SubmitConfiguration& submit,
                                   bool attach_hyper_node);

// Help texts of the resource flags: "The cpu resource to use <subject>, ...".
struct ResourceFlagHelp {
  std::string cpu, gpu, gpu_type, memory, shared_memory;
};
ResourceFlagHelp MakeResourceFlagHelp(std::string_view subject);

// One role of a kind, bound to the fields of the kind's options record.
template <class Opts>
struct RoleFlagsRow {
  std::string_view type;        // "Worker"
  std::string_view prefix;      // flag prefix: "worker" -> worker_image, ...
  std::string_view count_flag;  // "workers", or the switch "chief"
  int64_t Opts::*count = nullptr;  // set for counted roles
  int64_t count_default = 0;
  bool Opts::*enabled = nullptr;   // set for switch roles (one pod when on)
  std::string Opts::*image = nullptr;
  std::string Opts::*spec = nullptr;  // null: the kind has no spec flag
  std::string Opts::*cpu = nullptr;
  std::string Opts::*gpu = nullptr;
  std::string Opts::*gpu_type = nullptr;
  std::string Opts::*memory = nullptr;
  std::string Opts::*shared_memory = nullptr;
  std::string_view empty_image_message;
  std::string_view count_help, image_help, spec_help;
  std::string_view resource_subject;   // "for each worker"
  std::string_view memory_help = {};   // replaces the generated memory help

  bool Wanted(const Opts& o) const {
    return count != nullptr ? o.*count > 0 : (enabled != nullptr && o.*enabled);
  }

  RoleFlagValues Values(const Opts& o) const {
    RoleFlagValues v;
    v.type = type;
    v.pod_count = count != nullptr ? o.*count : 1;
    v.image = o.*image;
    if (spec != nullptr) v.spec = o.*spec;
    v.cpu = o.*cpu;
    v.gpu = o.*gpu;
    v.gpu_type = o.*gpu_type;
    v.memory = o.*memory;
    v.shared_memory = o.*shared_memory;
    v.empty_image_message = empty_image_message;
    return v;
  }

  void AddFlags(FlagSet& flags, Opts& o) const {
    const std::string p(prefix);
    const std::string cf(count_flag);
    if (count != nullptr) {
      flags.Int64(&(o.*count), cf, "", count_default, std::string(count_help));
    } else {
      flags.Bool(&(o.*enabled), cf, "", false, std::string(count_help));
    }
    flags.String(&(o.*image), p + "_image", "", "", std::string(image_help));
    if (spec != nullptr) {
      flags.String(&(o.*spec), p + "_spec", "", "", std::string(spec_help));
    }
    const ResourceFlagHelp help = MakeResourceFlagHelp(resource_subject);
    flags.String(&(o.*cpu), p + "_cpu", "", "", help.cpu);
    flags.String(&(o.*gpu), p + "_gpu", "", "", help.gpu);
    flags.String(&(o.*gpu_type), p + "_gpu_type", "", "", help.gpu_type);
    flags.String(&(o.*memory), p + "_memory", "", "",
                 memory_help.empty() ? help.memory : std::string(memory_help));
    flags.String(&(o.*shared_memory), p + "_shared_memory", "", "",
                 help.shared_memory);
  }
};

// The roles of one kind in flags mode.
template <class Opts>
struct KindRoleFlags {
  std::span<const RoleFlagsRow<Opts>> roles;  // in request order
  std::span<const size_t> flag_order;  // registration order, rows by index
  std::string_view no_role_message;
  bool attach_hyper_node = true;
};

template <class Opts>
void AddRoleFlags(const KindRoleFlags<Opts>& kind, FlagSet& flags, Opts& o) {
  for (size_t i : kind.flag_order) kind.roles[i].AddFlags(flags, o);
}

// Builds the wanted roles in table order; the first failure ends the build,
// and no role at all is the kind's no-role error.
template <class Opts>
Result<std::vector<JobSpec>> GetJobSpecsFromFlags(
    const KindRoleFlags<Opts>& kind, SubmitConfiguration& submit,
    const Opts& o) {
  std::vector<JobSpec> specs;
  for (const auto& row : kind.roles) {
    if (!row.Wanted(o)) continue;
    auto role = BuildRoleFromFlags(row.Values(o), submit, kind.attach_hyper_node);
    if (!role) return Fail(role.error());
    specs.push_back(std::move(*role));
  }
  if (specs.empty()) {
    return Fail(std::string(kind.no_role_message), ErrorKind::kValidation);
  }
  return specs;
}

}  // namespace oxt::util
