#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "util/job/job_model.h"
#include "util/job/submit_configuration.h"

// The job kinds besides TF. Each has its options record (the role flags),
// a builder of its roles from those flags, a job-file reader and a
// generator that picks one of the two. The kinds are rows of the role
// tables of role_flags.h and job_file_roles.h; Ray and Dravix add rules of
// their own about the Head role.
namespace oxt::util {

class FlagSet;

// Role flags of `submit pytorchjob`.
struct SubmitPytorchJobConfiguration {
  int64_t WorkerCount = 0;
  std::string WorkerImage, WorkerSpec, WorkerCpu, WorkerGpu, WorkerGpuType,
      WorkerMemory, WorkerSharedMemory;
  int64_t MasterCount = 0;
  std::string MasterImage, MasterSpec, MasterCpu, MasterGpu, MasterGpuType,
      MasterMemory, MasterSharedMemory;

  void AddFlags(FlagSet& flags);
};

// Role flags of `submit xgboostjob`.
struct SubmitXGBoostJobConfiguration {
  int64_t WorkerCount = 0;
  std::string WorkerImage, WorkerSpec, WorkerCpu, WorkerGpu, WorkerGpuType,
      WorkerMemory, WorkerSharedMemory;
  int64_t MasterCount = 0;
  std::string MasterImage, MasterSpec, MasterCpu, MasterGpu, MasterGpuType,
      MasterMemory, MasterSharedMemory;

  void AddFlags(FlagSet& flags);
};

// Role flags of `submit flinkbatchjob`.
struct SubmitFlinkBatchJobConfiguration {
  int64_t WorkerCount = 0;
  std::string WorkerImage, WorkerSpec, WorkerCpu, WorkerGpu, WorkerGpuType,
      WorkerMemory, WorkerSharedMemory;
  int64_t MasterCount = 0;
  std::string MasterImage, MasterSpec, MasterCpu, MasterGpu, MasterGpuType,
      MasterMemory, MasterSharedMemory;

  void AddFlags(FlagSet& flags);
};

// Role flags of `submit elasticbatchjob`.
struct SubmitElasticBatchJobConfiguration {
  int64_t WorkerCount = 0;
  std::string WorkerImage, WorkerSpec, WorkerCpu, WorkerGpu, WorkerGpuType,
      WorkerMemory, WorkerSharedMemory;

  void AddFlags(FlagSet& flags);
};

// Role flags of `submit mpijob`.
struct SubmitMPIJobConfiguration {
  int64_t WorkerCount = 0;
  std::string WorkerImage, WorkerSpec, WorkerCpu, WorkerGpu, WorkerGpuType,
      WorkerMemory, WorkerSharedMemory;

  void AddFlags(FlagSet& flags);
};

// Role flags of `submit rayjob`: one Head (exactly one pod) and Workers.
struct SubmitRayJobConfiguration {
  int64_t HeadCount = 1;
  std::string HeadImage, HeadSpec, HeadCpu, HeadGpu, HeadGpuType, HeadMemory,
      HeadSharedMemory;
  int64_t WorkerCount = 0;
  std::string WorkerImage, WorkerSpec, WorkerCpu, WorkerGpu, WorkerGpuType,
      WorkerMemory, WorkerSharedMemory;

  void AddFlags(FlagSet& flags);
};

// Role flags of `submit raytaskjob`: Workers with explicit resources only.
struct SubmitRayTaskJobConfiguration {
  int64_t WorkerCount = 0;
  std::string WorkerImage, WorkerCpu, WorkerGpu, WorkerGpuType, WorkerMemory,
      WorkerSharedMemory;

  void AddFlags(FlagSet& flags);
};

// Role flags of `submit dravixjob`: the execution mode ("standalone", the
// default, or "distributed") decides whether a Head is allowed or needed;
// the command type is "shell" or "config".
struct SubmitDravixJobConfiguration {
  std::string ExecutionMode;
  std::string CommandType;
  int64_t HeadCount = 0;
  std::string HeadImage, HeadSpec, HeadCpu, HeadGpu, HeadGpuType, HeadMemory,
      HeadSharedMemory;
  int64_t WorkerCount = 0;
  std::string WorkerImage, WorkerSpec, WorkerCpu, WorkerGpu, WorkerGpuType,
      WorkerMemory, WorkerSharedMemory;

