#ifndef LNTF_PLATFORM_MINIDUMP_H
#define LNTF_PLATFORM_MINIDUMP_H

#include "platform/crash_report.h"

#include <cstdint>
#include <string>

// The dump of a crashed process, in the published minidump layout that the
// usual debuggers and crash tools read (all numbers little-endian, every
// location an offset from the start of the file):
//
//   header (32 bytes)   "MDMP", version 0xa793, stream count, directory
//                       offset 32, checksum 0, time stamp, the dump type as
//                       its flags (0 normal, 2 full memory)
//   directory           12 bytes a stream: type, size, offset
//   system information  (7) x86-64, processors, kernel release as version,
//                       platform 0x8201 (Linux), CPUID vendor and features
//   exception           (6) the crashing thread, its exception record and
//                       the location of its 1232-byte x86-64 context
//   thread list         (3) the crashing thread with its stack (from the
//                       stack pointer less the red zone up to the end of its
//                       mapping, at most 1 MiB) and context
//   module list         (4) each mapped file: lowest address, extent, name
//   memory list         (5) the stack's range once more
//   memory64 list       (9, full dumps only) the readable and writable
//                       mappings in address order as far as 256 MiB reach
//                       (a larger one is passed over), their bytes at the
//                       end of the file (unreadable pages as zeros)
namespace platform {

enum class Minidump_type : uint64_t { normal = 0, full = 2 };

// Asked for each thread (type 3, include-thread) and each module (type 4,
// include-module); false leaves it out.
using Minidump_callback = bool (*)(int callback_type, uint64_t thread_id);
constexpr int minidump_include_thread = 3;
constexpr int minidump_include_module = 4;

// Replaces the file with a dump of this process. False, and no file, when
// it cannot be written.
bool write_minidump(const std::string& path, Minidump_type type, uint64_t thread_id, const Crash_record& record,
                    const Crash_context& context, Minidump_callback callback);
} // namespace platform

#endif
