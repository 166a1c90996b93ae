/*
 * Builds and initialises the public command manager as this executable's edition.
 */
#include "cmd/edition.h"

namespace oxt::cmd {

std::unique_ptr<manager::CommandManager> NewEdition() {
  auto mgr = std::make_unique<manager::CommandManagerPublic>();
  mgr->Init();
  return mgr;
}

}  // namespace oxt::cmd
