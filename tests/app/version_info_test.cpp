// The version report: title, source information, processor lines, platform
// line and the whole report, each from the inputs it is built from.
#include "app/version_info.h"

#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>

namespace {

// The number and the title are fixed here on purpose, so a new version has to change them,
// together with the update check's tests, which count 372 as the running build.
TEST(Product_title, NamesTheProductAndItsBuild) {
	EXPECT_EQ(product_build_number(), 372);
	EXPECT_EQ(product_title(), "Lanterfel 0.9.2 (build 372)");
	std::ostringstream out;
	print_product_title(out);
	EXPECT_EQ(out.str(), "Lanterfel 0.9.2 (build 372)\n");
}

// The two forms differ in the revision, which the short one cuts to its first seven digits. A
// closing ".git" is gone from the address in both, and the tag becomes the end of the link.
TEST(Source_info, FullAndShortForms) {
	const Source_info info{"friend-mode", "0123456789abcdef0123456789abcdef01234567", "v1.2",
	                       "https://example.org/lanterfel.git"};
	EXPECT_EQ(source_info_text(info, false), "Git Branch: friend-mode\n"
	                                         "Git Revision: 0123456789abcdef0123456789abcdef01234567\n"
	                                         "Git Tag: v1.2\n"
	                                         "Source url: https://example.org/lanterfel/tree/v1.2");
	EXPECT_EQ(source_info_text(info, true), "Git Branch: friend-mode\n"
	                                        "Git Revision: 0123456\n"
	                                        "Git Tag: v1.2\n"
	                                        "Source url: https://example.org/lanterfel\n/tree/v1.2");
}

TEST(Source_info, TheAddressLosesATrailingDotGitThenATrailingSlash) {
	struct Case {
		const char* url;
		const char* shown;
	};
	const Case cases[] = {
	    {"https://h/r.git", "https://h/r"},      {"https://h/r/", "https://h/r"},
	    {"https://h/r.git/", "https://h/r.git"}, // the ".git" test comes first
	    {"https://h/r", "https://h/r"},          {"", ""},
	};
	for (const Case& c : cases) {
		const Source_info info{"b", "0000000000000000000000000000000000000000", "t", c.url};
		const std::string text = source_info_text(info, false);
		// The address is the last line of the text and has no line break after it, so comparing
		// the end is enough.
		EXPECT_TRUE(text.ends_with(std::string("Source url: ") + c.shown + "/tree/t")) << c.url << "\n" << text;
	}
}

// This reads the values compiled into the running binary, so it passes just for a build that was
// given a full revision and the branch friend-mode.
TEST(Source_info, TheBuildsRevisionIsFortyHexDigits) {
	const std::string_view full = git_revision_label(false);
	// An ASSERT, since the short label is compared with the first seven characters of this text.
	ASSERT_EQ(full.size(), 40u);
	EXPECT_EQ(full.find_first_not_of("0123456789abcdef"), std::string_view::npos) << full;
	EXPECT_EQ(git_revision_label(true), full.substr(0, 7));
	EXPECT_EQ(build_source_info().branch, "friend-mode");
	EXPECT_NE(source_info_text(false).find(std::string("Git Revision: ") + std::string(full) + "\n"),
	          std::string::npos);
}

// A processor that answers from a table; leaves it lacks answer with zeros.
struct Fake_cpu {
	std::map<uint32_t, Cpuid_registers> leaves;
	// The returned function keeps a pointer to this object, not a copy of the table. The Fake_cpu
	// has to outlive it, and later changes to leaves are seen by it. The second argument, the
	// sub-leaf, is ignored.
	Cpuid_query query() const {
		return [this](uint32_t leaf, uint32_t) {
			auto it = leaves.find(leaf);
			return it == leaves.end() ? Cpuid_registers{} : it->second;
		};
	}
};

// Packs four characters with the first in the lowest byte, the way CPUID returns text in its
// registers: "Genu" becomes 0x756E6547. The step through uint8_t keeps a character above 0x7F from
// spreading its sign bit over the higher bytes.
uint32_t chars(const char* four) {
	return uint32_t(uint8_t(four[0])) | uint32_t(uint8_t(four[1])) << 8 | uint32_t(uint8_t(four[2])) << 16 |
	       uint32_t(uint8_t(four[3])) << 24;
}

// Bits of leaf 1's EDX: 25 is SSE and 26 is SSE2.
constexpr uint32_t sse_and_sse2 = (1u << 25) | (1u << 26);
// Leaf 1's ECX for level 2: SSE3, SSSE3, CMPXCHG16B, SSE4.1, SSE4.2 and POPCNT, from the lowest
// bit up.
constexpr uint32_t v2_ecx = (1u << 0) | (1u << 9) | (1u << 13) | (1u << 19) | (1u << 20) | (1u << 23);
// Level 3 adds FMA, MOVBE, OSXSAVE, AVX and F16C to the level 2 bits, so clearing one of the lower
// bits in this value also breaks level 3.
constexpr uint32_t v3_ecx = v2_ecx | (1u << 12) | (1u << 22) | (1u << 27) | (1u << 28) | (1u << 29);
// Leaf 7's EBX: BMI1, AVX2 and BMI2 for level 3; the next constant adds the AVX-512 parts F, DQ,
// CD, BW and VL for level 4.
constexpr uint32_t v3_ebx7 = (1u << 3) | (1u << 5) | (1u << 8);
constexpr uint32_t v4_ebx7 = v3_ebx7 | (1u << 16) | (1u << 17) | (1u << 28) | (1u << 30) | (1u << 31);
// This bit and the next come from ECX of the extended leaf 0x80000001, so a processor without that
// leaf cannot get past level 1.
constexpr uint32_t lahf = 1u << 0;
constexpr uint32_t lzcnt = 1u << 5;

TEST(Cpu_features, InstructionSetLevels) {
	struct Case {
		uint32_t ecx1, ebx7, ext_ecx;
		int level;
		const char* why;
	};
	// Most rows take one bit away from a full set, and the level has to drop to the one below. The
	// levels build on each other: the last row has every level 4 bit but lacks SSE3, which level 2
	// needs, and so falls to 1.
	const Case cases[] = {
	    {0, 0, 0, 1, "nothing"},
	    {v2_ecx, 0, lahf, 2, "the v2 set"},
	    {v2_ecx, 0, 0, 1, "v2 without LAHF-SAHF"},
	    {v2_ecx & ~(1u << 20), 0, lahf, 1, "v2 without SSE4.2"},
	    {v2_ecx & ~(1u << 13), 0, lahf, 1, "v2 without CMPXCHG16B"},
	    {(v2_ecx & ~(1u << 20)) | (1u << 22), 0, lahf, 1, "MOVBE does not stand in for SSE4.2"},
	    {v3_ecx, v3_ebx7, lahf | lzcnt, 3, "the v3 set"},
	    {v3_ecx & ~(1u << 28), v3_ebx7, lahf | lzcnt, 2, "no AVX: only v3 and v4 are gated"},
	    {v3_ecx, v3_ebx7, lahf, 2, "v3 without LZCNT"},
	    {v3_ecx, v3_ebx7 & ~(1u << 5), lahf | lzcnt, 2, "v3 without AVX2"},
	    {v3_ecx, v4_ebx7, lahf | lzcnt, 4, "the v4 set"},
	    {v3_ecx, v4_ebx7 & ~(1u << 31), lahf | lzcnt, 3, "v4 without AVX-512 VL"},
	    {v3_ecx & ~(1u << 0), v4_ebx7, lahf | lzcnt, 1, "v4 features without SSE3"},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(x86_64_level(c.ecx1, c.ebx7, c.ext_ecx), c.level) << c.why;
	}
}

// A level 3 processor with every leaf the report reads. Tests change single registers of a copy,
// so the numbers here and the text in sample_cpu_lines have to be changed together.
Fake_cpu sample_cpu() {
	Fake_cpu cpu;
	// The first register is the highest basic leaf, 7, without which leaf 7 would not count. The
	// vendor text is read in the order EBX, EDX, ECX, so its last part, "ntel", stands in the
	// third place and "ineI" in the fourth.
	cpu.leaves[0] = {7, chars("Genu"), chars("ntel"), chars("ineI")};
	// stepping 3, model 0xA, family 6, type 1, ext model 9, ext family 0x12.
	cpu.leaves[1] = {(0x12u << 20) | (9u << 16) | (1u << 12) | (6u << 8) | (0xAu << 4) | 3u, 0, v3_ecx, sse_and_sse2};
	cpu.leaves[7] = {0, v3_ebx7, 0, 0};
	// The highest extended leaf is the last of the three that hold the brand text.
	cpu.leaves[0x80000000u] = {0x80000004u, 0, 0, 0};
	cpu.leaves[0x80000001u] = {0, 0, lahf | lzcnt, 0};
	// The brand fills three leaves of 16 bytes, 48 in all. The 19 characters replace as many
	// zeros, so the length stays 48 and the loop can read every part; the report has to stop at
	// the first zero.
	std::string brand(48, '\0');
	brand.replace(0, 19, "Test Processor 3000");
	for (uint32_t i = 0; i < 3; ++i) {
		const char* p = brand.data() + 16 * i;
		cpu.leaves[0x80000002u + i] = {chars(p), chars(p + 4), chars(p + 8), chars(p + 12)};
	}
	return cpu;
}

// What the sample processor's lines read.
const std::string sample_cpu_lines = "CPUID: GenuineIntel, Test Processor 3000\n"
                                     "stepping: 3\n"
                                     "type: 1\n"
                                     "family: 6\n"
                                     "ext family: 18\n"
                                     "model: 10\n"
                                     "ext model: 9\n"
                                     "SSE: supported\n"
                                     "SSE2: supported\n"
                                     "X86-64-v3 supported\n";

TEST(Cpu_features, TheProcessorLines) {
	const Fake_cpu cpu = sample_cpu();
	std::ostringstream out;
	// The result says whether something required is lacking, so false is the good answer. The
	// numbers are printed as the fields hold them: the extended family 0x12 is shown as 18 and is
	// not added to the family.
	EXPECT_FALSE(report_cpu_features(&out, cpu.query()));
	EXPECT_EQ(out.str(), sample_cpu_lines);
}

TEST(Cpu_features, MissingSseIsWarnedAndReported) {
	struct Case {
		uint32_t edx;
		bool lacking;
		const char* sse_line;
		const char* sse2_line;
	};
	const Case cases[] = {
	    {sse_and_sse2, false, "SSE: supported", "SSE2: supported"},
	    {1u << 25, true, "SSE: supported", "WARNING SSE2 REQUIRED BUT NOT SUPPORTED BY THIS CPU"},
	    {1u << 26, true, "WARNING SSE REQUIRED BUT NOT SUPPORTED BY THIS CPU", "SSE2: supported"},
	};
	for (const Case& c : cases) {
		Fake_cpu cpu = sample_cpu();
		// Just the SSE bits change, so the two lines looked for are the part of the report that
		// differs between the cases.
		cpu.leaves[1].edx = c.edx;
		std::ostringstream out;
		EXPECT_EQ(report_cpu_features(&out, cpu.query()), c.lacking);
		// Without a stream nothing is written, but the processor is still judged.
		EXPECT_EQ(report_cpu_features(nullptr, cpu.query()), c.lacking) << "the test alone gives the same";
		EXPECT_NE(out.str().find(std::string(c.sse_line) + "\n" + c.sse2_line + "\n"), std::string::npos) << out.str();
	}
}

TEST(Cpu_features, LeavesBeyondTheHighestAreNotRead) {
	Fake_cpu cpu = sample_cpu();
	cpu.leaves[0].eax = 6;                     // no leaf 7: its AVX2 bits do not count
	cpu.leaves[0x80000000u].eax = 0x80000000u; // no extended leaves: no brand, no LAHF
	std::ostringstream out;
	// Both limits matter for the last line. The registers for leaf 7 and the extended leaves are
	// still in the table, yet without LAHF-SAHF even level 2 is out of reach, so the baseline line
	// is printed.
	report_cpu_features(&out, cpu.query());
	EXPECT_TRUE(out.str().starts_with("CPUID: GenuineIntel, \n")) << out.str();
	EXPECT_TRUE(out.str().ends_with("Baseline X86-64 supported\n")) << out.str();

	// An empty table answers leaf 0 with zeros. The report then ends before it looks for SSE,
	// which is why nothing counts as lacking here.
	Fake_cpu none;
	std::ostringstream silent;
	EXPECT_FALSE(report_cpu_features(&silent, none.query()));
	EXPECT_EQ(silent.str(), "") << "a highest leaf of 0 writes nothing";
}

TEST(Platform_line, WindowsEditions) {
	struct Case {
		uint32_t major, minor, build;
		bool workstation;
		const char* edition;
	};
	// The same version number can name different editions: the workstation flag splits the table
	// in two, and for 10.0 the build decides. On a workstation 21999 is still 10 and 22000 is 11;
	// on a server 17000 is 2016, 17763 is 2019 and 20348 is 2022. The names are compared to the
	// letter, including the space that begins the one for 5.2.
	const Case cases[] = {
	    {3, 51, 1057, true, "NT"},
	    {4, 0, 1381, true, "NT4"},
	    {5, 0, 2195, true, "2000"},
	    {5, 1, 2600, true, "XP"},
	    {5, 2, 3790, true, "XP"},
	    {5, 3, 0, true, "Unknown NT"},
	    {6, 0, 6002, true, "Vista"},
	    {6, 1, 7601, true, "7"},
	    {6, 2, 9200, true, "8"},
	    {6, 3, 9600, true, "8.1"},
	    {6, 4, 0, true, "Unknown NT"},
	    {10, 0, 21999, true, "10"},
	    {10, 0, 22000, true, "11"},
	    {11, 0, 0, true, "Unknown NT"},
	    {3, 51, 0, false, "NT Server"},
	    {4, 0, 0, false, "NT4 Server"},
	    {5, 0, 0, false, "2000 Server"},
	    {5, 1, 0, false, "Unknown NT Server"},
	    {5, 2, 0, false, " Windows Server 2003"},
	    {6, 0, 0, false, "Windows Server 2008"},
	    {6, 1, 0, false, "Windows Server 2008 R2"},
	    {6, 2, 0, false, "Windows Server 2012"},
	    {6, 3, 0, false, "Windows Server 2012 R2"},
	    {6, 5, 0, false, "Unknown NT Server"},
	    {10, 0, 14393, false, "Server 2016"},
	    {10, 0, 17000, false, "Server 2016"},
	    {10, 0, 17763, false, "Server 2019"},
	    {10, 0, 18999, false, "Server 2019"},
	    {10, 0, 20348, false, "Server 2022"},
	    {12, 0, 0, false, "Unknown NT Server"},
	};
	for (const Case& c : cases) {
		Windows_version v;
		v.major = c.major;
		v.minor = c.minor;
		v.build = c.build;
		v.workstation = c.workstation;
		EXPECT_EQ(windows_edition(v), c.edition) << c.major << "." << c.minor << " build " << c.build;
	}
}

TEST(Platform_line, WindowsLine) {
	// One record is changed step by step, so each line expected below also depends on the values
	// set before it. Without processor details the line ends in a blank after the build.
	Windows_version v;
	v.major = 10;
	v.minor = 0;
	v.build = 19045;
	EXPECT_EQ(windows_platform_line(v), "Platform: Windows 10 Version 10.0 Build 19045 ");
	v.has_processor_info = true;
	v.architecture = 9;
	v.processors = 8;
	EXPECT_EQ(windows_platform_line(v), "Platform: Windows 10 Version 10.0 Build 19045 x64 8 Processors");
	v.major = 6;
	v.minor = 1;
	v.build = 0x10000 + 7601; // only the low 16 bits are shown
	EXPECT_EQ(windows_platform_line(v), "Platform: Windows 7 Version 6.1 Build 7601 x64 8 Processors");
	v.major = 5;
	v.minor = 1;
	v.build = 2600;
	v.service_pack = "Service Pack 3";
	// The value 9 was shown as x64 above; a value without a name gives "UnknownArch" instead of
	// leaving the word out.
	v.architecture = 3;
	v.processors = 1;
	EXPECT_EQ(windows_platform_line(v),
	          "Platform: Windows XP Service Pack 3 Version 5.1 Build 2600 UnknownArch 1 Processors");
}

TEST(Platform_line, FromTheSystemQuery) {
	platform::System_description d{"Linux", "6.1.0", "x86_64", 8};
	EXPECT_EQ(system_platform_line(d), "Platform: Linux Version 6.1.0 x86_64 8 Processors");
	EXPECT_EQ(system_platform_line(platform::System_description{}), "Platform: Unknown");

	// The real machine's answer differs from one to the next, so just what has to hold everywhere
	// is checked.
	const platform::System_description here = platform::describe_system();
	EXPECT_FALSE(here.name.empty());
	EXPECT_GT(here.processors, 0u);
}

// Every part of the report is given, the processor included, so the whole text can be compared on
// any machine.
TEST(Version_report, IsBuiltFromItsInputs) {
	Version_report report;
	report.engine_version = "1.2.3";
	report.source = {"friend-mode", "0123456789abcdef0123456789abcdef01234567", "v9", "https://h/r.git"};
	report.architecture = "x86_64";
	const Fake_cpu cpu = sample_cpu();
	// The function refers to cpu, which therefore has to live until the report has been printed.
	report.cpuid = cpu.query();
	report.built_at = "Jan  2 2025 03:04:05";
	report.options = {"A", "B", "C"};
	report.compiler = "GCC 12";
	report.platform_line = "Platform: Test";
	std::ostringstream out;
	// The stream itself comes back, so that calls can be chained.
	EXPECT_EQ(&print_version_info(out, report), &out);
	EXPECT_EQ(out.str(), "Orvan version 1.2.3\n"
	                     "Git Branch: friend-mode\n"
	                     "Git Revision: 0123456789abcdef0123456789abcdef01234567\n"
	                     "Git Tag: v9\n"
	                     "Source url: https://h/r/tree/v9\n"
	                     "Build Architecture: x86_64\n" +
	                         sample_cpu_lines +
	                         "Built at: Jan  2 2025 03:04:05\n"
	                         "Compile-time options: A, B, C\n"
	                         "Compiler: GCC 12\n"
	                         "\n"
	                         "Platform: Test\n");
}

TEST(Version_report, ThisBuildsReport) {
	// The processor lines, the build time and the compiler depend on the machine, so just the
	// fixed parts are looked for: the start, the options in their order, the blank line before the
	// platform and the end.
	std::ostringstream out;
	print_version_info(out);
	const std::string text = out.str();
	EXPECT_TRUE(text.starts_with(std::string("Orvan version ") + LNTF_VERSION + "\nGit Branch: friend-mode\n")) << text;
	EXPECT_NE(text.find("\nCompile-time options: USE_TIMIDITY_MIDI, USE_FMOPL_MIDI, USE_MT32EMU_MIDI, "
	                    "USE_ORVANSTUDIO, HAVE_ZIP_SUPPORT\n"),
	          std::string::npos);
	EXPECT_NE(text.find("\n\nPlatform: "), std::string::npos);
	EXPECT_TRUE(text.ends_with(" Processors\n")) << text;
}

} // namespace
