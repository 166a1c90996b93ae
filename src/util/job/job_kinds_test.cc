/*
 * Tests the job kinds other than TF through their public entry points: flag registration (names,
 * order, defaults, help), the generators that build a job from flags, and the job-file readers.
 * Small helpers turn a FlagSet into its names and build the expected per-role name lists. Outcome
 * renders each result as one comparable string, either roles with pod counts or "!" and the error
 * text. Kind and Ray adapt every generator to one callable that fills fresh options per call. The
 * fixtures capture console output so warnings can be checked, and KindFilesTest writes temporary
 * job files that TearDown deletes.
 */
#include "util/job/job_kinds.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "base/clock.h"
#include "util/config/flags.h"
#include "util/console/console.h"
#include "util/job/job_file_source.h"

namespace oxt::util {
namespace {

namespace fs = std::filesystem;

// Keeps registration order, so comparing these vectors checks the order of the flags as well as
// which flags exist.
std::vector<std::string> Names(const FlagSet& flags) {
  std::vector<std::string> names;
  for (const Flag& f : flags.flags()) names.push_back(f.name);
  return names;
}

// Expected names of one role: the count flag, image, optional spec, then five resource flags. For
// example ("head", "heads") gives heads, head_image, head_spec, head_cpu, head_gpu, head_gpu_type,
// head_memory and head_shared_memory, eight names; with spec false, head_spec is left out and
// seven remain.
std::vector<std::string> RoleFlagNames(const std::string& prefix, const std::string& count,
                                       bool spec = true) {
  std::vector<std::string> n = {count, prefix + "_image"};
  if (spec) n.push_back(prefix + "_spec");
  for (const char* s : {"_cpu", "_gpu", "_gpu_type", "_memory", "_shared_memory"}) {
    n.push_back(prefix + s);
  }
  return n;
}

// Takes the first vector by value, so callers can pass temporaries or named lists without either
// being changed; the result is a followed by b.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The flags hold pointers into opts (the check on the heads target shows this), so opts must
// outlive the returned FlagSet.
template <class Opts>
FlagSet FlagsOf(Opts& opts) {
  FlagSet flags;
  opts.AddFlags(flags);
  return flags;
}

TEST(KindFlagsTest, NamesOrderDefaultsAndHelp) {
  const auto worker = RoleFlagNames("worker", "workers");
  const auto master = RoleFlagNames("master", "masters");
  const auto head = RoleFlagNames("head", "heads");

  SubmitPytorchJobConfiguration pytorch;
  SubmitXGBoostJobConfiguration xgboost;
  SubmitFlinkBatchJobConfiguration flink;
  SubmitElasticBatchJobConfiguration elastic;
  SubmitMPIJobConfiguration mpi;
  SubmitRayJobConfiguration ray;
  SubmitRayTaskJobConfiguration raytask;
  SubmitDravixJobConfiguration dravix;
  ray.HeadCount = 5;  // registration writes the default back
  const FlagSet pytorch_flags = FlagsOf(pytorch), xgboost_flags = FlagsOf(xgboost),
                flink_flags = FlagsOf(flink), elastic_flags = FlagsOf(elastic),
                mpi_flags = FlagsOf(mpi), ray_flags = FlagsOf(ray),
                raytask_flags = FlagsOf(raytask), dravix_flags = FlagsOf(dravix);

  // XGBoost and FlinkBatch share PyTorch's worker-then-master layout, ElasticBatch and MPI
  // register only the worker role, and Ray registers head before worker.
  EXPECT_EQ(Names(pytorch_flags), Concat(worker, master));
  EXPECT_EQ(Names(xgboost_flags), Concat(worker, master));
  EXPECT_EQ(Names(flink_flags), Concat(worker, master));
  EXPECT_EQ(Names(elastic_flags), worker);
  EXPECT_EQ(Names(mpi_flags), worker);
  EXPECT_EQ(Names(ray_flags), Concat(head, worker));
  // RayTask has no worker_spec flag, so its list is the seven-name form.
  EXPECT_EQ(Names(raytask_flags), RoleFlagNames("worker", "workers", false));
  // Dravix registers its two settings first, then head, then worker flags.
  EXPECT_EQ(Names(dravix_flags),
            Concat(Concat({"execution_mode", "command_type"}, head), worker));
  // HeadCount was 5 before registration and is 1 after, while Dravix stays at 0, so a Dravix head
  // is off unless asked for.
  EXPECT_EQ(ray.HeadCount, 1);
  EXPECT_EQ(dravix.HeadCount, 0);
  // The heads flag writes straight into the options field, through the int64_t pointer held in the
  // flag's target variant.
  EXPECT_EQ(std::get<int64_t*>(dravix_flags.Lookup("heads")->target), &dravix.HeadCount);

  struct Case {
    const FlagSet* flags;
    std::string name, help;
  };
  // Help texts are compared exactly and kind by kind, because kinds that share a flag name word
  // its help differently.
  const Case cases[] = {
      {&pytorch_flags, "master_spec",
       "the specific kind of machine for pytorch workers, which you can get by 'oxt get spec'"},
      {&pytorch_flags, "master_image", "the docker image for pytorch masters"},
      {&pytorch_flags, "master_cpu",
       "The cpu resource to use for each master, like 1 which means 1 core"},
      {&xgboost_flags, "worker_image", "the docker image for xgboost workers"},
      {&flink_flags, "master_spec",
       "the specific kind of machine for masters, which you can get by 'oxt get spec'"},
      {&elastic_flags, "workers", "the worker number to run the distributed inference"},
      {&mpi_flags, "worker_image", "the docker image for workers"},
      {&mpi_flags, "worker_shared_memory",
       "The shared memory resource to use for each worker, like 500Mi, 1Gi, 16Gi"},
      {&ray_flags, "heads", "the head node number to run the ray distributed training"},
      {&ray_flags, "head_gpu_type", "The gpu type to use for the ray head node, like A100"},
      {&ray_flags, "worker_spec",
       "the specific kind of machine for ray worker nodes, which you can get by 'oxt get "
       "spec'"},
      {&raytask_flags, "workers", "the worker number to run the ray distributed training"},
      {&dravix_flags, "execution_mode",
       "Execution mode of dravix job, standalone or distributed, default is standalone"},
      {&dravix_flags, "command_type",
       "Command type of dravix job, shell or config, default is shell"},
      {&dravix_flags, "head_memory",
       "The memory resource to use for the ray head node, like 500Mi, 1Gi, 16Gi"},
  };
  for (const Case& c : cases) {
    const Flag* f = c.flags->Lookup(c.name);
    // ASSERT ends this test before the null flag would be dereferenced, and streams the name to
    // show which lookup failed.
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(f->help, c.help) << c.name;
  }
}

// "Type:pods" per role, or "!" followed by the error.
std::string Outcome(const Result<CreateJobConfiguration>& r) {
  // A failure becomes "!" and its text; a success joins the roles with commas in JobSpecs order,
  // marking "+hn" when a role has a hyper-node scheduling config. Two hyper-node workers and one
  // master give "Worker:2+hn,Master:1".
  if (!r) return "!" + r.error().text;
  std::string s;
  for (const JobSpec& role : r->JobSpecs) {
    if (!s.empty()) s += ",";
    s += role.Type + ":" + std::to_string(role.PodCount);
    if (role.HyperNodeSchedulingConfig) s += "+hn";
  }
  return s;
}

using Generate = std::function<Result<CreateJobConfiguration>(SubmitConfiguration&)>;

// Each call makes fresh options, applies set, and picks the call form at compile time: generators
// that accept a SentrelConfiguration (PyTorch, ElasticBatch, MPI) receive it, the others get only
// submit and opts.
template <class Opts, class Fn>
Generate Kind(Fn fn, std::function<void(Opts&)> set) {
  return [fn, set](SubmitConfiguration& submit) {
    Opts opts;
    set(opts);
    // "--s" is a marker; the generator test expects it in SentrelArgs only for the kinds that
    // receive it here.
    SentrelConfiguration sentrel{"--s"};
    if constexpr (std::is_invocable_v<Fn, SubmitConfiguration&, const Opts&,
                                      const SentrelConfiguration&>) {
      return fn(submit, opts, sentrel);
    } else {
      return fn(submit, opts);
    }
  };
}

// Picks GenerateRayJobConfig or GenerateDravixJobConfig from the option type, so cases write
// Ray<Ry> or Ray<Dx> and pass only the setter.
template <class Opts>
Generate Ray(std::function<void(Opts&)> set) {
  return Kind<Opts>(
      [](SubmitConfiguration& s, const Opts& o) {
        if constexpr (std::is_same_v<Opts, SubmitRayJobConfiguration>) {
          return GenerateRayJobConfig(s, o);
        } else {
          return GenerateDravixJobConfig(s, o);
        }
      },
      set);
}

class KindsTest : public ::testing::Test {
 protected:
  // Console output goes to out_ without colour, so warning text can be matched byte for byte;
  // TearDown unhooks the stream before the fixture and out_ are destroyed.
  void SetUp() override {
    SetOutput(&out_);
    SetColor(false);
  }
  void TearDown() override { SetOutput(nullptr); }
  std::ostringstream out_;
};

TEST_F(KindsTest, RolesFromFlags) {
  using Py = SubmitPytorchJobConfiguration;
  using Ry = SubmitRayJobConfiguration;
  using Dx = SubmitDravixJobConfiguration;
  struct Case {
    std::string name;
    Generate generate;
    std::string want;
  };
  const Case cases[] = {
      {"pytorch without roles", Kind<Py>(&GeneratePytorchJobConfig, [](Py&) {}),
       "!Need worker's info to create a PyTorch job"},
      {"pytorch roles in order",
       Kind<Py>(&GeneratePytorchJobConfig,
                [](Py& o) {
                  // Master is set first, yet Worker comes first in the result, so the role order
                  // is fixed by the generator. Only Worker gets "+hn" because the loop's
                  // hyper-node option names Worker and Head, not Master.
                  o.MasterCount = 1; o.MasterImage = "m";
                  o.WorkerCount = 2; o.WorkerImage = "w";
                }),
       "Worker:2+hn,Master:1"},
      {"pytorch master image",
       Kind<Py>(&GeneratePytorchJobConfig, [](Py& o) { o.MasterCount = 1; }),
       "!master_image can not be empty!"},
      {"xgboost without roles",
       Kind<SubmitXGBoostJobConfiguration>(&GenerateXGBoostJobConfig, [](auto&) {}),
       "!Need worker's info to create a XGBoost job"},
      {"flink batch without roles",
       Kind<SubmitFlinkBatchJobConfiguration>(&GenerateFlinkBatchJobConfig, [](auto&) {}),
       "!Need worker/master's info to create a FlinkBatch job"},
      {"flink batch takes no hyper-node entries",
       Kind<SubmitFlinkBatchJobConfiguration>(
           &GenerateFlinkBatchJobConfig,
           [](auto& o) { o.WorkerCount = 1; o.WorkerImage = "w"; }),
       "Worker:1"},
      {"elastic batch without roles",
       Kind<SubmitElasticBatchJobConfiguration>(&GenerateElasticBatchJobConfig,
                                                [](auto&) {}),
       "!Need worker's info to create a ElasticBatch job"},
      {"elastic batch",
       Kind<SubmitElasticBatchJobConfiguration>(
           &GenerateElasticBatchJobConfig,
           [](auto& o) { o.WorkerCount = 3; o.WorkerImage = "w"; }),
       "Worker:3+hn"},
      {"mpi without roles",
       Kind<SubmitMPIJobConfiguration>(&GenerateMPIJobConfig, [](auto&) {}),
       "!Need worker's info to create a MPI job"},
      {"mpi image", Kind<SubmitMPIJobConfiguration>(&GenerateMPIJobConfig,
                                                    [](auto& o) { o.WorkerCount = 1; }),
       "!worker_image can not be empty!"},
      {"ray task without roles",
       Kind<SubmitRayTaskJobConfiguration>(&GenerateRayTaskJobConfig, [](auto&) {}),
       "!worker spec must be specified to create a Ray job"},
      {"ray task image",
       Kind<SubmitRayTaskJobConfiguration>(&GenerateRayTaskJobConfig,
                                           [](auto& o) { o.WorkerCount = 1; }),
       "!worker_image can not be empty"},
      {"ray task takes no hyper-node entries",
       Kind<SubmitRayTaskJobConfiguration>(
           &GenerateRayTaskJobConfig,
           [](auto& o) { o.WorkerCount = 1; o.WorkerImage = "w"; }),
       "Worker:1"},
      {"ray worker and default head",
       Ray<Ry>([](Ry& o) { o.WorkerCount = 2; o.WorkerImage = "w"; o.HeadImage = "h"; }),
       "Worker:2+hn,Head:1+hn"},
      {"ray two heads",
       Ray<Ry>([](Ry& o) {
         // A second head is rejected even with valid workers: a Ray head is exactly one pod.
         o.WorkerCount = 2; o.WorkerImage = "w"; o.HeadImage = "h"; o.HeadCount = 2;
       }),
       "!heads must be exactly 1"},
      {"ray head without workers", Ray<Ry>([](Ry& o) { o.HeadImage = "h"; }),
       "!worker spec must be specified to create a Ray job"},
      {"ray worker image first",
       Ray<Ry>([](Ry& o) { o.WorkerCount = 1; o.HeadCount = 3; }),
       "!worker_image can not be empty"},
      {"ray head image",
       Ray<Ry>([](Ry& o) { o.WorkerCount = 1; o.WorkerImage = "w"; o.HeadImage = " "; }),
       "!head_image can not be empty"},
      {"dravix standalone with two workers",
       Ray<Dx>([](Dx& o) { o.WorkerCount = 2; o.WorkerImage = "w"; }),
       "!workers must be exactly 1 when execution mode is standalone"},
      {"dravix standalone", Ray<Dx>([](Dx& o) { o.WorkerCount = 1; o.WorkerImage = "w"; }),
       "Worker:1+hn"},
      {"dravix mode is case-sensitive",
       Ray<Dx>([](Dx& o) { o.ExecutionMode = "Distributed"; o.WorkerCount = 1; }),
       "!execution_mode must be standalone or distributed"},
      {"dravix command type",
       Ray<Dx>([](Dx& o) { o.CommandType = "bash"; o.WorkerCount = 1; }),
       "!command_type must be shell or config"},
      {"dravix distributed needs one head",
       Ray<Dx>([](Dx& o) {
         o.ExecutionMode = "distributed"; o.WorkerCount = 4; o.WorkerImage = "w";
       }),
       "!heads must be exactly 1"},
      {"dravix distributed",
       Ray<Dx>([](Dx& o) {
         o.ExecutionMode = "distributed"; o.WorkerCount = 4; o.WorkerImage = "w";
         o.HeadCount = 1; o.HeadImage = "h";
       }),
       "Worker:4+hn,Head:1+hn"},
      {"dravix standalone with a head",
       Ray<Dx>([](Dx& o) {
         // An explicit standalone mode behaves like the default, so any head count above zero is
         // rejected.
         o.ExecutionMode = "standalone"; o.WorkerCount = 1; o.WorkerImage = "w";
         o.HeadCount = 1;
       }),
       "!heads cannot be set when execution mode is standalone"},
      {"dravix without workers", Ray<Dx>([](Dx& o) { o.HeadCount = 1; o.HeadImage = "h"; }),
       "!worker spec must be specified to create a Dravix job"},
  };
  // SCOPED_TRACE attaches the case name to any failure inside the loop, since every case shares
  // one EXPECT.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SubmitConfiguration submit;
    // Every case gets the same hyper-node option; kinds that use it attach a config to the roles
    // it names, which shows up as "+hn".
    submit.HyperNodeSchedulingMinAvailableRaw = "Worker=2,Head=1";
    EXPECT_EQ(Outcome(c.generate(submit)), c.want);
  }
  // Kinds without a Head warn about the option for it; the Ray kinds do not.
  const std::string out = out_.str();
  // PyTorch has no Head role, so the Head entry in the option draws this warning; Ray and Dravix
  // have a Head, and no warning names them.
  EXPECT_NE(out.find("Role 'Head' is not a valid role for job type 'PyTorchJob'. "
                     "Supported roles: Worker, Master."),
            std::string::npos);
  EXPECT_EQ(out.find("'RayJob'"), std::string::npos) << out;
  EXPECT_EQ(out.find("'DravixJob'"), std::string::npos) << out;
}

TEST_F(KindsTest, FlinkBatchAndRayTaskIgnoreHyperNodeOptions) {
  SubmitConfiguration submit;
  // The value would not parse, yet both generators succeed and print nothing, so FlinkBatch and
  // RayTask never read the hyper-node option.
  submit.HyperNodeSchedulingMinAvailableRaw = "Worker=x";  // would not parse
  SubmitFlinkBatchJobConfiguration flink;
  flink.WorkerCount = 1;
  flink.WorkerImage = "w";
  EXPECT_TRUE(GenerateFlinkBatchJobConfig(submit, flink).has_value());
  SubmitRayTaskJobConfiguration raytask;
  raytask.WorkerCount = 1;
  raytask.WorkerImage = "w";
  EXPECT_TRUE(GenerateRayTaskJobConfig(submit, raytask).has_value());
  EXPECT_EQ(out_.str(), "");
}

TEST_F(KindsTest, GeneratorsSetTypeSentrelAndDravixSettings) {
  SubmitConfiguration submit;
  submit.Name = "n";
  struct Case {
    Generate generate;
    std::string type, sentrel;
  };
  auto worker = [](auto& o) { o.WorkerCount = 1; o.WorkerImage = "w"; };
  const Case cases[] = {
      {Kind<SubmitPytorchJobConfiguration>(&GeneratePytorchJobConfig, worker),
       "PyTorchJob", "--s"},
      {Kind<SubmitXGBoostJobConfiguration>(&GenerateXGBoostJobConfig, worker),
       "XGBoostJob", ""},
      {Kind<SubmitFlinkBatchJobConfiguration>(&GenerateFlinkBatchJobConfig, worker),
       "FlinkBatchJob", ""},
      {Kind<SubmitElasticBatchJobConfiguration>(&GenerateElasticBatchJobConfig, worker),
       "ElasticBatchJob", "--s"},
      {Kind<SubmitMPIJobConfiguration>(&GenerateMPIJobConfig, worker), "MPIJob", "--s"},
      {Ray<SubmitRayJobConfiguration>([](auto& o) {
         o.WorkerCount = 1; o.WorkerImage = "w"; o.HeadImage = "h";
       }),
       "RayJob", ""},
      {Kind<SubmitRayTaskJobConfiguration>(&GenerateRayTaskJobConfig, worker),
       "RayTaskJob", ""},
      {Ray<SubmitDravixJobConfiguration>(worker), "DravixJob", ""},
  };
  for (const Case& c : cases) {
    auto got = c.generate(submit);
    // Printing the error text on failure shows which kind's generator refused the plain
    // worker-only options.
    ASSERT_TRUE(got.has_value()) << c.type << ": " << got.error().text;
    EXPECT_EQ(got->Type, c.type);
    // Only PyTorch, ElasticBatch and MPI copy the Sentrel arguments; the other kinds leave
    // SentrelArgs empty even though Kind built them.
    EXPECT_EQ(got->SentrelArgs, c.sentrel) << c.type;
    EXPECT_EQ(got->DisplayName, "n");
    // The plain Dravix case leaves both Dravix settings empty and gets no DravixConfig either.
    EXPECT_FALSE(got->DravixConfig.has_value()) << c.type;
  }

  // Setting only the command type makes a DravixConfig appear, and the empty execution mode is
  // stored as written rather than as "standalone".
  auto dravix = Ray<SubmitDravixJobConfiguration>([](auto& o) {
    o.CommandType = "config"; o.WorkerCount = 1; o.WorkerImage = "w";
  })(submit);
  ASSERT_TRUE(dravix.has_value()) << dravix.error().text;
  EXPECT_EQ(dravix->DravixConfig,
            DravixConfig().SetExecutionMode("").SetCommandType("config"));
}

class KindFilesTest : public KindsTest {
 protected:
  void SetUp() override {
    KindsTest::SetUp();
  }
  void TearDown() override {
    // Deletes every file this test wrote, so repeated runs don't leave temporary files behind.
    for (const auto& p : files_) fs::remove(p);
    KindsTest::TearDown();
  }
  // Names are unique per process and per call, from the pid and the count of files made so far.
  // Each file starts with name and command so cases need list only role keys; binary mode writes
  // "\n" unchanged.
  std::string File(const std::string& content) {
    fs::path p = fs::temp_directory_path() / ("oxt-kind-" + std::to_string(getpid()) +
                                              "-" + std::to_string(files_.size()));
    std::ofstream(p, std::ios::binary) << "name=n\ncommand=c\n" << content;
    files_.push_back(p);
    return p.string();
  }
  std::vector<fs::path> files_;
};

TEST_F(KindFilesTest, RolesFromJobFiles) {
  using Reader = Result<void> (*)(const std::string&, CreateJobConfiguration&);
  struct Case {
    std::string name;
    Reader read;
    std::string file;
    std::string want;
  };
  // From files, the roles carry no "+hn". Messages also differ from the flag path: "cannot"
  // instead of "can not", and some kinds ask for worker/master where the flags ask only for
  // worker.
  const Case cases[] = {
      {"pytorch without roles", &ReadPytorchJobFile, "",
       "!Need worker/master's info to create a PyTorch job"},
      {"pytorch", &ReadPytorchJobFile,
       "masters=1\nmaster_image=m\nworkers=2\nworker_image=w\n", "Worker:2,Master:1"},
      {"pytorch master count", &ReadPytorchJobFile, "masters=0\nmaster_image=m\n",
       "!masters must be larger than 0!"},
      {"flink batch without roles", &ReadFlinkBatchJobFile, "",
       "!Need worker/master's info to create a FlinkBatch job"},
      {"elastic batch without roles", &ReadElasticBatchJobFile,
       "masters=1\nmaster_image=m\n",
       "!Need worker/master's info to create a ElasticBatch job"},
      {"mpi without roles", &ReadMPIJobFile, "", "!Need worker's info to create a MPI job"},
      {"mpi image", &ReadMPIJobFile, "workers=1\nworker_image= \n",
       "!worker_image cannot be empty!"},
      {"ray task", &ReadRayTaskJobFile, "workers=0\nworker_image=w\n",
       "!workers must be larger than 0"},
      {"ray task without roles", &ReadRayTaskJobFile, "",
       "!need worker/head's info to create a Ray job"},
      {"ray head alone", &ReadRayJobFile, "heads=1\nhead_image=h\n", "Head:1"},
      {"ray workers alone", &ReadRayJobFile, "workers=3\nworker_image=w\n", "Worker:3"},
      {"ray two heads", &ReadRayJobFile, "heads=2\nhead_image=h\n",
       "!heads must be exactly 1"},
      {"ray head image", &ReadRayJobFile, "heads=1\nhead_image=\n",
       "!head_image cannot be empty"},
      {"ray without roles", &ReadRayJobFile, "",
       "!need worker/head's info to create a Ray job"},
      {"dravix standalone", &ReadDravixJobFile, "workers=1\nworker_image=w\n", "Worker:1"},
      {"dravix standalone with heads", &ReadDravixJobFile,
       "workers=1\nworker_image=w\nheads=1\nhead_image=h\n",
       "!heads cannot be set when execution mode is standalone"},
      {"dravix standalone with two workers", &ReadDravixJobFile,
       "execution_mode=standalone\nworkers=2\nworker_image=w\n",
       "!workers must be exactly 1 when execution mode is standalone"},
      {"dravix workers count", &ReadDravixJobFile, "workers=0\nworker_image=w\n",
       "!workers must be larger than 0"},
      {"dravix worker image", &ReadDravixJobFile, "workers=1\nworker_image=\n",
       "!worker_image cannot be empty"},
      {"dravix mode", &ReadDravixJobFile, "execution_mode=Distributed\n",
       "!execution_mode must be standalone or distributed"},
      {"dravix command type", &ReadDravixJobFile, "command_type=sh\n",
       "!command_type must be shell or config"},
      {"dravix without workers", &ReadDravixJobFile, "heads=1\nhead_image=h\n",
       "!need worker's info to create a Dravix job"},
      {"dravix distributed without heads", &ReadDravixJobFile,
       "execution_mode=distributed\nworkers=2\nworker_image=w\n",
       "!need head's info to create a Dravix job when execution mode is distributed"},
      {"dravix distributed", &ReadDravixJobFile,
       "execution_mode=distributed\nworkers=2\nworker_image=w\nheads=1\nhead_image=h\n",
       "Worker:2,Head:1"},
      {"dravix distributed heads", &ReadDravixJobFile,
       "execution_mode=distributed\nworkers=2\nworker_image=w\nheads=0\nhead_image=h\n",
       "!heads must be exactly 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateJobConfiguration config;
    auto r = c.read(File(c.file), config);
    // Outcome takes a configuration result, so the reader's Result<void> becomes the filled config
    // on success or the same error otherwise.
    EXPECT_EQ(Outcome(r ? Result<CreateJobConfiguration>(config)
                        : Result<CreateJobConfiguration>(std::unexpected(r.error()))),
              c.want);
  }
}

TEST_F(KindFilesTest, KindDetailsOfJobFiles) {
  // XGBoost reads its file with the PyTorch reader, messages included.
  SubmitConfiguration submit;
  // With JobParamFile set, the XGBoost generator reads that file with the PyTorch reader, so the
  // error names PyTorch instead of XGBoost.
  submit.JobParamFile = File("");
  SubmitXGBoostJobConfiguration xgboost;
  auto x = GenerateXGBoostJobConfig(submit, xgboost);
  ASSERT_FALSE(x.has_value());
  EXPECT_EQ(x.error().text, "Need worker/master's info to create a PyTorch job");

  // A Ray task file may name a machine specification.
  CreateJobConfiguration raytask;
  // worker_spec is stored as KavoSpec, and with no resource keys the role gets no ResourceConfig
  // at all.
  ASSERT_TRUE(ReadRayTaskJobFile(File("workers=1\nworker_image=w\nworker_spec=ecs\n"),
                                 raytask));
  EXPECT_EQ(raytask.JobSpecs.at(0).KavoSpec, "ecs");
  EXPECT_FALSE(raytask.JobSpecs.at(0).ResourceConfig.has_value());

  // Dravix: settings from the file, no registry credentials, the common keys.
  CreateJobConfiguration dravix;
  // Roles come back as Worker then Head, so head_cpu lands in the second spec. Registry
  // credentials are dropped for Dravix, and "envs=a=1" splits at its first "=" into the single
  // entry a=1.
  ASSERT_TRUE(ReadDravixJobFile(
      File("execution_mode=distributed\nworkers=2\nworker_image=w\nheads=1\n"
           "head_image=h\nhead_cpu=4\nimage_repo_username=u\nimage_repo_password=p\n"
           "envs=a=1\n"),
      dravix));
  // command_type is absent from the file, so it stays empty here instead of taking the shell
  // default named in the flag help.
  EXPECT_EQ(dravix.DravixConfig,
            DravixConfig().SetExecutionMode("distributed").SetCommandType(""));
  ASSERT_EQ(dravix.JobSpecs.size(), 2u);
  EXPECT_EQ(dravix.JobSpecs[1].ResourceConfig->CPU, "4");
  EXPECT_EQ(dravix.JobSpecs[0].ImageRepoUserName, "");
  EXPECT_EQ(dravix.Envs, (std::map<std::string, std::string>{{"a", "1"}}));
  EXPECT_EQ(dravix.UserCommand, "c");

  // Ray keeps the registry credentials as every other kind does.
  CreateJobConfiguration ray;
  ASSERT_TRUE(ReadRayJobFile(
      File("heads=1\nhead_image=h\nimage_repo_username=u\nimage_repo_password=p\n"), ray));
  EXPECT_EQ(ray.JobSpecs.at(0).ImageRepoPassword, "p");

  // A distributed head without its image key is fatal.
  CreateJobConfiguration c;
  // heads=1 without head_image goes through a strict accessor, so the missing key is fatal, not an
  // ordinary validation error; the text only ends with the message because a prefix may come
  // before it.
  const auto head = ReadDravixJobFile(
      File("execution_mode=distributed\nworkers=1\nworker_image=w\nheads=1\n"), c);
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().kind, ErrorKind::kFatal);
  EXPECT_TRUE(head.error().text.ends_with(" unknown property: head_image"))
      << head.error().text;
}

}  // namespace
}  // namespace oxt::util
