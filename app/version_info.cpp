/*
 * Composes the text that tells which build runs and on what machine. build_version_report gathers
 * the values into a Version_report and print_version_info writes them, so the printing depends
 * only on what it is given. Several functions come in such pairs: the shorter overload supplies
 * this build's or this processor's values and calls the one that takes them as arguments.
 * Processor data comes through a query function, and the small bit helpers reduce its registers to
 * feature tests and text.
 */
#include "app/version_info.h"

#include "build_revision.h"

#include <array>
#include <initializer_list>
#include <ostream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {
constexpr std::string_view product_name = "Lanterfel 0.9.2";
constexpr int build_number = 372;
constexpr std::string_view branch_name = "friend-mode";

#if defined(__x86_64__) || defined(_M_X64)
// Chosen at compile time, so it names the target of the build and not the processor the program
// finds itself on.
constexpr std::string_view build_architecture = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr std::string_view build_architecture = "arm64";
#elif defined(__i386__) || defined(_M_IX86)
constexpr std::string_view build_architecture = "x86";
#else
constexpr std::string_view build_architecture = "unknown";
#endif

#if defined(__clang__)
// Clang defines __GNUC__ as well, so it has to be tested before GCC.
constexpr std::string_view compiler_text = "Clang " __clang_version__;
#elif defined(__GNUC__)
constexpr std::string_view compiler_text = "GCC " __VERSION__;
#else
constexpr std::string_view compiler_text = "unknown compiler";
#endif

constexpr std::array<std::string_view, 5> compile_options = {"USE_TIMIDITY_MIDI", "USE_FMOPL_MIDI", "USE_MT32EMU_MIDI",
                                                             "USE_ORVANSTUDIO", "HAVE_ZIP_SUPPORT"};

// n must be below 32, since shifting a 32-bit value by its width or more is undefined.
bool bit(uint32_t value, unsigned n) {
	return ((value >> n) & 1u) != 0;
}

bool all_bits(uint32_t value, std::initializer_list<unsigned> bits) {
	for (unsigned n : bits) {
		if (!bit(value, n)) {
			return false;
		}
	}
	return true;
}

// Lowest byte first, as CPUID packs its text: 0x64636261 appends "abcd".
void append_register(std::string& text, uint32_t value) {
	for (int i = 0; i < 4; ++i) {
		text += static_cast<char>((value >> (8 * i)) & 0xFF);
	}
}

// The registers hold the text NUL-padded.
std::string until_nul(const std::string& text) {
	// Without a NUL, find gives npos and substr keeps the whole text.
	return text.substr(0, text.find('\0'));
}
} // namespace

int product_build_number() {
	return build_number;
}

std::string product_title() {
	return std::string(product_name) + " (build " + std::to_string(build_number) + ")";
}

void print_product_title(std::ostream& out) {
	out << product_title() << '\n';
}

Source_info build_source_info() {
	return Source_info{branch_name, Build_revision::revision, Build_revision::release_tag, Build_revision::source_url};
}

std::string_view git_revision_label(bool short_form) {
	return git_revision_label(Build_revision::revision, short_form);
}

// The result is a view into the given revision and is valid only as long as that text. A revision
// shorter than seven characters comes back whole.
std::string_view git_revision_label(std::string_view revision, bool short_form) {
	return short_form ? revision.substr(0, 7) : revision;
}

std::string source_info_text(bool short_form) {
	return source_info_text(build_source_info(), short_form);
}

std::string source_info_text(const Source_info& info, bool short_form) {
	std::string_view url = info.url;
	// Removing ".git" first exposes a slash in front of it to the next test: "a/b/.git" becomes
	// "a/b/" and then "a/b". This matters because "/tree/" is appended below with its own slash.
	if (url.ends_with(".git")) {
		url.remove_suffix(4);
	}
	if (url.ends_with('/')) {
		url.remove_suffix(1);
	}
	std::string text;
	text += "Git Branch: ";
	text += info.branch;
	text += "\nGit Revision: ";
	text += git_revision_label(info.revision, short_form);
	text += "\nGit Tag: ";
	text += info.tag;
	text += "\nSource url: ";
	text += url;
	if (short_form) {
		text += '\n';
	}
	text += "/tree/";
	text += info.tag;
	return text;
}

Cpuid_registers query_cpuid(uint32_t leaf, uint32_t subleaf) {
	Cpuid_registers r;
#if defined(__x86_64__) || defined(__i386__)
	// Leaves above the highest one answer with the highest's data on some
	// processors, so callers ask only below the maximum the processor gives.
	__cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
#else
	(void)leaf;
	(void)subleaf;
#endif
	return r;
}

