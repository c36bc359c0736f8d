/*
 * Writes the state of its own process into a minidump. write_minidump reads the memory map first,
 * then builds the tables in one Dump_bytes buffer, whose positions are the file offsets that the
 * tables refer to. Registers, stack and strings go in ahead of the streams that point at them, and
 * each finished stream is entered in a directory reserved near the front. The memory of a full
 * dump bypasses the buffer and is copied in chunks behind it. The result is written to a part file
 * and renamed at the end.
 */
#include "platform/minidump.h"

#include <algorithm>
#include <cpuid.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string_view>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {
constexpr uint32_t minidump_signature = 0x504d444d; // "MDMP"
constexpr uint32_t minidump_version = 0xa793;
constexpr uint32_t thread_list_stream = 3;
constexpr uint32_t module_list_stream = 4;
constexpr uint32_t memory_list_stream = 5;
constexpr uint32_t exception_stream = 6;
constexpr uint32_t system_info_stream = 7;
constexpr uint32_t memory64_list_stream = 9;
constexpr uint32_t context_size = 1232;
// CONTEXT_AMD64 with control, integer, segment and floating-point registers.
constexpr uint32_t context_flags_full = 0x10000f;
constexpr uint16_t architecture_amd64 = 9;
constexpr uint32_t platform_linux = 0x8201;
constexpr uint64_t red_zone = 128;
constexpr uint64_t stack_limit = 1024 * 1024;
constexpr uint64_t guard_reach = 64 * 1024;
// A crash must not fill the disk: sanitizers and allocators reserve writable
// ranges far beyond what a game uses.
constexpr uint64_t full_memory_limit = uint64_t{256} << 20;

struct Mapping {
	uint64_t start = 0;
	uint64_t end = 0;
	bool readable = false;
	bool writable = false;
	std::string path;
};

std::vector<Mapping> read_mappings() {
	std::vector<Mapping> maps;
	std::ifstream in("/proc/self/maps");
	for (std::string line; std::getline(in, line);) {
		Mapping m;
		char perms[5] = {};
		unsigned long long start = 0, end = 0;
		int path_at = 0;
		// Three conversions must succeed; %n and the suppressed fields do not count. %n gives
		// where the path begins, so a path with blanks is kept whole and an anonymous mapping gets
		// an empty one.
		if (std::sscanf(line.c_str(), "%llx-%llx %4s %*s %*s %*s %n", &start, &end, perms, &path_at) < 3) {
			continue;
		}
		m.start = start;
		m.end = end;
		m.readable = perms[0] == 'r';
		m.writable = perms[1] == 'w';
		if (path_at > 0 && static_cast<size_t>(path_at) <= line.size()) {
			m.path = line.substr(static_cast<size_t>(path_at));
		}
		maps.push_back(std::move(m));
	}
	return maps;
}

// Positions are kept in 32 bits, as the tables need them. Numbers are copied in the machine's byte
// order, little-endian on x86-64. The patch calls write over bytes that must already be there and
// do not lengthen the buffer.
class Dump_bytes {
public:
	uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
	void u8(uint8_t v) { bytes_.push_back(v); }
	void u16(uint16_t v) { put(&v, 2); }
	void u32(uint32_t v) { put(&v, 4); }
	void u64(uint64_t v) { put(&v, 8); }
	void put(const void* data, size_t n) {
		const auto* p = static_cast<const uint8_t*>(data);
		bytes_.insert(bytes_.end(), p, p + n);
	}
	void zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
	void align(size_t to) {
		while (bytes_.size() % to != 0) {
			bytes_.push_back(0);
		}
	}
	void patch32(uint32_t at, uint32_t v) { std::memcpy(bytes_.data() + at, &v, 4); }
	void patch64(uint32_t at, uint64_t v) { std::memcpy(bytes_.data() + at, &v, 8); }
	const std::vector<uint8_t>& bytes() const { return bytes_; }

	// A counted UTF-16 string with its terminator; gives its offset.
	uint32_t string(std::string_view text) {
		align(4);
		const uint32_t at = size();
		// The length is in bytes and leaves out the terminator: "abc" gives 6, followed by 8
		// bytes.
		u32(static_cast<uint32_t>(text.size() * 2));
		for (unsigned char c : text) {
			u16(c);
		}
		u16(0);
		return at;
	}

private:
	std::vector<uint8_t> bytes_;
};

