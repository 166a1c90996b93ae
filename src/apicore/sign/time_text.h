#pragma once

#include <chrono>
#include <string>

namespace oxt::apicore::sign {

// Current UTC time (from base::GetClock()) as 2026-12-13T22:02:05Z.
std::string GetTimestamp();
std::string FormatTimestamp(std::chrono::system_clock::time_point t);

// Current UTC time as an HTTP date: Sun, 13 Dec 2026 22:02:05 GMT.
std::string GetHttpDate();
std::string FormatHttpDate(std::chrono::system_clock::time_point t);

// A fresh signature nonce: 32 lower-case hex digits shaped like a version-2
// UUID (high bits of byte 6 are 0010, of byte 8 are 10), derived from the
// operating system's secure random source.
std::string GetNonce();

}  // namespace oxt::apicore::sign