  void AddFlags(FlagSet& flags);
};

// Roles from flags. Dravix also sets the configuration's DravixConfig.
Result<std::vector<JobSpec>> GetPytorchJobSpecFromFlags(
    SubmitConfiguration& submit, const SubmitPytorchJobConfiguration& opts);
Result<std::vector<JobSpec>> GetXGBoostJobSpecFromFlags(
    SubmitConfiguration& submit, const SubmitXGBoostJobConfiguration& opts);
Result<std::vector<JobSpec>> GetFlinkBatchJobSpecFromFlags(
    SubmitConfiguration& submit, const SubmitFlinkBatchJobConfiguration& opts);
Result<std::vector<JobSpec>> GetElasticBatchJobSpecFromFlags(
    SubmitConfiguration& submit, const SubmitElasticBatchJobConfiguration& opts);
Result<std::vector<JobSpec>> GetMPIJobSpecFromFlags(
    SubmitConfiguration& submit, const SubmitMPIJobConfiguration& opts);
Result<std::vector<JobSpec>> GetRayJobSpecFromFlags(
    SubmitConfiguration& submit, const SubmitRayJobConfiguration& opts);
Result<std::vector<JobSpec>> GetRayTaskJobSpecFromFlags(
    SubmitConfiguration& submit, const SubmitRayTaskJobConfiguration& opts);
Result<std::vector<JobSpec>> GetDravixJobSpecFromFlags(
    SubmitConfiguration& submit, const SubmitDravixJobConfiguration& opts,
    CreateJobConfiguration& config);

// Job-file readers (the XGBoost kind reads its file with the PyTorch one).
Result<void> ReadPytorchJobFile(const std::string& path,
                                CreateJobConfiguration& config);
Result<void> ReadFlinkBatchJobFile(const std::string& path,
                                   CreateJobConfiguration& config);
Result<void> ReadElasticBatchJobFile(const std::string& path,
                                     CreateJobConfiguration& config);
Result<void> ReadMPIJobFile(const std::string& path,
                            CreateJobConfiguration& config);
Result<void> ReadRayJobFile(const std::string& path,
                            CreateJobConfiguration& config);
Result<void> ReadRayTaskJobFile(const std::string& path,
                                CreateJobConfiguration& config);
Result<void> ReadDravixJobFile(const std::string& path,
                               CreateJobConfiguration& config);

// The whole job of each kind, from its flags or from its job file.
Result<CreateJobConfiguration> GeneratePytorchJobConfig(
    SubmitConfiguration& submit, const SubmitPytorchJobConfiguration& opts,
    const SentrelConfiguration& sentrel);
Result<CreateJobConfiguration> GenerateXGBoostJobConfig(
    SubmitConfiguration& submit, const SubmitXGBoostJobConfiguration& opts);
Result<CreateJobConfiguration> GenerateFlinkBatchJobConfig(
    SubmitConfiguration& submit, const SubmitFlinkBatchJobConfiguration& opts);
Result<CreateJobConfiguration> GenerateElasticBatchJobConfig(
    SubmitConfiguration& submit, const SubmitElasticBatchJobConfiguration& opts,
    const SentrelConfiguration& sentrel);
Result<CreateJobConfiguration> GenerateMPIJobConfig(
    SubmitConfiguration& submit, const SubmitMPIJobConfiguration& opts,
    const SentrelConfiguration& sentrel);
Result<CreateJobConfiguration> GenerateRayJobConfig(
    SubmitConfiguration& submit, const SubmitRayJobConfiguration& opts);
Result<CreateJobConfiguration> GenerateRayTaskJobConfig(
    SubmitConfiguration& submit, const SubmitRayTaskJobConfiguration& opts);
Result<CreateJobConfiguration> GenerateDravixJobConfig(
    SubmitConfiguration& submit, const SubmitDravixJobConfiguration& opts);

}  // namespace oxt::util
