#pragma once

// The sh functions through which the host commands read a host process's facts from the host's /proc. They run
// where only a POSIX shell can be counted on, and fork only where the shell has no builtin (readlink), so that a
// listing of hundreds of processes stays short.
namespace platform::flatpak {

// Defines, with LC_ALL=C so that lengths count bytes:
//   qm_read DIR   sets qm_ppid, qm_sid, qm_start (clock ticks since boot) from DIR/stat, qm_uid (real user id) from
//                 DIR/status, qm_exe from DIR/exe (empty where it cannot be read, or where qm_no_exe is set),
//                 qm_kernel (not 0 for a kernel thread); false when the process has gone.
extern const char *const procReaders;

} // namespace platform::flatpak