// Each level requires the one below it. A processor that lacks only SSE4.2, bit 20 of leaf 1 ECX,
// is reported as level 1 even if it has the AVX-512 bits.
int x86_64_level(uint32_t leaf1_ecx, uint32_t leaf7_ebx, uint32_t extended1_ecx) {
	// Level 2: SSE3, SSSE3, CMPXCHG16B, SSE4.1, SSE4.2, POPCNT and LAHF-SAHF.
	const bool v2 = all_bits(leaf1_ecx, {0, 9, 13, 19, 20, 23}) && bit(extended1_ecx, 0);
	if (!v2) {
		return 1;
	}
	// Level 3: FMA, MOVBE, OSXSAVE, AVX, F16C; BMI1, AVX2, BMI2; LZCNT.
	const bool v3 =
	    all_bits(leaf1_ecx, {12, 22, 27, 28, 29}) && all_bits(leaf7_ebx, {3, 5, 8}) && bit(extended1_ecx, 5);
	// OSXSAVE reflects what the operating system has enabled, so the same processor can stay at
	// level 2 under a system that has not enabled it.
	if (!v3) {
		return 2;
	}
	// Level 4: AVX-512 F, DQ, CD, BW and VL.
	return all_bits(leaf7_ebx, {16, 17, 28, 30, 31}) ? 4 : 3;
}

bool report_cpu_features(std::ostream* out) {
	return report_cpu_features(out, query_cpuid);
}

bool report_cpu_features(std::ostream* out, const Cpuid_query& cpuid) {
	const Cpuid_registers leaf0 = cpuid(0, 0);
	const uint32_t highest = leaf0.eax;
	// Leaf 0 gives the highest basic leaf in EAX. Zero is also what query_cpuid gives where there
	// is no CPUID; the report then writes nothing and does not claim that SSE is missing.
	if (highest == 0) {
		return false;
	}
	const uint32_t highest_extended = cpuid(0x80000000u, 0).eax;
	const Cpuid_registers leaf1 = cpuid(1, 0);
	// This leaf and the extended one below are asked for only when the reported maximum covers
	// them. Otherwise their registers count as 0, which x86_64_level reads as features absent.
	const uint32_t leaf7_ebx = highest > 6 ? cpuid(7, 0).ebx : 0;
	const uint32_t extended1_ecx = highest_extended > 0x80000000u ? cpuid(0x80000001u, 0).ecx : 0;

	const bool has_sse = bit(leaf1.edx, 25);
	const bool has_sse2 = bit(leaf1.edx, 26);
	if (out == nullptr) {
		return !has_sse || !has_sse2;
	}

	std::string vendor;
	// CPUID spreads the vendor text over EBX, EDX and ECX in that order, which is not the order of
	// the brand registers below.
	append_register(vendor, leaf0.ebx);
	append_register(vendor, leaf0.edx);
	append_register(vendor, leaf0.ecx);
	std::string brand;
	// The brand is 48 bytes long, 16 from each of three leaves. If the maximum does not reach the
	// last of them, it stays empty and nothing follows the comma.
	if (highest_extended >= 0x80000004u) {
		for (uint32_t leaf = 0x80000002u; leaf <= 0x80000004u; ++leaf) {
			const Cpuid_registers r = cpuid(leaf, 0);
			append_register(brand, r.eax);
			append_register(brand, r.ebx);
			append_register(brand, r.ecx);
			append_register(brand, r.edx);
		}
	}
	std::ostream& o = *out;
	o << "CPUID: " << until_nul(vendor) << ", " << until_nul(brand) << '\n';
	// The fields are printed raw, with base and extended parts kept apart. For 0x000906EA the
	// stepping is 10, the family 6, the model 14 and the extended model 9.
	const uint32_t eax = leaf1.eax;
	o << "stepping: " << (eax & 0xF) << '\n';
	o << "type: " << ((eax >> 12) & 0x3) << '\n';
	o << "family: " << ((eax >> 8) & 0xF) << '\n';
	o << "ext family: " << ((eax >> 20) & 0xFF) << '\n';
	o << "model: " << ((eax >> 4) & 0xF) << '\n';
	o << "ext model: " << ((eax >> 16) & 0xF) << '\n';
	o << (has_sse ? "SSE: supported" : "WARNING SSE REQUIRED BUT NOT SUPPORTED BY THIS CPU") << '\n';
	o << (has_sse2 ? "SSE2: supported" : "WARNING SSE2 REQUIRED BUT NOT SUPPORTED BY THIS CPU") << '\n';
	switch (x86_64_level(leaf1.ecx, leaf7_ebx, extended1_ecx)) {
	case 4:
		o << "X86-64-v4 supported\n";
		break;
	case 3:
		o << "X86-64-v3 supported\n";
		break;
	case 2:
		o << "X86-64-v2 supported\n";
		break;
	default:
		o << "Baseline X86-64 supported\n";
		break;
	}
	return !has_sse || !has_sse2;
}

