#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "util/job/job_model.h"
#include "util/job/submit_configuration.h"

namespace oxt::util {

class FlagSet;

// Role flags of `submit tfjob`.
struct SubmitTfJobConfiguration {
  int64_t WorkerCount = 0;
  std::string WorkerImage, WorkerSpec, WorkerCpu, WorkerGpu, WorkerGpuType,
      WorkerMemory, WorkerSharedMemory;
  int64_t PsCount = 0;
  std::string PsImage, PsSpec, PsCpu, PsGpu, PsGpuType, PsMemory,
      PsSharedMemory;
  bool Chief = false;
  std::string ChiefImage, ChiefSpec, ChiefCpu, ChiefGpu, ChiefGpuType,
      ChiefMemory, ChiefSharedMemory;
  int64_t MasterCount = 0;
  std::string MasterImage, MasterSpec, MasterCpu, MasterGpu, MasterGpuType,
      MasterMemory, MasterSharedMemory;
  int64_t EvaluatorCount = 0;
  std::string EvaluatorImage, EvaluatorSpec, EvaluatorCpu, EvaluatorGpu,
      EvaluatorGpuType, EvaluatorMemory, EvaluatorSharedMemory;
  int64_t GraphlearnCount = 0;
  std::string GraphlearnImage, GraphlearnSpec, GraphLearnCpu, GraphLearnGpu,
      GraphLearnGpuType, GraphLearnMemory, GraphLearnSharedMemory;

  // Registers the TF role flags (the common flags and sentrel_args are
  // registered by their own records, before and after these).
  void AddFlags(FlagSet& flags);
};

// The TF roles from flags, in the order Worker, Master, PS, Evaluator,
// Chief, GraphLearn.
Result<std::vector<JobSpec>> GetTfJobSpecFromFlags(
    SubmitConfiguration& submit, const SubmitTfJobConfiguration& tf);

// The whole TF job, from the flags or from the job file.
Result<CreateJobConfiguration> GenerateTfJobConfig(
    SubmitConfiguration& submit, const SubmitTfJobConfiguration& tf,
    const SentrelConfiguration& sentrel);

// Fills `config` from a TF job file.
Result<void> ReadTfJobFile(const std::string& path,
                           CreateJobConfiguration& config);

}  // namespace oxt::util
