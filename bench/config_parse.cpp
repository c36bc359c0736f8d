// Reading the configuration file: one parse of a 1 MiB settings text, shaped
// like a real one (sections, comments, leaves with short values, entities).
#include "conf/config_node.h"
#include "conf/config_store.h"

#include <benchmark/benchmark.h>
#ifdef LNTF_HAVE_EXPAT
#include <expat.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
std::string settings_text(std::size_t target_size) {
	std::string text = "<config>\n";
	for (int section = 0; text.size() < target_size; ++section) {
		text += "  <!-- section " + std::to_string(section) + " -->\n";
		text += "  <section" + std::to_string(section) + ">\n";
		for (int key = 0; key < 16; ++key) {
			text += "    <key" + std::to_string(key) + ">";
			text += key % 4 == 0 ? "yes" : key % 4 == 1 ? std::to_string(section * 16 + key) : "Tom &amp; Jerry";
			text += "</key" + std::to_string(key) + ">\n";
		}
		text += "    <flag/>\n  </section" + std::to_string(section) + ">\n";
	}
	return text + "</config>\n";
}

void BM_ParseConfigText(benchmark::State& state) {
	const std::string text = settings_text(1 << 20);
	for (auto _ : state) {
		Config_node root;
		std::size_t pos = 1;
		root.parse(text, pos);
		benchmark::DoNotOptimize(root.children.size());
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseConfigText);

void BM_DumpConfigTree(benchmark::State& state) {
	const std::string text = settings_text(1 << 20);
	Config_node root;
	std::size_t pos = 1;
	root.parse(text, pos);
	for (auto _ : state) {
		benchmark::DoNotOptimize(root.dump(0));
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DumpConfigTree);

// The whole road of the settings file at start-up: read line by line, then
// parsed into the store's tree.
void BM_ReadConfigFile(benchmark::State& state) {
	const std::string text = settings_text(1 << 20);
	const auto path = std::filesystem::temp_directory_path() / ("lntf-bench-" + std::to_string(getpid()) + ".cfg");
	std::ofstream(path, std::ios::binary) << text;
	for (auto _ : state) {
		Config_store store;
		if (!store.read_file(path.string())) {
			state.SkipWithError("the settings file did not read");
			break;
		}
		benchmark::DoNotOptimize(store.get_root().children.size());
	}
	std::remove(path.c_str());
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadConfigFile);

#ifdef LNTF_HAVE_EXPAT
// Expat only reports elements and text; it builds no tree, so this is the
// floor for any reader of the same text.
void BM_ExpatReferenceParse(benchmark::State& state) {
	const std::string text = settings_text(1 << 20);
	for (auto _ : state) {
		XML_Parser parser = XML_ParserCreate(nullptr);
		std::size_t elements = 0;
		XML_SetUserData(parser, &elements);
		XML_SetStartElementHandler(
		    parser, [](void* data, const XML_Char*, const XML_Char**) { ++*static_cast<std::size_t*>(data); });
		XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
		if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_OK) {
			state.SkipWithError("expat refused the text");
		}
		XML_ParserFree(parser);
		benchmark::DoNotOptimize(elements);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ExpatReferenceParse);
#endif
} // namespace
