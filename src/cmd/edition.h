#pragma once

#include <memory>

#include "manager/command_manager.h"

namespace oxt::cmd {

// The edition this executable is built as, initialised. Each executable links
// exactly one definition: edition_public.cc (oxt) or edition_all.cc (oxt-all).
std::unique_ptr<manager::CommandManager> NewEdition();

}  // namespace oxt::cmd
