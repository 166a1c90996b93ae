#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace oxt::apicore {

// Debug traces by channel. The DEBUG environment variable is split at commas
// and read once per process; a channel is on when one piece equals its name
// exactly ("mox" for the request runtime).
bool DebugEnabled(std::string_view channel);

// Writes `line` and a line feed to the trace stream when `channel` is on.
void DebugTrace(std::string_view channel, std::string_view line);

// Where trace lines go: standard output unless a test installed a stream
// (nullptr restores standard output).
void SetDebugStream(std::ostream* out);

// Reads DEBUG again; for tests that change it.
void ReloadDebugSwitch();

// The value of header `name` fit for traces and logs: security and bearer
// tokens are hidden, an authorization keeps its scheme and key id but not
// its signature, proxy credentials are hidden. Other values are returned
// unchanged. Names compare case-insensitively.
std::string MaskHeaderValue(std::string_view name, std::string_view value);

}  // namespace oxt::apicore
