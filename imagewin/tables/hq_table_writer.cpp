// Expands the compact hq rule tables into one header per scaler, at build
// time: the expansion run by the compiler itself takes both compilers far
// past their constant-evaluation limits, and minutes a file when raised.
//   hq_table_writer <output folder>
// writes hq2x_table.h, hq3x_table.h and hq4x_table.h there, each the 256
// rows of its table and their distinct rows as constant data.
#include "imagewin/hq2x_rules.h"
#include "imagewin/hq3x_rules.h"
#include "imagewin/hq4x_rules.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {
void write_mix(std::ostream& out, const Hq_mix& m) {
	out << "{{";
	for (int t = 0; t < 3; ++t) {
		out << (t ? ", " : "") << '{' << int{m.term[t].n} << ", " << int{m.term[t].w} << '}';
	}
	out << "}, " << int{m.terms} << ", " << int{m.d} << '}';
}

template <size_t N> void write_bytes(std::ostream& out, const std::array<uint8_t, N>& bytes) {
	out << "{{";
	for (size_t i = 0; i < N; ++i) {
		out << (i ? (i % 32 ? ", " : ",\n      ") : "") << int{bytes[i]};
	}
	out << "}}";
}

template <int Side> std::string table_header(int k, const Hq_table<Side>& rows) {
	const Hq_rules::Distinct d = Hq_rules::distinct(rows);
	std::ostringstream out;
	const std::string name = "hq" + std::to_string(k) + "x";
	const std::string guard = "LNTF_GENERATED_HQ" + std::to_string(k) + "X_TABLE_H";
	out << "// Written at build time by hq_table_writer from imagewin/" << name << "_rules.h.\n"
	    << "#ifndef " << guard << "\n#define " << guard << "\n\n#include \"imagewin/hq_rules.h\"\n\n"
	    << "// Rows by difference pattern: per cell {j, k, x, y}, a mixture {terms {n, w}, count, d}.\n"
	    << "inline constexpr Hq_table<" << Side << "> " << name << "_rules{{\n";
	for (const Hq_row<Side>& row : rows) {
		out << "    {{";
		for (int c = 0; c < Side * Side; ++c) {
			const Hq_rule& r = row.cell[c];
			out << (c ? ",\n      " : "") << '{' << int{r.j} << ", " << int{r.k} << ", ";
			write_mix(out, r.x);
			out << ", ";
			write_mix(out, r.y);
			out << '}';
		}
		out << "}},\n";
	}
	out << "}};\n\ninline constexpr Hq_rules::Distinct " << name << "_distinct{" << d.count << ",\n    ";
	write_bytes(out, d.index);
	out << ",\n    ";
	write_bytes(out, d.first);
	out << "};\n\n#endif\n";
	return out.str();
}

// Left alone when unchanged, so that nothing rebuilds for nothing.
bool write_file(const std::filesystem::path& path, const std::string& text) {
	{
		std::ifstream in(path, std::ios::binary);
		std::ostringstream old;
		old << in.rdbuf();
		if (in && old.str() == text) {
			return true;
		}
	}
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << text;
	out.close();
	return static_cast<bool>(out);
}
} // namespace

int main(int argc, char** argv) {
	if (argc != 2) {
		std::cerr << "usage: hq_table_writer <output folder>\n";
		return 2;
	}
	const std::filesystem::path dir = argv[1];
	std::error_code ec;
	std::filesystem::create_directories(dir, ec);
	try {
		const bool ok = write_file(dir / "hq2x_table.h", table_header(2, Hq2x_rules::expand())) &&
		                write_file(dir / "hq3x_table.h", table_header(3, Hq3x_rules::expand())) &&
		                write_file(dir / "hq4x_table.h", table_header(4, Hq4x_rules::expand()));
		if (!ok) {
			std::cerr << "hq_table_writer: cannot write in " << dir << '\n';
			return 1;
		}
	} catch (const Hq_rules::Bad_rule&) {
		std::cerr << "hq_table_writer: a rule of the compact tables is malformed\n";
		return 1;
	}
	return 0;
}
