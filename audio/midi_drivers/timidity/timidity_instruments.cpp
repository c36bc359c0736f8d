/*
 * Turns GUS patch files into instruments ready for the mixer and manages which tones have one.
 * timidity_load_missing walks the banks, timidity_load_bank loads the tones marked there, and
 * timidity_load_patch checks the header and has read_sample convert each record to 16-bit signed
 * frames with fixed-point loop points. Samples for a fixed note that do not loop are also
 * resampled to the output rate by timidity_pre_resample. Rates, envelopes and sweeps are computed
 * from the state's rate and control_ratio, so the output must be opened first and instruments
 * loaded for one setting do not fit another.
 */
#include "audio/midi_drivers/timidity/timidity_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr size_t header_size = 239;
constexpr size_t sample_header_size = 96;
const char* const note_names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Assembled byte by byte, lowest first, so the result does not depend on the host's byte order or
// alignment.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
	return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
	       (static_cast<uint32_t>(p[3]) << 24);
}

// Measures by seeking to the end and back, so the caller's read position is kept; -1 when the
// position cannot be found.
long remaining_bytes(FILE* f) {
	const long here = std::ftell(f);
	if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) {
		return -1;
	}
	const long end = std::ftell(f);
	std::fseek(f, here, SEEK_SET);
	return end < here ? -1 : end - here;
}

// Room for the frames and the guard frames, through the checked allocator.
std::unique_ptr<int16_t[], Timidity_free_deleter> alloc_frames(size_t frames) {
	const size_t total = frames + timidity_guard_frames;
	return std::unique_ptr<int16_t[], Timidity_free_deleter>(
	    static_cast<int16_t*>(timidity_alloc(total * sizeof(int16_t))));
}

// Copies of the last frame, so that interpolating past the end holds the level.
void fill_guards(int16_t* data, size_t frames) {
	// With no frames there is no last level to repeat, and the guards become silence.
	std::fill(data + frames, data + frames + timidity_guard_frames, frames ? data[frames - 1] : int16_t(0));
}

int32_t envelope_rate(uint8_t byte) {
	const Timidity_state& s = timidity_state();
	// The low six bits are the value and the top two choose its scale, a shift by 9, 6, 3 or 0
	// bits. 0x41 gives 1 << 6 = 64, while 0xC1 gives 1. The sums are done in 64 bits because the
	// scaling that follows can pass 32.
	int64_t r = static_cast<int64_t>(byte & 0x3F) << (3 * (3 - (byte >> 6)));
	r = ((r * 44100 / s.rate) * s.control_ratio) << 9;
	// Past 2^30 a stage is over in one step anyway; the cap keeps the
	// envelope's sums inside 32 bits.
	return static_cast<int32_t>(std::min<int64_t>(r, int64_t(1) << 30));
}