// Our own memory, read so that an unmapped page gives zeros, not a fault.
void read_memory(uint64_t address, uint8_t* out, size_t n) {
	iovec local{out, n};
	iovec remote{reinterpret_cast<void*>(address), n};
	const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
	if (got == static_cast<ssize_t>(n)) {
		return;
	}
	// Page by page, so that one bad page costs only itself.
	constexpr size_t page = 4096;
	for (size_t done = 0; done < n; done += page) {
		const size_t part = std::min(page, n - done);
		iovec l{out + done, part};
		iovec r{reinterpret_cast<void*>(address + done), part};
		// A part that comes back short is cleared whole, since its front may already have been
		// filled.
		if (process_vm_readv(getpid(), &l, 1, &r, 1, 0) != static_cast<ssize_t>(part)) {
			std::memset(out + done, 0, part);
		}
	}
}

// Readers find the registers by fixed offsets, so order and widths must stay: 48 + 8 + 12 + 4 + 48
// + 136 bytes put the floating-point state at offset 256.
void write_context(Dump_bytes& out, const Crash_context& c) {
	const uint32_t start = out.size();
	out.zeros(6 * 8); // the home addresses
	out.u32(context_flags_full);
	out.u32(c.mxcsr);
	out.u16(c.cs);
	out.u16(0); // ds
	out.u16(0); // es
	out.u16(c.fs);
	out.u16(c.gs);
	out.u16(0x2b); // ss of user mode
	out.u32(c.eflags);
	out.zeros(6 * 8); // the debug registers
	for (uint64_t r : {c.rax, c.rcx, c.rdx, c.rbx, c.rsp, c.rbp, c.rsi, c.rdi, c.r8, c.r9, c.r10, c.r11, c.r12, c.r13,
	                   c.r14, c.r15, c.rip}) {
		out.u64(r);
	}
	if (c.has_float_state) {
		out.put(c.float_state, sizeof c.float_state);
	} else {
		out.zeros(sizeof c.float_state);
	}
	// Fills up to 1232 bytes. The subtraction is unsigned, so the fields above must not come to
	// more than that.
	out.zeros(context_size - (out.size() - start));
}

// The vendor's twelve letters read in sequence in the order EBX, EDX, ECX. A leaf that the
// processor lacks leaves zeros, so the size is 24 bytes either way.
void write_cpu_information(Dump_bytes& out) {
	unsigned a = 0, b = 0, c = 0, d = 0;
	__get_cpuid(0, &a, &b, &c, &d);
	out.u32(b);
	out.u32(d);
	out.u32(c);
	unsigned version = 0, features = 0;
	if (__get_cpuid(1, &a, &b, &c, &d)) {
		version = a;
		features = d;
	}
	out.u32(version);
	out.u32(features);
	unsigned extended = 0;
	if (__get_cpuid(0x80000001, &a, &b, &c, &d)) {
		extended = d;
	}
	out.u32(extended);
}

struct Module {
	uint64_t base;
	uint64_t end;
	std::string path;
};

// A file is often mapped in several pieces, which are joined by path: 0x1000-0x2000 and
// 0x2000-0x5000 become one module 0x1000-0x5000. Anonymous mappings and names such as [stack] do
// not begin with '/' and are left out.
std::vector<Module> modules_of(const std::vector<Mapping>& maps) {
	std::vector<Module> modules;
	for (const Mapping& m : maps) {
		if (m.path.empty() || m.path[0] != '/') {
			continue;
		}
		auto it = std::find_if(modules.begin(), modules.end(), [&](const Module& mod) { return mod.path == m.path; });
		if (it == modules.end()) {
			modules.push_back({m.start, m.end, m.path});
		} else {
			it->base = std::min(it->base, m.start);
			it->end = std::max(it->end, m.end);
		}
	}
	return modules;
}

// write may take only part of the data, so the loop goes on from where it stopped.
bool write_all(int fd, const uint8_t* data, size_t n) {
	while (n > 0) {
		const ssize_t w = write(fd, data, n);
		if (w <= 0) {
			return false;
		}
		data += w;
		n -= static_cast<size_t>(w);
	}
	return true;
}
} // namespace

