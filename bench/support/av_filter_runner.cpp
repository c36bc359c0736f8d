#include "support/av_filter_runner.h"

#if LNTF_HAVE_LIBAVFILTER
extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>

// The filter graph owns its contexts, so source and sink go with it and are not freed on their
// own. The free calls accept null, which lets a half-finished set-up be destroyed.
struct Av_filter_runner::Graph {
	AVFilterGraph* graph = nullptr;
	AVFilterContext* source = nullptr;
	AVFilterContext* sink = nullptr;
	AVFrame* input = nullptr;
	AVFrame* output = nullptr;
	int64_t pts = 0;
	~Graph() {
		av_frame_free(&input);
		av_frame_free(&output);
		avfilter_graph_free(&graph);
	}
};

// On failure the partly built graph stays in place; the caller frees it before the next try.
bool Av_filter_runner::configure(const std::string& name, const std::string& options, int pixel_format) {
	Graph& g = *graph;
	g.graph = avfilter_graph_alloc();
	if (!g.graph) {
		return false;
	}
	// Has to be set before the first filter is added to the graph.
	g.graph->nb_threads = 1;
	// A format the filter cannot take must fail, not be converted on the way.
	avfilter_graph_set_auto_convert(g.graph, AVFILTER_AUTO_CONVERT_NONE);
	const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(pixel_format));
	// A 320 x 200 frame gives "video_size=320x200:pix_fmt=bgra:time_base=1/25:pixel_aspect=1/1".
	const std::string args = "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
	                         ":pix_fmt=" + format + ":time_base=1/25:pixel_aspect=1/1";
	AVFilterContext* middle = nullptr;
	return avfilter_graph_create_filter(&g.source, avfilter_get_by_name("buffer"), "in", args.c_str(), nullptr,
	                                    g.graph) >= 0 &&
	       avfilter_graph_create_filter(&middle, avfilter_get_by_name(name.c_str()), "scaler",
	                                    options.empty() ? nullptr : options.c_str(), nullptr, g.graph) >= 0 &&
	       avfilter_graph_create_filter(&g.sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
	                                    g.graph) >= 0 &&
	       avfilter_link(g.source, 0, middle, 0) >= 0 && avfilter_link(middle, 0, g.sink, 0) >= 0 &&
	       avfilter_graph_config(g.graph, nullptr) >= 0;
}

Av_filter_runner::Av_filter_runner(const std::string& filter, int w, int h)
    : graph(std::make_unique<Graph>()), width(w), height(h) {
	av_log_set_level(AV_LOG_ERROR);
	// Split at the first '=' only: "epx=n=2" becomes the name "epx" and the options "n=2".
	const std::string name = filter.substr(0, filter.find('='));
	const std::string options = filter.find('=') == std::string::npos ? "" : filter.substr(filter.find('=') + 1);
	const AVFilter* scaler = avfilter_get_by_name(name.c_str());
	if (!scaler) {
		error_text = "libavfilter has no " + name + " filter";
		return;
	}
	// The frame's bytes are B, G, R, A; a filter that takes them only as B,
	// G, R and a byte it ignores (xbr) gets them as that.
	const AVPixelFormat formats[2] = {AV_PIX_FMT_BGRA, AV_PIX_FMT_BGR0};
	const AVPixelFormat* chosen = nullptr;
	for (const AVPixelFormat& f : formats) {
		if (configure(name, options, f)) {
			chosen = &f;
			break;
		}
		// Also sets the pointer to null, so neither the next try nor the destructor meets a freed
		// graph.
		avfilter_graph_free(&graph->graph);
	}
	if (!chosen) {
		error_text = "libavfilter cannot run " + filter + " on bgra or bgr0 frames";
		return;
	}
	Graph& g = *graph;
	g.input = av_frame_alloc();
	g.output = av_frame_alloc();
	if (!g.input || !g.output) {
		error_text = "no frames";
		return;
	}
	// Format and size must be known before the buffer is allocated from them.
	g.input->format = *chosen;
	g.input->width = w;
	g.input->height = h;
	if (av_frame_get_buffer(g.input, 32) < 0) {
		error_text = "no frame buffer";
	}
}

Av_filter_runner::~Av_filter_runner() = default;

void Av_filter_runner::load(const uint32_t* pixels) {
	if (!ok()) {
		return;
	}
	AVFrame* in = graph->input;
	// Row by row, because the frame's lines may be padded beyond width * 4 bytes while the source
	// rows are packed.
	for (int y = 0; y < height; ++y) {
		std::memcpy(in->data[0] + static_cast<ptrdiff_t>(y) * in->linesize[0], pixels + static_cast<size_t>(y) * width,
		            static_cast<size_t>(width) * 4);
	}
}

bool Av_filter_runner::run() {
	if (!ok()) {
		return false;
	}
	Graph& g = *graph;
	g.input->pts = g.pts++;
	// KEEP_REF leaves the input frame ours; without it the call would take the reference and the
	// next run would have no pixels.
	if (av_buffersrc_add_frame_flags(g.source, g.input, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
		return false;
	}
	if (av_buffersink_get_frame(g.sink, g.output) < 0) {
		return false;
	}
	out_w = g.output->width;
	out_h = g.output->height;
	// Gives the picture's buffer back, so that repeated runs do not pile up frames.
	av_frame_unref(g.output);
	return true;
}

#else

// Empty but complete, as the unique_ptr's deleter needs.
struct Av_filter_runner::Graph {};

Av_filter_runner::Av_filter_runner(const std::string&, int w, int h)
    : error_text("libavfilter is not installed"), width(w), height(h) {}
Av_filter_runner::~Av_filter_runner() = default;
void Av_filter_runner::load(const uint32_t*) {}
bool Av_filter_runner::run() {
	return false;
}

#endif