// Reads one sample record into `sp`; false when the record is short or bad.
bool read_sample(FILE* f, Timidity_sample& sp, int index, const char* name, int pan, int amp, int note_to_use,
                 int strip_loop, int strip_envelope, int strip_tail) {
	const Timidity_state& s = timidity_state();
	uint8_t h[sample_header_size];
	if (std::fread(h, 1, sizeof h, f) != sizeof h) {
		timidity_message(timidity_error, timidity_normal, "Error reading sample %d", index);
		return false;
	}
	// Fractions of the loop points: the low four bits belong to the start and the high four to the
	// end.
	const uint8_t fractions = h[7];
	uint32_t data_bytes = le32(h + 8);
	uint32_t loop_start = le32(h + 12);
	uint32_t loop_end = le32(h + 16);
	sp.sample_rate = le16(h + 20);
	sp.low_freq = static_cast<int32_t>(le32(h + 22));
	sp.high_freq = static_cast<int32_t>(le32(h + 26));
	sp.root_freq = static_cast<int32_t>(le32(h + 30));
	const uint8_t panning = h[36];
	const uint8_t* rate_bytes = h + 37;
	const uint8_t* offset_bytes = h + 43;
	const uint8_t tremolo_sweep = h[49], tremolo_rate = h[50], tremolo_depth = h[51];
	const uint8_t vibrato_sweep = h[52], vibrato_rate = h[53], vibrato_depth = h[54];
	sp.modes = h[55];

	// Refused before anything is allocated: data the file does not hold.
	const long left = remaining_bytes(f);
	if (left < 0 || data_bytes > static_cast<unsigned long>(left)) {
		timidity_message(timidity_error, timidity_normal, "Error reading sample %d", index);
		return false;
	}
	const bool eight_bit = !(sp.modes & timidity_mode_16bit);
	const uint64_t frames = eight_bit ? data_bytes : data_bytes / 2;
	// The count is later shifted left into a 32-bit fixed-point length, so it is bounded before
	// that.
	if (frames > static_cast<uint64_t>(timidity_max_sample_frames)) {
		timidity_message(timidity_error, timidity_normal, "%s: sample %d is too long (%llu frames)", name, index,
		                 static_cast<unsigned long long>(frames));
		return false;
	}
	// timidity_pre_resample divides by the root frequency; a value with its top bit set arrives
	// here as negative.
	if (sp.root_freq <= 0) {
		timidity_message(timidity_error, timidity_normal, "%s: sample %d has no root frequency", name, index);
		return false;
	}

	// A pan from the configuration wins. Otherwise the file's small position is spread over 0 to
	// 127, at the middle of its step: 7 gives 7 * 8 + 4 = 60 and 15 gives 124.
	sp.panning = static_cast<int8_t>(pan >= 0 ? (pan & 0x7F) : ((panning * 8 + 4) & 0x7F));

	const int64_t R = s.rate, K = s.control_ratio;
	if (!tremolo_rate || !tremolo_depth) {
		sp.tremolo_sweep_increment = sp.tremolo_phase_increment = 0;
		sp.tremolo_depth = 0;
		timidity_message(timidity_info, timidity_debug, " * no tremolo");
	} else {
		// A sweep of 0 gives an increment of 0 and also avoids the division. With a control ratio
		// of 44 at 44100 Hz, a sweep of 20 gives (1672 << 16) / 882000 = 124.
		sp.tremolo_sweep_increment = tremolo_sweep ? static_cast<int32_t>(((K * 38) << 16) / (R * tremolo_sweep)) : 0;
		sp.tremolo_phase_increment = static_cast<int32_t>(((1024 * K * tremolo_rate) << 5) / (38 * R));
		sp.tremolo_depth = tremolo_depth;
		timidity_message(timidity_info, timidity_debug, " * tremolo: sweep %d, phase %d, depth %d",
		                 sp.tremolo_sweep_increment, sp.tremolo_phase_increment, sp.tremolo_depth);
	}
	if (!vibrato_rate || !vibrato_depth) {
		sp.vibrato_sweep_increment = sp.vibrato_control_ratio = 0;
		sp.vibrato_depth = 0;
		timidity_message(timidity_info, timidity_debug, " * no vibrato");
	} else {
		// The division is guarded by the test above, which treats a zero rate as no vibrato. At
		// 44100 Hz a rate of 10 gives 1675800 / 640 = 2618.
		sp.vibrato_control_ratio = static_cast<int32_t>(38 * R / (vibrato_rate * 64));
		sp.vibrato_sweep_increment =
		    vibrato_sweep ? static_cast<int32_t>(sp.vibrato_control_ratio * 38.0 * 65536.0 / (double(R) * vibrato_sweep))
		                  : 0;
		sp.vibrato_depth = vibrato_depth;
		timidity_message(timidity_info, timidity_debug, " * vibrato: sweep %d, ctl %d, depth %d",
		                 sp.vibrato_sweep_increment, sp.vibrato_control_ratio, sp.vibrato_depth);
	}

	sp.note_to_use = static_cast<int8_t>(note_to_use == -1 ? 0 : note_to_use);
	// A loop implies sustain. This must come before the envelope decisions below, which drop the
	// envelope of a looped sample without sustain.
	if (sp.modes & timidity_mode_looping) {
		sp.modes |= timidity_mode_sustain;
	}
	constexpr uint8_t loop_bits =
	    timidity_mode_sustain | timidity_mode_looping | timidity_mode_pingpong | timidity_mode_reverse;
	// Acts on an explicit 1; both 0 (keep) and -1 (not given) leave the loop. Done before the
	// envelope choice, so a sample stripped of its loop here counts there as unlooped.
	if (strip_loop == 1 && (sp.modes & loop_bits)) {
		timidity_message(timidity_info, timidity_debug, " - Removing loop and/or sustain");
		sp.modes &= static_cast<uint8_t>(~loop_bits);
	}
	if (strip_envelope == 1) {
		if (sp.modes & timidity_mode_envelope) {
			timidity_message(timidity_info, timidity_debug, " - Removing envelope");
		}
		// 1 removes the envelope, 0 keeps what the file says, and -1 decides by the sample: the
		// envelope survives if there is a loop, sustain and plausible envelope bytes.
		sp.modes &= static_cast<uint8_t>(~timidity_mode_envelope);
	} else if (strip_envelope == -1) {
		if (!(sp.modes & (timidity_mode_looping | timidity_mode_pingpong | timidity_mode_reverse))) {
			sp.modes &= static_cast<uint8_t>(~(timidity_mode_sustain | timidity_mode_envelope));
			timidity_message(timidity_info, timidity_debug, " - No loop, removing sustain and envelope");
		} else if (std::all_of(rate_bytes, rate_bytes + 6, [](uint8_t b) { return b == '?'; }) ||
		           offset_bytes[5] >= 100) {
			// Six rate bytes that are all '?', or a last offset of 100 or more, are taken as no
			// real envelope.
			sp.modes &= static_cast<uint8_t>(~timidity_mode_envelope);
			timidity_message(timidity_info, timidity_debug, " - Weirdness, removing envelope");
		} else if (!(sp.modes & timidity_mode_sustain)) {
			sp.modes &= static_cast<uint8_t>(~timidity_mode_envelope);
			timidity_message(timidity_info, timidity_debug, " - No sustain, removing envelope");
		}
	}
	for (int j = 0; j < 6; ++j) {
		sp.envelope_rate[j] = envelope_rate(rate_bytes[j]);
		// The largest byte, 255, gives 1069547520, which still lies below the cap of 2^30 on the
		// rates.
		sp.envelope_offset[j] = static_cast<int32_t>(offset_bytes[j]) << 22;
	}

	// The data, as 16-bit signed frames with guard frames after them.
	sp.data = alloc_frames(static_cast<size_t>(frames));
	if (!sp.data) {
		return false;
	}
	int16_t* out = sp.data.get();
	if (eight_bit) {
		// The bytes are read into the front half of the output buffer, which saves a second
		// allocation.
		auto* bytes = reinterpret_cast<uint8_t*>(out);
		if (std::fread(bytes, 1, data_bytes, f) != data_bytes) {
			timidity_message(timidity_error, timidity_normal, "Error reading sample %d", index);
			return false;
		}
		// Widened from the last frame down: frame i covers bytes 2i and 2i + 1, so going upwards
		// would overwrite bytes not yet read. The byte becomes the high half, 0x40 giving 0x4000.
		for (size_t i = frames; i-- > 0;) {
			out[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[i]) << 8);
		}
		// From here on the length and loop points count bytes of 16-bit data, whichever width the
		// file had.
		data_bytes *= 2;
		loop_start *= 2;
		loop_end *= 2;
	} else {
		// An odd last byte is read, so that the next record starts at the right place, but makes
		// no frame.
		std::vector<uint8_t> raw(data_bytes);
		if (std::fread(raw.data(), 1, data_bytes, f) != data_bytes) {
			timidity_message(timidity_error, timidity_normal, "Error reading sample %d", index);
			return false;
		}
		for (size_t i = 0; i < frames; ++i) {
			out[i] = static_cast<int16_t>(le16(&raw[2 * i]));
		}
	}
	// Flipping the top bit moves the middle of the unsigned range to zero: 0x8000 becomes 0 and
	// 0x0000 becomes -32768. It suits widened 8-bit data too, whose sign bit is now at the top.
	if (sp.modes & timidity_mode_unsigned) {
		for (size_t i = 0; i < frames; ++i) {
			out[i] = static_cast<int16_t>(static_cast<uint16_t>(out[i]) ^ 0x8000);
		}
	}
	// Loop points stay inside the data, so no read can fall outside it.
	loop_end = std::min(loop_end, data_bytes);
	loop_start = std::min(loop_start, loop_end);

	fill_guards(out, frames);

	if (sp.modes & timidity_mode_reverse) {
		timidity_message(timidity_warning, timidity_verbose, "Reverse loop in %s", name);
		// A reverse loop is turned into a forward one by reversing the data. The last frame is
		// then a different one, so the guards are filled again.
		std::reverse(out, out + frames);
		fill_guards(out, frames);
		const uint32_t old_start = loop_start;
		// The loop is mirrored with the data: in 1000 bytes, a loop from 200 to 600 becomes one
		// from 400 to 800. The old start is saved because it is needed after being overwritten.
		loop_start = data_bytes - loop_end;
		loop_end = data_bytes - old_start;
		sp.modes = static_cast<uint8_t>((sp.modes & ~timidity_mode_reverse) | timidity_mode_looping);
	}

	// A given amp is a percentage, 70 becoming 0.7. Otherwise the sample is scaled so that its
	// peak reaches full level: a peak of 16384 gives 2.0.
	if (amp != -1) {
		sp.volume = static_cast<float>(amp / 100.0);
	} else {
		int peak = 0;
		for (size_t i = 0; i < frames; ++i) {
			// Widened to int first, because the magnitude of -32768 does not fit in 16 bits.
			peak = std::max(peak, std::abs(static_cast<int>(out[i])));
		}
		// A silent sample keeps unity volume rather than dividing by zero.
		sp.volume = peak ? static_cast<float>(32768.0 / peak) : 1.0f;
		timidity_message(timidity_info, timidity_debug, " * volume comp: %f", sp.volume);
	}

	sp.data_length = static_cast<int32_t>(frames << timidity_fraction_bits);
	// Halving turns bytes into frames, and the four fraction bits count sixteenths of a frame. A
	// start at byte 200 with fraction 8 lies at frame 100 plus 2048 / 4096, half a frame on.
	sp.loop_start = static_cast<int32_t>((loop_start / 2) << timidity_fraction_bits) | ((fractions & 0x0F) << 8);
	sp.loop_end = static_cast<int32_t>((loop_end / 2) << timidity_fraction_bits) | ((fractions >> 4) << 8);
	// The fractions may carry a point at the very end past it.
	sp.loop_end = std::min(sp.loop_end, sp.data_length);
	sp.loop_start = std::min(sp.loop_start, sp.loop_end);
	// A loop without length gives playback nothing to move through, so the sample is played as
	// unlooped.
	if (sp.loop_start >= sp.loop_end) {
		sp.modes &= static_cast<uint8_t>(~(timidity_mode_looping | timidity_mode_pingpong));
	}

	// Looping samples are left out. A note_to_use of 0 means no fixed note, so the pitch stays
	// open until a note is played.
	if (sp.note_to_use && !(sp.modes & timidity_mode_looping)) {
		timidity_pre_resample(sp);
	}
	if (strip_tail == 1) {
		timidity_message(timidity_info, timidity_debug, " - Stripping tail");
		// Comes after the resampling, which rescales loop_end along with the data.
		sp.data_length = sp.loop_end;
	}
	return true;
}
} // namespace