bool write_minidump(const std::string& path, Minidump_type type, uint64_t thread_id, const Crash_record& record,
                    const Crash_context& context, Minidump_callback callback) {
	const std::vector<Mapping> maps = read_mappings();
	const bool full = type == Minidump_type::full;
	// Must equal the number of stream calls below: the directory has room for just that many
	// entries, and one more would run into the register context.
	const uint32_t stream_count = full ? 6 : 5;

	Dump_bytes out;
	out.u32(minidump_signature);
	out.u32(minidump_version);
	out.u32(stream_count);
	out.u32(32);
	out.u32(0);
	out.u32(static_cast<uint32_t>(std::time(nullptr)));
	out.u64(static_cast<uint64_t>(type));
	const uint32_t directory = out.size();
	out.zeros(stream_count * 12);
	uint32_t entry = 0;
	// Enters the stream that was just written, taking everything from start to the buffer's end as
	// its size. Call it before anything else is appended, with a start taken after any alignment.
	auto stream = [&](uint32_t kind, uint32_t start) {
		const uint32_t at = directory + entry * 12;
		out.patch32(at, kind);
		out.patch32(at + 4, out.size() - start);
		out.patch32(at + 8, start);
		++entry;
	};

	// The registers once, for the exception and the thread.
	out.align(16);
	// With five streams the directory ends at 32 + 60 = 92 and the context goes to 96; with six,
	// the numbers are 104 and 112.
	const uint32_t context_at = out.size();
	write_context(out, context);

	// The crashing thread's stack.
	uint64_t stack_start = context.rsp > red_zone ? context.rsp - red_zone : 0;
	uint64_t stack_end = stack_start;
	// After a stack overflow the pointer stands in the guard below the stack:
	// then the stack is the mapping just above it.
	for (const Mapping& m : maps) {
		// The mappings come in address order, so the lowest match wins. With the pointer at 0x7050
		// in a mapping from 0x7000, the start 0x6fd0 is raised to 0x7000.
		if (m.readable && context.rsp < m.end && m.start <= context.rsp + guard_reach) {
			stack_start = std::max(stack_start, m.start);
			stack_end = std::min(m.end, stack_start + stack_limit);
			break;
		}
	}
	// A null callback includes everything. Without the thread its stack is left out as well, but
	// the exception stream still has the registers.
	const bool with_thread = callback == nullptr || callback(minidump_include_thread, thread_id);
	uint32_t stack_at = 0;
	if (with_thread && stack_end > stack_start) {
		std::vector<uint8_t> stack(stack_end - stack_start);
		read_memory(stack_start, stack.data(), stack.size());
		out.align(16);
		stack_at = out.size();
		out.put(stack.data(), stack.size());
	} else {
		// Makes stack_size 0, by which the memory list knows that there is no range to enter.
		stack_end = stack_start;
	}
	const auto stack_size = static_cast<uint32_t>(stack_end - stack_start);

	utsname system{};
	uname(&system);
	// Written before start is taken, because the stream holds only the string's offset.
	const uint32_t version_text = out.string(std::string(system.sysname) + " " + system.release + " " + system.version);

	out.align(4);
	uint32_t start = out.size();
	out.u16(architecture_amd64);
	out.u16(6); // processor level
	out.u16(0); // revision
	// The field is one byte, so the count is held within 0 to 255; a -1 from sysconf becomes 0.
	out.u8(static_cast<uint8_t>(std::min<long>(255, std::max<long>(0, sysconf(_SC_NPROCESSORS_ONLN)))));
	out.u8(1); // workstation
	unsigned major = 0, minor = 0, build = 0;
	// Takes the leading numbers: "6.8.0-45-generic" gives 6, 8 and 0. A number that is absent
	// stays 0.
	std::sscanf(system.release, "%u.%u.%u", &major, &minor, &build);
	out.u32(major);
	out.u32(minor);
	out.u32(build);
	out.u32(platform_linux);
	out.u32(version_text);
	out.u16(0);
	out.u16(0);
	write_cpu_information(out);
	stream(system_info_stream, start);

	out.align(4);
	start = out.size();
	out.u32(static_cast<uint32_t>(thread_id));
	out.u32(0);
	out.u32(record.code);
	out.u32(record.flags);
	out.u64(0); // no nested record
	out.u64(record.address);
	out.u32(std::min<uint32_t>(record.parameter_count, maximum_crash_parameters));
	out.u32(0);
	// The slots are written whatever the count says, so the context's location behind them keeps
	// its offset.
	for (uint64_t p : record.parameters) {
		out.u64(p);
	}
	out.u32(context_size);
	out.u32(context_at);
	stream(exception_stream, start);

	start = out.size();
	out.u32(with_thread ? 1 : 0);
	if (with_thread) {
		out.u32(static_cast<uint32_t>(thread_id));
		out.u32(0); // suspend count
		out.u32(0); // priority class
		out.u32(0); // priority
		out.u64(0); // no thread environment block here
		out.u64(stack_start);
		out.u32(stack_size);
		out.u32(stack_at);
		out.u32(context_size);
		out.u32(context_at);
	}
	stream(thread_list_stream, start);

	std::vector<Module> modules;
	for (const Module& m : modules_of(maps)) {
		if (callback == nullptr || callback(minidump_include_module, thread_id)) {
			modules.push_back(m);
		}
	}
	std::vector<uint32_t> names;
	// The names go in first so that the entries, 108 bytes each, follow the count without a gap.
	for (const Module& m : modules) {
		names.push_back(out.string(m.path));
	}
	out.align(4);
	start = out.size();
	out.u32(static_cast<uint32_t>(modules.size()));
	for (size_t i = 0; i < modules.size(); ++i) {
		out.u64(modules[i].base);
		// The field has 32 bits; a longer extent is given as 0xffffffff.
		out.u32(static_cast<uint32_t>(std::min<uint64_t>(modules[i].end - modules[i].base, UINT32_MAX)));
		out.u32(0);        // checksum
		out.u32(0);        // time stamp
		out.u32(names[i]); // name
		out.zeros(13 * 4); // version information
		out.zeros(8);      // CodeView record
		out.zeros(8);      // misc record
		out.zeros(16);     // reserved
	}
	stream(module_list_stream, start);

	start = out.size();
	out.u32(stack_size > 0 ? 1 : 0);
	if (stack_size > 0) {
		out.u64(stack_start);
		out.u32(stack_size);
		out.u32(stack_at);
	}
	stream(memory_list_stream, start);

	std::vector<Mapping> memory;
	if (full) {
		uint64_t total = 0;
		for (const Mapping& m : maps) {
			const uint64_t size = m.end - m.start;
			// total cannot pass the limit, so the subtraction does not wrap. After 200 MiB taken,
			// a 100 MiB mapping is passed over, but a later one of 50 MiB still fits.
			if (m.readable && m.writable && size <= full_memory_limit - total && m.path != "[vvar]" &&
			    m.path != "[vsyscall]") {
				memory.push_back(m);
				total += size;
			}
		}
		out.align(8);
		start = out.size();
		out.u64(memory.size());
		const uint32_t base_at = out.size();
		out.u64(0);
		for (const Mapping& m : memory) {
			out.u64(m.start);
			out.u64(m.end - m.start);
		}
		stream(memory64_list_stream, start);
		// The memory begins where the buffer ends, which is known only now. Anything appended
		// after this would make the offset wrong.
		out.patch64(base_at, out.size());
	}

	// The former file at path stays until the rename puts the complete dump there. A leftover part
	// file has to go first, because O_EXCL refuses an existing one.
	const std::string part = path + ".part";
	unlink(part.c_str());
	const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
	if (fd < 0) {
		return false;
	}
	bool ok = write_all(fd, out.bytes().data(), out.bytes().size());
	std::vector<uint8_t> chunk(1024 * 1024);
	// Order and sizes must match the table, since a reader finds a range by adding up the sizes
	// before it. A page unmapped in the meantime gives zeros and so keeps later ranges in place.
	for (const Mapping& m : memory) {
		for (uint64_t at = m.start; ok && at < m.end; at += chunk.size()) {
			const size_t n = std::min<uint64_t>(chunk.size(), m.end - at);
			read_memory(at, chunk.data(), n);
			ok = write_all(fd, chunk.data(), n);
		}
	}
	// close stands first so that it also runs after a failed write; its own error counts as a
	// failure too.
	ok = close(fd) == 0 && ok;
	if (!ok || rename(part.c_str(), path.c_str()) != 0) {
		unlink(part.c_str());
		return false;
	}
	return true;
}
} // namespace platform
