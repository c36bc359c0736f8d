// Linked into every fuzz program: the engine's warnings on bad data are
// lines on the standard streams, one per fault found, and a fuzzer finds
// faults by the million. They go nowhere, so that the fuzzer's own report and
// the sanitizers' (written to the standard error descriptor, not these
// streams) stay readable.
#include <iostream>

namespace {
const bool quiet = [] {
	std::cout.rdbuf(nullptr);
	std::cerr.rdbuf(nullptr);
	std::clog.rdbuf(nullptr);
	return true;
}();
} // namespace
