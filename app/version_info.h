#ifndef LNTF_APP_VERSION_INFO_H
#define LNTF_APP_VERSION_INFO_H

#include "platform/system_info.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

// Which build of the program runs, and on what: for the start-up log, the
// --version option, the version files of the gamedat folder and the About box.

// 372: also what the update checker is told.
int product_build_number();
// "Lanterfel 0.9.2 (build 372)".
std::string product_title();
// The title and a line feed.
void print_product_title(std::ostream& out);

// Where the sources of a build came from.
struct Source_info {
	std::string_view branch;
	std::string_view revision; // forty lower-case hex digits
	std::string_view tag;
	std::string_view url; // the repository's web address
};
// This build's: the revision of the checkout it was configured from, and the
// release tag and address it was configured with.
Source_info build_source_info();

// The first seven characters of the revision in the short form, else all of it.
std::string_view git_revision_label(bool short_form);
std::string_view git_revision_label(std::string_view revision, bool short_form);
// Branch, revision, tag and address lines (no final line feed); the short
// form, for the About box, breaks the address line before "/tree/".
std::string source_info_text(bool short_form);
std::string source_info_text(const Source_info& info, bool short_form);

// The four registers one CPUID leaf answers with.
struct Cpuid_registers {
	uint32_t eax = 0;
	uint32_t ebx = 0;
	uint32_t ecx = 0;
	uint32_t edx = 0;
};
using Cpuid_query = std::function<Cpuid_registers(uint32_t leaf, uint32_t subleaf)>;
// This processor's answer; all zeros where there is no CPUID.
Cpuid_registers query_cpuid(uint32_t leaf, uint32_t subleaf);

// The x86-64 instruction-set level (1 baseline, 2 to 4 the levels v2 to v4)
// that leaf 1 ECX, leaf 7 EBX and leaf 0x80000001 ECX show.
int x86_64_level(uint32_t leaf1_ecx, uint32_t leaf7_ebx, uint32_t extended1_ecx);
// True when the processor lacks SSE or SSE2. With a stream it also writes the
// processor's identity, family, SSE support and instruction-set level.
bool report_cpu_features(std::ostream* out);
bool report_cpu_features(std::ostream* out, const Cpuid_query& cpuid);

// What the Windows version query tells: the edition and build, and the
// processors when the system information could be had.
struct Windows_version {
	uint32_t major = 0;
	uint32_t minor = 0;
	uint32_t build = 0;
	bool workstation = true;
	std::string service_pack;
	bool has_processor_info = false;
	int architecture = 0; // 0 x86, 5 ARM, 6 IA64, 9 x64, 12 ARM64
	unsigned processors = 0;
};
// "10", "11", "Server 2019" ...
std::string windows_edition(const Windows_version& version);
// "Platform: Windows ..." (no line feed).
std::string windows_platform_line(const Windows_version& version);
// "Platform: Linux Version 6.1.0 x86_64 8 Processors" (no line feed).
std::string system_platform_line(const platform::System_description& system);

// What the version report is made of, so that other values can be passed.
struct Version_report {
	std::string_view engine_version;
	Source_info source;
	std::string_view architecture;
	Cpuid_query cpuid;
	std::string_view built_at; // date and time
	std::vector<std::string_view> options;
	std::string_view compiler;
	std::string platform_line;
};
// This build on this machine.
Version_report build_version_report();

// The whole report, every line ended; flushes the stream and gives it back.
std::ostream& print_version_info(std::ostream& out);
std::ostream& print_version_info(std::ostream& out, const Version_report& report);

#endif
