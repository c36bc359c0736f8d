#ifndef LNTF_TESTS_SUPPORT_MINIDUMP_READER_H
#define LNTF_TESTS_SUPPORT_MINIDUMP_READER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reads a minidump by the published layout, apart from the engine's writer:
// every offset and size is checked against the file, so that a damaged dump
// gives an error text rather than wrong values.
namespace test_support {

struct Minidump_thread {
	uint32_t id = 0;
	uint64_t stack_start = 0;
	std::vector<uint8_t> stack;
	uint64_t rip = 0;
	uint64_t rsp = 0;
};

struct Minidump_module {
	uint64_t base = 0;
	uint32_t size = 0;
	std::string name;
};

struct Minidump_range {
	uint64_t start = 0;
	uint64_t size = 0;
};

struct Minidump {
	uint64_t flags = 0; // the dump type
	uint16_t architecture = 0;
	uint32_t platform = 0;
	uint32_t processors = 0;
	uint32_t exception_thread = 0;
	uint32_t exception_code = 0;
	uint64_t exception_address = 0;
	std::vector<uint64_t> exception_parameters;
	uint32_t context_flags = 0;
	uint64_t context_rip = 0;
	uint64_t context_rsp = 0;
	std::vector<Minidump_thread> threads;
	std::vector<Minidump_module> modules;
	std::vector<Minidump_range> memory; // the full dump's ranges
	uint64_t memory_bytes = 0;          // their bytes present in the file
};

std::optional<Minidump> read_minidump(const std::string& path, std::string& error);
} // namespace test_support

#endif