void timidity_free_instrument(Timidity_instrument* instrument) { delete instrument; }

// Tries the name as given and then with ".pat" added. The caller owns the result and releases it
// with timidity_free_instrument or a unique_ptr. One bad sample fails the whole patch, and the
// samples already read are freed with it.
Timidity_instrument* timidity_load_patch(const char* name, int pan, int amp, int note_to_use, int strip_loop,
                                         int strip_envelope, int strip_tail) {
	if (!name) {
		return nullptr;
	}
	// The conversions depend on the output rate and the control ratio.
	if (timidity_state().rate == 0 || timidity_state().control_ratio == 0) {
		timidity_message(timidity_error, timidity_normal, "Instrument `%s' loaded before the output was opened.", name);
		return nullptr;
	}
	FILE* f = timidity_open_file(name, 1);
	if (!f) {
		const std::string with_pat = std::string(name) + ".pat";
		if (with_pat.size() <= 1023) {
			f = timidity_open_file(with_pat.c_str(), 1);
		}
	}
	if (!f) {
		timidity_message(timidity_error, timidity_normal, "Instrument `%s' can't be found.", name);
		return nullptr;
	}
	timidity_message(timidity_info, timidity_noisy, "Loading instrument %s", timidity_current_file_name());

	uint8_t header[header_size];
	// Compared as 22 bytes with memcmp, because the signatures contain zero bytes at which a
	// string compare would stop.
	if (std::fread(header, 1, sizeof header, f) != sizeof header ||
	    (std::memcmp(header, "GF1PATCH110\0ID#000002\0", 22) != 0 &&
	     std::memcmp(header, "GF1PATCH100\0ID#000002\0", 22) != 0)) {
		timidity_message(timidity_error, timidity_normal, "%s: not an instrument", name);
		timidity_close_file(f);
		return nullptr;
	}
	// A count of 0 is accepted like 1, here and for the layers below.
	if (header[82] > 1) {
		timidity_message(timidity_error, timidity_normal, "Can't handle patches with %d instruments", header[82]);
		timidity_close_file(f);
		return nullptr;
	}
	if (header[151] > 1) {
		timidity_message(timidity_error, timidity_normal, "Can't handle instruments with %d layers", header[151]);
		timidity_close_file(f);
		return nullptr;
	}

	auto instrument = std::make_unique<Timidity_instrument>();
	const int count = header[198];
	instrument->samples.resize(static_cast<size_t>(count));
	for (int i = 0; i < count; ++i) {
		if (!read_sample(f, instrument->samples[i], i, name, pan, amp, note_to_use, strip_loop, strip_envelope,
		                 strip_tail)) {
			timidity_close_file(f);
			return nullptr;
		}
	}
	timidity_close_file(f);
	return instrument.release();
}

