#ifndef LNTF_BENCH_SUPPORT_AV_FILTER_RUNNER_H
#define LNTF_BENCH_SUPPORT_AV_FILTER_RUNNER_H

#include <cstdint>
#include <memory>
#include <string>

// One libavfilter video filter on one thread, fed the same 32-bit frame
// again and again, as the reference beside a scaler's figure. Built only
// where libavfilter is installed (LNTF_HAVE_LIBAVFILTER); elsewhere every
// runner reports that it is missing.
class Av_filter_runner {
public:
	// `filter` is a filter name with its options ("epx=n=2", "super2xsai");
	// the input is width x height pixels of 4 bytes B, G, R, A in memory.
	Av_filter_runner(const std::string& filter, int width, int height);
	~Av_filter_runner();
	Av_filter_runner(const Av_filter_runner&) = delete;
	Av_filter_runner& operator=(const Av_filter_runner&) = delete;

	bool ok() const { return error_text.empty(); }
	// Why the runner cannot run, for the benchmark's skip message.
	const std::string& error() const { return error_text; }
	// Copies `pixels` (rows of width pixels, packed) into the input frame.
	void load(const uint32_t* pixels);
	// One frame through the filter; false when the filter gave none.
	bool run();
	int out_width() const { return out_w; }
	int out_height() const { return out_h; }

private:
	struct Graph;
	// Sets up the graph for frames of `pixel_format` (an AVPixelFormat).
	bool configure(const std::string& name, const std::string& options, int pixel_format);
	std::unique_ptr<Graph> graph;
	std::string error_text;
	int width, height;
	int out_w = 0, out_h = 0;
};

#endif