// Desktop and server systems share version numbers, so the workstation flag picks the table first:
// 6.1 is "7" in one and "Windows Server 2008 R2" in the other.
std::string windows_edition(const Windows_version& v) {
	if (v.workstation) {
		switch (v.major) {
		case 4:
			return "NT4";
		case 5:
			return v.minor == 0 ? "2000" : (v.minor == 1 || v.minor == 2) ? "XP" : "Unknown NT";
		case 6:
			switch (v.minor) {
			case 0:
				return "Vista";
			case 1:
				return "7";
			case 2:
				return "8";
			case 3:
				return "8.1";
			default:
				return "Unknown NT";
			}
		case 10:
			// Windows 11 still reports major version 10, so only the build tells them apart: 22000
			// gives "11" and 19045 gives "10".
			return v.build > 21999 ? "11" : "10";
		default:
			// Majors up to 3 are plain "NT"; others without a case of their own, such as 7, are
			// unknown.
			return v.major <= 3 ? "NT" : "Unknown NT";
		}
	}
	switch (v.major) {
	case 4:
		return "NT4 Server";
	case 5:
		return v.minor == 0 ? "2000 Server" : v.minor == 2 ? " Windows Server 2003" : "Unknown NT Server";
	case 6:
		switch (v.minor) {
		case 0:
			return "Windows Server 2008";
		case 1:
			return "Windows Server 2008 R2";
		case 2:
			return "Windows Server 2012";
		case 3:
			return "Windows Server 2012 R2";
		default:
			return "Unknown NT Server";
		}
	case 10:
		// The limits lie between the releases' builds: 14393 gives "Server 2016", 17763 "Server
		// 2019" and 20348 "Server 2022".
		return v.build <= 17000 ? "Server 2016" : v.build <= 18999 ? "Server 2019" : "Server 2022";
	default:
		return v.major <= 3 ? "NT Server" : "Unknown NT Server";
	}
}

std::string windows_platform_line(const Windows_version& v) {
	std::string line = "Platform: Windows " + windows_edition(v);
	if (!v.service_pack.empty()) {
		line += " " + v.service_pack;
	}
	// Only the low 16 bits of the build are printed: 0x155F0 appears as 22000.
	line += " Version " + std::to_string(v.major) + "." + std::to_string(v.minor) + " Build " +
	        std::to_string(v.build & 0xFFFF) + " ";
	if (v.has_processor_info) {
		switch (v.architecture) {
		case 0:
			line += "x86 ";
			break;
		case 5:
			line += "ARM ";
			break;
		case 6:
			line += "IA64 ";
			break;
		case 9:
			line += "x64 ";
			break;
		case 12:
			line += "ARM64 ";
			break;
		default:
			line += "UnknownArch ";
			break;
		}
		line += std::to_string(v.processors) + " Processors";
	}
	return line;
}

// Each optional part brings its own leading space, so a missing one leaves no gap: with only the
// machine "arm64" known the line is "Platform: Unknown arm64".
std::string system_platform_line(const platform::System_description& system) {
	std::string line = "Platform: " + (system.name.empty() ? std::string("Unknown") : system.name);
	if (!system.release.empty()) {
		line += " Version " + system.release;
	}
	if (!system.machine.empty()) {
		line += " " + system.machine;
	}
	if (system.processors != 0) {
		line += " " + std::to_string(system.processors) + " Processors";
	}
	return line;
}

Version_report build_version_report() {
	Version_report report;
	report.engine_version = LNTF_VERSION;
	report.source = build_source_info();
	report.architecture = build_architecture;
	report.cpuid = query_cpuid;
	// These macros give the time this source file was compiled, so the text does not change when
	// only other files are rebuilt.
	report.built_at = __DATE__ " " __TIME__;
	report.options.assign(compile_options.begin(), compile_options.end());
	report.compiler = compiler_text;
	report.platform_line = system_platform_line(platform::describe_system());
	return report;
}

std::ostream& print_version_info(std::ostream& out) {
	return print_version_info(out, build_version_report());
}

std::ostream& print_version_info(std::ostream& out, const Version_report& report) {
	out << "Orvan version " << report.engine_version << '\n';
	out << source_info_text(report.source, false) << '\n';
	out << "Build Architecture: " << report.architecture << '\n';
	// Calling an empty std::function throws, so a report without a query leaves out the processor
	// section and goes on with the rest.
	if (report.cpuid) {
		report_cpu_features(&out, report.cpuid);
	}
	out << "Built at: " << report.built_at << '\n';
	out << "Compile-time options: ";
	for (size_t i = 0; i < report.options.size(); ++i) {
		out << (i ? ", " : "") << report.options[i];
	}
	out << '\n';
	out << "Compiler: " << report.compiler << '\n';
	out << '\n';
	out << report.platform_line << '\n';
	out.flush();
	return out;
}
