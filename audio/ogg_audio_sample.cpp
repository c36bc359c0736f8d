/*
 * Decodes Ogg Vorbis through vorbisfile, which reaches the bytes of an IDataSource by way of
 * callbacks. The state of one playing channel lives in memory the caller supplies: start_decoding
 * builds it there, decode_frame fills one block after another, restart rewinds and stop_decoding
 * releases. Over a buffer each start makes its own view, while a streamed source is guarded by
 * source_in_use. The closed flag tells the later calls whether an open stream stands behind the
 * state.
 */
#include "audio/ogg_audio_sample.h"

#include "files/data_source.h"
#include "files/exceptions.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

size_t source_read(void* ptr, size_t size, size_t nmemb, void* datasource) {
	auto* source = static_cast<IDataSource*>(datasource);
	if (size == 0) {
		return 0;
	}
	const uint64_t left = source->remaining();
	if (left == 0) {
		return 0;
	}
	// Whole items only, as with fread, and no more than the source still holds: size 1, nmemb 8500
	// and 100 bytes left read 100 bytes. Zero tells vorbisfile that the data has ended.
	const size_t count = static_cast<size_t>(std::min<uint64_t>(nmemb, left / size));
	source->read_bytes(ptr, count * size);
	return count;
}

int source_seek(void* datasource, ogg_int64_t offset, int whence) {
	auto* source = static_cast<IDataSource*>(datasource);
	int64_t target;
	switch (whence) {
	case SEEK_SET:
		target = offset;
		break;
	case SEEK_CUR:
		target = static_cast<int64_t>(source->get_pos()) + offset;
		break;
	case SEEK_END:
		target = static_cast<int64_t>(source->get_size()) + offset;
		break;
	default:
		return -1;
	}
	// A place before the start is no place at all.
	if (target < 0) {
		return -1;
	}
	source->seek(static_cast<uint64_t>(target));
	return 0;
}

long source_tell(void* datasource) {
	return static_cast<long>(static_cast<IDataSource*>(datasource)->get_pos());
}

// No close callback, so ov_clear leaves the source alone; it belongs to the sample or to the
// caller of is_ogg_data.
const ov_callbacks source_callbacks{source_read, source_seek, nullptr, source_tell};

struct Ogg_decoder {
	OggVorbis_File file;
	int bitstream;
	uint32_t last_rate;
	bool last_stereo;
	IDataSource* source;
	IBufferDataView* own_view;  // the view a buffer-based sample reads through
	bool closed;
};
static_assert(alignof(Ogg_decoder) <= 8);

bool playable_channels(const vorbis_info* info) {
	return info != nullptr && (info->channels == 1 || info->channels == 2);
}

}  // namespace

bool is_ogg_data(IDataSource& source) {
	source.seek(0);
	source.clear_error();
	OggVorbis_File file;
	// A failed test has already cleaned up the handle, so ov_clear is due only after success.
	if (ov_test_callbacks(&source, &file, nullptr, 0, source_callbacks) != 0) {
		return false;
	}
	ov_clear(&file);
	return true;
}

namespace Corvath {

OggAudioSample::OggAudioSample(std::unique_ptr<uint8_t[]>& buf, size_t len) : AudioSample(buf, len) {
	set_format();
}

OggAudioSample::OggAudioSample(std::unique_ptr<IDataSource> source) : data_source(std::move(source)) {
	set_format();
}

void OggAudioSample::set_format() {
	bits = 16;
	frame_size = ogg_frame_size;
	decoder_size = sizeof(Ogg_decoder);
	decoder_alignment = 8;
}

OggAudioSample::~OggAudioSample() = default;

void OggAudioSample::start_decoding(void* decoder) {
	auto* state = new (decoder) Ogg_decoder{};
	// Closed until everything below has worked: an early return or the throw leaves a state that
	// decodes nothing and that stop_decoding passes over.
	state->closed = true;
	if (data_source) {
		// The exchange tests and claims in one step, so two channels starting together cannot both
		// get the source.
		if (source_in_use.exchange(true)) {
			LNTF_THROW(orvan_exception, "Attempted to play OggAudioSample on more than one channel at the same time.");
		}
		state->source = data_source.get();
	} else {
		state->own_view = new IBufferDataView(buffer.get(), buffer_size);
		state->source = state->own_view;
	}
	auto give_up = [&] {
		if (data_source) {
			source_in_use = false;
		} else {
			delete state->own_view;
			state->own_view = nullptr;
		}
	};
	state->source->seek(0);
	state->source->clear_error();
	if (ov_open_callbacks(state->source, &state->file, nullptr, 0, source_callbacks) != 0) {
		give_up();
		return;
	}
	const vorbis_info* info = ov_info(&state->file, -1);
	if (!playable_channels(info)) {
		ov_clear(&state->file);
		give_up();
		return;
	}
	state->bitstream = 0;
	state->last_rate = static_cast<uint32_t>(std::max(0L, info->rate));
	state->last_stereo = info->channels == 2;
	sample_rate = state->last_rate;
	stereo = state->last_stereo;
	// Counted once and kept, in sample frames over all links; an unknown total gives 0 and a huge
	// one is held at UINT32_MAX.
	if (length == 0) {
		ov_raw_seek(&state->file, 0);
		const ogg_int64_t total = ov_pcm_total(&state->file, -1);
		length = total > 0 ? static_cast<uint32_t>(std::min<ogg_int64_t>(total, UINT32_MAX)) : 0;
	}
	ov_raw_seek(&state->file, 0);
	state->closed = false;
}

uint32_t OggAudioSample::decode_frame(void* decoder, void* output) {
	auto* state = static_cast<Ogg_decoder*>(decoder);
	if (state->closed || ov_info(&state->file, -1) == nullptr) {
		return 0;
	}
	// The channel decodes one frame ahead: the format it now plays is that of
	// the frame decoded last time.
	sample_rate = state->last_rate;
	stereo = state->last_stereo;
	// Little-endian, 2 bytes a value, signed. A call may give less than 4096 bytes; the end of the
	// stream and errors both reach the caller as 0.
	const long got = ov_read(&state->file, static_cast<char*>(output), static_cast<int>(frame_size), 0, 2, 1,
	                         &state->bitstream);
	if (got <= 0) {
		return 0;
	}
	// Each read stays within one link of a chained stream, so the link it
	// names is the format of exactly these bytes.
	const vorbis_info* info = ov_info(&state->file, state->bitstream);
	if (!playable_channels(info)) {
		return 0;
	}
	state->last_rate = static_cast<uint32_t>(std::max(0L, info->rate));
	state->last_stereo = info->channels == 2;
	return static_cast<uint32_t>(got);
}

void OggAudioSample::restart(void* decoder) {
	auto* state = static_cast<Ogg_decoder*>(decoder);
	// A closed state passes straight through the stop and tries to open again. After a failed
	// rewind the stop gives up the claim that start_decoding must take anew.
	if (state->closed || ov_raw_seek(&state->file, 0) != 0) {
		stop_decoding(decoder);
		start_decoding(decoder);
	}
}

void OggAudioSample::stop_decoding(void* decoder) {
	auto* state = static_cast<Ogg_decoder*>(decoder);
	if (state->closed) {
		return;
	}
	state->closed = true;
	ov_clear(&state->file);
	// The claim goes last, so another channel can take the source only after this decoder has let
	// go.
	if (data_source) {
		source_in_use = false;
	} else {
		delete state->own_view;
		state->own_view = nullptr;
	}
}

}  // namespace Corvath
