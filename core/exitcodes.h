#pragma once

// Exit status of the program run from the command line, the same for every
// command, so that a scheduler can tell what happened.
namespace exitcode {

constexpr int Ok = 0;      // the command did what it was asked
constexpr int Failed = 1;  // the command failed; the reason is on standard error
constexpr int Usage = 2;   // the command line makes no sense; the usage text is on standard error
constexpr int Blocked = 3; // the schema was not touched: other sessions are active or another upgrade runs

} // namespace exitcode
