#pragma once

#include <string_view>

namespace qm::platform {

// Every step of this layer that changes the disk (creating, writing,
// syncing, renaming or removing a file or folder, setting attributes) first
// passes through BeforeStep with the step's name. The program installs no
// hook; a test installs one to stop the process, or fail the step, at a
// chosen moment, and so proves that an operation cut off there loses nothing.
//
// The hook returns 0 to let the step go on, or an errno value to make the
// step fail with that error (a full disk, say).
using StepHook = int (*)(std::string_view step);

void SetStepHook(StepHook hook);

// Runs the hook for step; returns what it said (0 without a hook).
int BeforeStep(std::string_view step);

// Told of every sync that succeeded, with the descriptor of the file or
// folder synced: a test keeps what had reached the disk then, and so can
// stand for a power cut that loses everything else.
using SyncHook = void (*)(int fd);

void SetSyncHook(SyncHook hook);

// Runs the sync hook for fd.
void AfterSync(int fd);

}  // namespace qm::platform
