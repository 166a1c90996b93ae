// oxt-emulator: serves the training-job service's HTTP contract on a local
// port for trying oxt and for end-to-end tests.

#include <cstdio>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

#include "http_server.h"
#include "job_runner.h"
#include "options.h"
#include "service.h"
#include "terminal_session.h"

int main(int argc, char** argv) {
  namespace emu = oxt::emulator;
  // Skips argv[0], since ParseArgs expects only the arguments after the program name.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  auto options = emu::ParseArgs(args);
  if (!options) {
    std::cerr << "oxt-emulator: " << options.error().text << "\n";
    // Command-line and key errors exit with 2, while the file, runs folder, service, bind and
    // signal failures below exit with 1.
    return 2;
  }
  if (options->help) {
    std::cout << emu::HelpText();
    return 0;
  }
  // ReadFile is passed in as a function pointer, so ResolveKeys can be driven by another reader.
  auto keys = emu::ResolveKeys(*options, &emu::ReadFile);
  if (!keys) {
    std::cerr << "oxt-emulator: " << keys.error().text << "\n";
    return 2;
  }
  emu::ServiceSettings settings;
  settings.auth.keys = std::move(*keys);
  settings.auth.security_token = options->security_token;
  settings.store.step = std::chrono::milliseconds(options->step_ms);
  settings.store.advance_on_poll = options->advance_on_poll;
  // Declared before the service that uses it, so that it outlives it.
  std::unique_ptr<emu::JobRunner> runner;
  if (options->run_jobs) {
    auto dir = emu::MakeRunsDir(options->run_jobs_dir);
    if (!dir) {
      std::cerr << "oxt-emulator: " << dir.error().text << "\n";
      return 1;
    }
    // The runs folder is removed only when no --run-jobs-dir was given: a folder the user chose is
    // kept, and a temporary one is removed.
    runner = std::make_unique<emu::JobRunner>(emu::RunnerSettings{
        .runs_dir = *dir, .remove_runs_dir = options->run_jobs_dir.empty()});
    std::cerr << "oxt-emulator: warning: --run-jobs runs the commands of submitted jobs on "
                 "this machine as this user; job folders are under "
              << *dir << "\n";
    // The store gets a raw pointer; ownership stays with runner in this scope.
    settings.store.runner = runner.get();
  }
  if (!options->seed_file.empty()) {
    auto text = emu::ReadFile(options->seed_file);
    if (!text) {
      std::cerr << "oxt-emulator: " << text.error().text << "\n";
      return 1;
    }
    auto seed = oxt::apicore::json::Parse(*text);
    if (!seed) {
      std::cerr << "oxt-emulator: " << options->seed_file << ": " << seed.error().text << "\n";
      return 1;
    }
    // The seed is only parsed here. Its contents reach Service::Create, whose failure is reported
    // under the seed file's name.
    settings.seed = std::move(*seed);
  }
  if (!options->users_file.empty()) {
    auto text = emu::ReadFile(options->users_file);
    if (!text) {
      std::cerr << "oxt-emulator: " << text.error().text << "\n";
      return 1;
    }
    auto users = emu::ParseUsers(*text);
    if (!users) {
      std::cerr << "oxt-emulator: " << options->users_file << ": " << users.error().text << "\n";
      return 1;
    }
    settings.login.users = std::move(*users);
  }
  if (!options->login_key_file.empty()) {
    auto pem = emu::ReadFile(options->login_key_file);
    if (!pem) {
      std::cerr << "oxt-emulator: " << pem.error().text << "\n";
      return 1;
    }
    settings.login.proxy_private_key_pem = std::move(*pem);
  }
  auto service = emu::Service::Create(std::move(settings));
  if (!service) {
    std::cerr << "oxt-emulator: " << options->seed_file << ": " << service.error().text
              << "\n";
    return 1;
  }
  emu::HttpServer server(**service);
  if (options->log) {
    server.SetLogger([](const std::string& method, const std::string& path, int status) {
      std::fprintf(stderr, "%s %s %d\n", method.c_str(), path.c_str(), status);
    });
  }
  const emu::TerminalOptions terminal{options->terminal_real_shell};
  // The lambda captures terminal and service by reference. Both stay alive because Serve does not
  // return before main ends. Each terminal frame is recorded on the service.
  server.SetUpgradeHandler([&](const emu::IncomingRequest& request, int fd) {
    emu::ServeTerminal(request, fd, terminal, [&](const std::string& frame) {
      (*service)->RecordTerminalFrame(frame);
    });
  });
  // Bind yields the port actually bound, so with --port 0 the printed port is the one the system
  // picked.
  auto port = server.Bind(options->host, options->port);
  if (!port) {
    std::cerr << "oxt-emulator: " << port.error().text << "\n";
    return 1;
  }
  if (!emu::IsLoopbackHost(options->host)) {
    std::cerr << "oxt-emulator: warning: listening on " << options->host
              << ", which other machines may reach; this development tool must not be "
                 "exposed\n";
  }
  // From here on main only returns once the server has stopped, so the runner
  // outlives whatever signal comes.
  if (runner) {
    if (auto st = emu::ShutdownOnSignals(*runner); !st) {
      std::cerr << "oxt-emulator: " << st.error().text << "\n";
      return 1;
    }
  }
  // A host containing ':' is taken as IPv6 and printed in brackets, for example "[::1]:8080".
  const bool v6 = options->host.find(':') != std::string::npos;
  std::cout << "oxt-emulator listening on " << (v6 ? "[" : "") << options->host
            << (v6 ? "]" : "") << ":" << *port << std::endl;
  server.Serve();
  return 0;
}