// Replaces the sample's data with a version already at the output rate and the pitch of its fixed
// note. Each early return comes before the sample is touched, so it stays playable as recorded.
void timidity_pre_resample(Timidity_sample& sp) {
	const Timidity_state& s = timidity_state();
	const int note = sp.note_to_use & 0x7F;
	timidity_message(timidity_info, timidity_debug, " * pre-resampling for note %d (%s%d)", note,
	                 note_names[note % 12], note / 12);
	// Source frames consumed for each output frame. A 22050 Hz sample played at its root frequency
	// into 44100 Hz gives 0.5, and the new data is twice as long.
	const double r =
	    double(sp.sample_rate) * timidity_freq_table[note] / (double(sp.root_freq) * double(s.rate));
	// A sample rate of 0 gives 0 here and would be divided by below.
	if (r <= 0) {
		return;
	}
	const double new_length = std::trunc(sp.data_length / r);
	if (new_length < 0) {
		return;
	}
	const int64_t n = static_cast<int64_t>(new_length) >> timidity_fraction_bits;
	// Fewer than three frames leave no room for the interpolation steps; such
	// a sample plays as it was recorded.
	if (n < 3 || n > timidity_max_sample_frames) {
		return;
	}
	auto data = alloc_frames(static_cast<size_t>(n));
	if (!data) {
		return;
	}
	const int16_t* src = sp.data.get();
	int16_t* dest = data.get();
	// n frames have n - 1 steps between them, spread from the first source frame to the last.
	// Going from 5 frames to 9 gives (20480 - 4096) / 8 = 2048, half a frame a step. Rounding down
	// keeps the last position from passing the last source frame.
	const int64_t incr = (int64_t(sp.data_length) - (1 << timidity_fraction_bits)) / (n - 1);
	int64_t ofs = incr;
	dest[0] = src[0];
	for (int64_t i = 1; i < n - 1; ++i, ofs += incr) {
		const int64_t x = ofs >> timidity_fraction_bits;
		// Before the first frame there is nothing to read, so frame 0 stands in for its own
		// predecessor. At the other end x + 2 can reach the guard frames.
		const double v1 = src[x > 0 ? x - 1 : 0], v2 = src[x], v3 = src[x + 1], v4 = src[x + 2];
		const double xd = (ofs & timidity_fraction_mask) / 4096.0;
		// A cubic through the four neighbours: at xd = 0 it gives v2, and as xd nears 1 it
		// approaches v3, so successive pieces join without a step.
		const double v = v2 + (xd / 6.0) * (-2 * v1 - 3 * v2 + 6 * v3 - v4 +
		                                    xd * (3 * (v1 - 2 * v2 + v3) + xd * (-v1 + 3 * (v2 - v3) + v4)));
		// The curve can overshoot its neighbours, and a value past the 16-bit range would wrap
		// into a click.
		dest[i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
	}
	const int64_t x = ofs >> timidity_fraction_bits;
	// The last frame is interpolated linearly from two neighbours, or copied when the position
	// falls exactly on a source frame.
	if (ofs & timidity_fraction_mask) {
		const int v1 = src[x], v2 = src[x + 1];
		dest[n - 1] = static_cast<int16_t>(v1 + (((v2 - v1) * (ofs & timidity_fraction_mask)) >> timidity_fraction_bits));
	} else {
		dest[n - 1] = src[x];
	}
	fill_guards(dest, static_cast<size_t>(n));
	// Frees the old frames, so src must not be read after this.
	sp.data = std::move(data);
	sp.data_length = static_cast<int32_t>(n << timidity_fraction_bits);
	// Limited before the conversion: a small ratio takes the points far past
	// what 32 bits hold.
	sp.loop_start = static_cast<int32_t>(std::min(sp.loop_start / r, double(sp.data_length)));
	sp.loop_end = static_cast<int32_t>(std::min(sp.loop_end / r, double(sp.data_length)));
	// With a rate of 0 a second call computes a ratio of 0 and returns early, so the data is not
	// resampled twice.
	sp.sample_rate = 0;
}

// Loads the marked tones of one bank and gives the number that could not be loaded; a bank out of
// range or absent counts as 0.
int timidity_load_bank(bool drum, int b) {
	Timidity_state& s = timidity_state();
	if (b < 0 || b > 127) {
		return 0;
	}
	Timidity_bank* bank = (drum ? s.drumset : s.tonebank)[b].get();
	if (!bank) {
		timidity_message(timidity_info, timidity_normal, "Huh. Tried to load instruments in non-existent %s %d",
		                 drum ? "drumset" : "tone bank", b);
		return 0;
	}
	int errors = 0;
	for (int i = 0; i < 128; ++i) {
		Timidity_tone& tone = bank->tone[i];
		if (!tone.load_marked) {
			continue;
		}
		// Cleared before the attempt, so a patch that fails is not tried again until it is marked
		// anew.
		tone.load_marked = false;
		if (tone.name.empty()) {
			if (b == 0) {
				timidity_message(timidity_warning, timidity_normal, "No instrument mapped to %s %d, program %d%s",
				                 drum ? "drum set" : "tone bank", b, i, " - this instrument will not be heard");
			} else {
				timidity_message(timidity_warning, timidity_verbose, "No instrument mapped to %s %d, program %d%s",
				                 drum ? "drum set" : "tone bank", b, i, "");
				// The same program in bank 0 is marked instead. That works because
				// timidity_load_missing comes to bank 0 last. The tone still counts as an error
				// here, even if the fallback then loads.
				Timidity_tone& fallback = (drum ? s.drumset : s.tonebank)[0]->tone[i];
				if (fallback.empty()) {
					fallback.load_marked = true;
				}
			}
			++errors;
			continue;
		}
		// A drum without a note option plays at its own number, and by default loses its loop and
		// envelope, which lets it be pre-resampled. For a tone -1 passes through, leaving the
		// pitch open and the envelope to be judged by the sample.
		const int note = tone.note != -1 ? tone.note : (drum ? i : -1);
		const int strip_loop = tone.strip_loop != -1 ? tone.strip_loop : (drum ? 1 : -1);
		const int strip_envelope = tone.strip_envelope != -1 ? tone.strip_envelope : (drum ? 1 : -1);
		tone.instrument.reset(timidity_load_patch(tone.name.c_str(), tone.pan, tone.amp, note, strip_loop,
		                                          strip_envelope, tone.strip_tail));
		if (!tone.instrument) {
			timidity_message(timidity_error, timidity_normal, "Couldn't load instrument %s (%s %d, program %d)",
			                 tone.name.c_str(), drum ? "drum set" : "tone bank", b, i);
			++errors;
		}
	}
	return errors;
}

int timidity_load_missing() {
	const Timidity_state& s = timidity_state();
	int errors = 0;
	// Runs downwards so that bank 0 comes after the banks that may have marked its programs as
	// fallbacks.
	for (int i = 127; i >= 0; --i) {
		if (s.tonebank[i]) {
			errors += timidity_load_bank(false, i);
		}
		if (s.drumset[i]) {
			errors += timidity_load_bank(true, i);
		}
	}
	return errors;
}

int timidity_set_default_instrument(const char* name) {
	Timidity_state& s = timidity_state();
	// -1 throughout leaves pan, volume, loop and envelope to what the patch file holds. The
	// earlier default is replaced after a successful load and stays in place after a failed one.
	Timidity_instrument* ip = timidity_load_patch(name, -1, -1, -1, -1, -1, -1);
	if (!ip) {
		return -1;
	}
	s.default_instrument.reset(ip);
	s.default_program = -1;
	return 0;
}

// Drops the loaded instruments and pending marks but keeps the patch names and options, so the
// tones can be marked and loaded again without reading the configuration. The default instrument
// is not touched.
void timidity_free_instruments() {
	Timidity_state& s = timidity_state();
	for (auto* banks : {&s.tonebank, &s.drumset}) {
		for (auto& bank : *banks) {
			if (!bank) {
				continue;
			}
			for (Timidity_tone& tone : bank->tone) {
				tone.instrument.reset();
				tone.load_marked = false;
			}
		}
	}
}
