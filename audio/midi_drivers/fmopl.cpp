/*
 * Emulates an OPL FM sound chip: register writes become per-operator phase steps, attenuations and
 * envelope rates, and the render calls turn those into signed 16-bit samples. Levels are kept in
 * logarithmic steps, so that volume, envelope and tremolo are added as indices and one look-up
 * gives the amplitude. Tables that depend only on the resolution are shared by all chips and
 * counted through live_chips; those that depend on clock and sample rate belong to each chip. The
 * resolution has to be settled before the first chip exists. Port writes call the update handler
 * while the chip still holds its old state.
 */
#include "audio/midi_drivers/fmopl.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

namespace {
// The resolution the tables are built with, and what follows from it.
struct Opl_parameters {
	// An envelope position is fixed point with fraction_bits below the point. Its whole part
	// indexes the curve: 0 to E - 1 while attacking, E to 2E afterwards, where E is the number of
	// entries.
	int fraction_bits = 16;
	int entries = 4096;
	double step_db = 96.0 / 4096;  // one attenuation step
	int attack_end = 4096 << 16;   // also where decay starts
	int release_end = 4096 << 17;  // also the off position
	uint32_t silent = 4095;        // attenuations from here on make no sound
	int noise = 256;               // the rhythm noise, 6 dB
	bool set = false;
};

// Tables every chip reads; built by the first chip, freed with the last.
struct Opl_shared_tables {
	std::vector<int32_t> amplitude;  // 4E: attenuation to amplitude, then negated
	std::vector<uint32_t> waves;     // 4 x 2048 references into amplitude
	std::vector<int> curve;          // 2E + 1: envelope position to attenuation
	int32_t am[2][512];
	int32_t vibrato[2][512];
};

Opl_parameters params;
int total_level[64];     // register value to attenuation steps
uint32_t key_scale[128];  // half steps, by block and top four frequency bits
int sustain_levels[16];
Opl_shared_tables* shared = nullptr;
int live_chips = 0;

constexpr uint32_t multipliers[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
constexpr int operator_map[32] = {0,  2,  4,  1,  3,  5,  -1, -1, 6,  8,  10, 7,  9,  11, -1, -1,
                                  12, 14, 16, 13, 15, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
constexpr int zero_rates[16] = {};
constexpr int fm_fraction_bits = 16;
constexpr int fm_entries = 4096;
constexpr int fm_clock = 3579545;

int trunc_int(double v) { return static_cast<int>(v); }

// Rates at very low output rates outgrow an int; one whole envelope section
// per sample is the fastest an operator can move anyway.
int rate_step(double v) { return v >= params.attack_end ? params.attack_end : trunc_int(v); }

// Wraps to 32 bits as the phase arithmetic does, without the undefined
// conversion of a double beyond the range.
uint32_t wrap_u32(double v) { return static_cast<uint32_t>(static_cast<uint64_t>(std::max(v, 0.0))); }

Opl_shared_tables* build_shared_tables() {
	const int E = params.entries;
	const double s = params.step_db;
	auto t = std::make_unique<Opl_shared_tables>();
	// The gaps left at zero stand in for a range check. Entries E - 1 to 2E - 1 and those above 3E
	// - 2 are silent, so a wave reference plus an attenuation below silent lands on the right sign
	// or on silence. With 4096 entries, a reference outside the negative half is at most 4096, and
	// 4096 + 4094 = 8190 stays short of the negative amplitudes at 8192.
	t->amplitude.assign(4 * static_cast<size_t>(E), 0);
	for (int i = 0; i <= E - 2; ++i) {
		t->amplitude[i] = trunc_int((67108864.0 - 1) / std::pow(10.0, i * s / 20));
		t->amplitude[2 * E + i] = -t->amplitude[i];
	}
	uint32_t sine[2048];
	sine[0] = sine[1024] = E - 1;
	// One quarter of the sine is computed and mirrored into the other three; adding 2E turns a
	// reference into its negative. At the peak, p = 512, the attenuation is 0, and at p = 1 it is
	// 50.26 dB, which makes 2144 steps of 96 / 4096 dB.
	for (int p = 1; p <= 512; ++p) {
		const uint32_t a = trunc_int(20 * std::log10(1 / std::sin(2 * std::numbers::pi * p / 2048)) / s);
		sine[p] = sine[1024 - p] = a;
		sine[1024 + p] = sine[2048 - p] = 2 * E + a;
	}
	t->waves.resize(4 * 2048);
	// Shape 0 is the full sine, 1 keeps its positive half, 2 repeats that half, and 3 keeps only
	// the rising quarters. A reference of E reads silence at any attenuation below silent.
	for (int p = 0; p < 2048; ++p) {
		t->waves[p] = sine[p];
		t->waves[2048 + p] = p < 1024 ? sine[p] : E;
		t->waves[4096 + p] = sine[p % 1024];
		t->waves[6144 + p] = (p / 512) % 2 ? E : sine[p % 1024];
	}
	t->curve.resize(2 * static_cast<size_t>(E) + 1);
	for (int i = 0; i < E; ++i) {
		// With 4096 entries the attack runs from near silence, 4088 steps down, to full level
		// along an eighth power; decay and release then lose level evenly in decibels.
		t->curve[i] = trunc_int(std::pow(double(E - 1 - i) / E, 8) * E);
		t->curve[E + i] = i;
	}
	t->curve[2 * E] = E - 1;
	for (int i = 0; i < 512; ++i) {
		const double wave = std::sin(2 * std::numbers::pi * i / 512);
		// AM adds up to 1 dB or 4.8 dB of attenuation, at 4096 entries 42 or 204 steps; vibrato is
		// a factor in 256ths, so 256 leaves the pitch alone.
		t->am[0][i] = trunc_int((1 / s) * (1 + wave) / 2);
		t->am[1][i] = trunc_int((4.8 / s) * (1 + wave) / 2);
		t->vibrato[0][i] = trunc_int(256 + 15.36 * 0.07 * wave);
		t->vibrato[1][i] = trunc_int(256 + 15.36 * 0.14 * wave);
	}
	return t.release();
}

bool is_off(const Opl_operator& op) { return op.env_end == params.release_end + 1; }
// Holding is decay with its end moved to release_end; this works because no sustain level reaches
// that position.
bool is_holding(const Opl_operator& op) { return op.env_phase == opl_decay && op.env_end == params.release_end; }

void key_on(Opl_operator& op) {
	op.phase = 0;
	op.env_phase = opl_attack;
	op.env_step = op.attack_step;
	op.env_counter = 0;
	op.env_end = params.attack_end;
}

void key_off(Opl_operator& op) {
	if (op.env_phase == opl_release) {
		return;
	}
	if (op.env_phase == opl_attack) {
		// Not yet moved: silent at once; part-way: released from full level.
		op.env_counter = op.env_counter == 0 ? params.release_end : params.attack_end;
	}
	op.env_phase = opl_release;
	op.env_end = params.release_end;
	op.env_step = op.release_step;
}

// The step of the running section, after its rate changed; a held sustain
// and a finished release do not move.
void refresh_step(Opl_operator& op) {
	if (op.env_phase == opl_attack) {
		op.env_step = op.attack_step;
	} else if (op.env_phase == opl_decay && !is_holding(op)) {
		op.env_step = op.decay_step;
	} else if (op.env_phase == opl_release && !is_off(op)) {
		op.env_step = op.release_step;
	}
}

void operator_frequency(Opl_operator& op, const Opl_channel& ch) {
	op.phase_step = ch.fc * op.multiplier;
	const int index = static_cast<int>(ch.key_code >> op.ksr_shift);
	if (index != op.ksr_index) {
		op.ksr_index = index;
		op.attack_step = op.attack_row[index];
		op.decay_step = op.decay_row[index];
		op.release_step = op.release_row[index];
		// A key-on written with its new block must already attack at the new
		// key's rate.
		refresh_step(op);
	}
	op.tll = op.tl + static_cast<int>(ch.ksl_base >> op.ksl_shift);
}

void set_waveform(Opl_operator& op, int waveform) {
	op.waveform = waveform;
	op.wave = shared->waves.data() + 2048 * waveform;
}

// --- Per-sample work ---

struct Render_state {
	const int32_t* amplitude;
	const int* curve;
	const uint32_t* am;       // this block's AM attenuation per sample
	const uint32_t* vibrato;  // and its vibrato factor
	uint32_t silent;
	int fraction_bits;
};

// Enters the next section when the counter has reached its end. The counter is set to the exact
// start of the new section, so a step that overshot never indexes the curve out of range.
[[gnu::noinline]] void advance_envelope(Opl_operator& op) {
	switch (op.env_phase) {
	case opl_attack:
		op.env_phase = opl_decay;
		op.env_counter = params.attack_end;
		op.env_end = op.sustain_level;
		op.env_step = op.decay_step;
		break;
	case opl_decay:
		op.env_counter = op.sustain_level;
		op.env_end = params.release_end;
		// A sustaining operator stays in decay with step 0 until key-off; any other goes on to
		// release while its key is still down.
		if (op.sustaining) {
			op.env_step = 0;
		} else {
			op.env_phase = opl_release;
			op.env_step = op.release_step;
		}
		break;
	default:
		op.env_counter = params.release_end;
		op.env_end = op.env_counter + 1;
		op.env_step = 0;
		break;
	}
}

inline uint32_t envelope(Opl_operator& op, const Render_state& r, int i) {
	op.env_counter += op.env_step;
	if (op.env_counter >= op.env_end) [[unlikely]] {
		advance_envelope(op);
	}
	return static_cast<uint32_t>(op.tll + r.curve[op.env_counter >> r.fraction_bits]) + (op.am ? r.am[i] : 0);
}

inline uint32_t phase_advance(uint32_t step, bool vibrato, const Render_state& r, int i) {
	return vibrato ? (step * r.vibrato[i]) >> 8 : step;
}

// Bits 13 to 23 of the phase choose one of 2048 points, so a cycle is 2^24 and higher bits drop
// out. The caller must have checked that the attenuation is below silent.
inline int32_t wave_out(const uint32_t* wave, uint32_t phase, uint32_t attenuation, const Render_state& r) {
	return r.amplitude[wave[(phase >> 13) & 2047] + attenuation];
}

inline int32_t operator_out(Opl_operator& op, uint32_t attenuation, int32_t modulation, const Render_state& r, int i) {
	op.phase += phase_advance(op.phase_step, op.vibrato, r, i);
	return wave_out(op.wave, op.phase + static_cast<uint32_t>(modulation), attenuation, r);
}

inline int32_t melodic_sample(Opl_channel& ch, int connection, const Render_state& r, int i) {
	int32_t out = 0;
	int32_t modulation = 0;
	Opl_operator& m = ch.op[0];
	const uint32_t a1 = envelope(m, r, i);
	if (a1 < r.silent) {
		int32_t v;
		if (ch.feedback_shift) {
			// Feedback is the sum of the last two outputs, shifted down; the newer one has to be
			// saved before out[0] is overwritten.
			const int32_t fb = (ch.out[0] + ch.out[1]) >> ch.feedback_shift;
			ch.out[1] = ch.out[0];
			v = ch.out[0] = operator_out(m, a1, fb, r, i);
		} else {
			v = operator_out(m, a1, 0, r, i);
		}
		(connection ? out : modulation) = v;
	} else {
		// Zeros drain the feedback history in two samples, after which channel_idle can drop the
		// channel.
		ch.out[1] = ch.out[0];
		ch.out[0] = 0;
	}
	Opl_operator& c = ch.op[1];
	const uint32_t a2 = envelope(c, r, i);
	if (a2 < r.silent) {
		out += operator_out(c, a2, modulation, r, i);
	}
	return out;
}

// A channel whose operators are both off, with no feedback history left,
// stays silent and unchanged until a register write, which never falls
// inside a render call; it is skipped.
bool channel_idle(const Opl_channel& ch) {
	return is_off(ch.op[0]) && is_off(ch.op[1]) && ch.out[0] == 0 && ch.out[1] == 0;
}

// A 32-bit xorshift generator. State 0 would stay 0 for ever, hence the 1 that reset() puts there.
uint32_t noise_bit(uint32_t& state) {
	state ^= state << 13;
	state ^= state >> 17;
	state ^= state << 5;
	return state & 1;
}

// Channels 6 to 8 as the five drums: one unpanned sample.
inline int32_t rhythm_sample(Opl_channel* channels, uint32_t& noise, const Render_state& r, int i) {
	// The bass drum: operator 1 modulates operator 2 whatever the connection.
	int32_t o = 2 * melodic_sample(channels[6], 0, r, i);
	Opl_channel& c7 = channels[7];
	Opl_channel& c8 = channels[8];
	Opl_operator& hh = c7.op[0];
	Opl_operator& sd = c7.op[1];
	Opl_operator& tom = c8.op[0];
	Opl_operator& cym = c8.op[1];
	const uint32_t n = noise_bit(noise) ? params.noise : 0;
	const uint32_t a_sd = envelope(sd, r, i) + n;
	const uint32_t a_tom = envelope(tom, r, i);
	const uint32_t a_cym = envelope(cym, r, i);
	const uint32_t a_hh = envelope(hh, r, i) + n;
	// The drums borrow each other's phases, so all four advance even when their own drum is
	// silent. Snare and cymbal take fixed multiples of the channel frequency, 8 and 48, in place
	// of their multiplier registers.
	hh.phase += phase_advance(2 * hh.phase_step, hh.vibrato, r, i);
	sd.phase += phase_advance(8 * c7.fc, sd.vibrato, r, i);
	tom.phase += phase_advance(tom.phase_step, tom.vibrato, r, i);
	cym.phase += phase_advance(48 * c8.fc, cym.vibrato, r, i);
	// The snare's level is applied to the hi-hat operator's wave; cymbal and hi-hat share the
	// snare operator's phase, shifted by this cymbal tone.
	const int32_t tone = wave_out(cym.wave, cym.phase, n, r);
	if (a_sd < r.silent) {
		o += 8 * wave_out(hh.wave, hh.phase, a_sd, r);
	}
	if (a_tom < r.silent) {
		o += 2 * wave_out(tom.wave, tom.phase, a_tom, r);
	}
	const uint32_t metal = sd.phase + static_cast<uint32_t>(tone);
	if (a_cym < r.silent) {
		o += 2 * wave_out(sd.wave, metal, a_cym, r);
	}
	if (a_hh < r.silent) {
		o += 2 * wave_out(sd.wave, metal, a_hh, r);
	}
	return o;
}

// Takes 13 bits off after limiting. One operator at full level, 67108863, becomes 8191, so four of
// them in phase fill the 16-bit range.
int16_t clip(int32_t v) {
	constexpr int32_t lo = -32768 * 8192;
	constexpr int32_t hi = 32767 * 8192;
	return static_cast<int16_t>(std::clamp(v, lo, hi) >> 13);
}
}  // namespace

// --- Tables and lifetime ---

int init_opl_tables(int fraction_bits, int entries) {
	// The product limit keeps release_end at or below 2^29, so that adding a step of at most 2^28
	// still fits an int.
	if (fraction_bits < 0 || fraction_bits > 24 || entries < 16 || entries > 65536 ||
	    (int64_t(entries) << fraction_bits) > (int64_t(1) << 28)) {
		return -1;
	}
	if (live_chips > 0) {
		return fraction_bits == params.fraction_bits && entries == params.entries ? 0 : -1;
	}
	params.fraction_bits = fraction_bits;
	params.entries = entries;
	params.step_db = 96.0 / entries;
	params.attack_end = entries << fraction_bits;
	params.release_end = 2 * params.attack_end;
	params.silent = entries - 1;
	params.noise = trunc_int(6 / params.step_db);
	params.set = true;
	const double s = params.step_db;
	for (int v = 0; v < 64; ++v) {
		total_level[v] = trunc_int(v * 0.75 / s);
	}
	static constexpr int raise[16] = {0, 24, 32, 37, 40, 43, 45, 47, 48, 50, 51, 52, 53, 54, 55, 56};
	for (int k = 0; k < 8; ++k) {
		for (int f = 0; f < 16; ++f) {
			// Each block below 7 takes off 3 dB. For block 4 and f = 8 this is (48 - 24) * 0.375 =
			// 9 dB, which 4096 entries store as 768 half steps.
			const double db = std::max(0, raise[f] - 8 * (7 - k)) * 0.375;
			key_scale[16 * k + f] = trunc_int(db / (s / 2));
		}
	}
	for (int i = 0; i < 16; ++i) {
		// Level 15 stands for 31 steps of 3 dB, 93 dB, which still lies below the 96 dB of
		// release_end, as is_holding requires.
		const int d = i < 15 ? i : 31;
		sustain_levels[i] = trunc_int(d * (3 / s) * std::ldexp(1.0, fraction_bits)) + params.attack_end;
	}
	return 0;
}

int opl_envelope_steps() { return params.entries; }
int opl_fraction_bits() { return params.fraction_bits; }

Opl_chip* create_fmopl_chip(int rate) {
	if (init_opl_tables(fm_fraction_bits, fm_entries) < 0) {
		return nullptr;
	}
	return create_opl_chip(1, fm_clock, rate);
}

Opl_chip* create_opl_chip(int type, int clock, int rate) {
	if (clock < 1 || rate < 0) {
		return nullptr;
	}
	if (!params.set && init_opl_tables(fm_fraction_bits, fm_entries) < 0) {
		return nullptr;
	}
	if (live_chips == 0) {
		try {
			shared = build_shared_tables();
		} catch (const std::bad_alloc&) {
			return nullptr;
		}
	}
	++live_chips;
	auto* chip = new (std::nothrow) Opl_chip(type, clock, rate);
	if (!chip) {
		if (--live_chips == 0) {
			delete shared;
			shared = nullptr;
		}
		return nullptr;
	}
	chip->reset();
	return chip;
}

void destroy_opl_chip(Opl_chip* chip) {
	if (!chip) {
		return;
	}
	delete chip;
	// The resolution in params survives the last chip; only the tables go.
	if (--live_chips == 0) {
		delete shared;
		shared = nullptr;
	}
}

Opl_chip::Opl_chip(int type, int clock, int rate)
		: type_(type), clock_(clock), rate_(rate), frequency_base_(rate ? double(clock) / 72 / rate : 0.0),
		  timer_base_(72.0 / clock) {
	for (auto& ch : channels_) {
		for (auto& op : ch.op) {
			// The rows need a target before reset() writes registers, because operator_frequency
			// reads all three.
			op.attack_row = op.decay_row = op.release_row = zero_rates;
			set_waveform(op, 0);
		}
	}
	am_table_ = shared->am[0];
	vib_table_ = shared->vibrato[0];
	build_rate_tables();
}

void Opl_chip::build_rate_tables() {
	const double F = frequency_base_;
	const double full = params.attack_end;
	// Entries are addressed as 4 * rate + key index, at most 4 * 15 + 15 = 75. The speed doubles
	// from one group of four to the next, and the entries inside a group add a quarter each.
	for (int i = 4; i < 60; ++i) {
		const double r = F * (1 + (i & 3) * 0.25) * std::ldexp(1.0, (i >> 2) - 1) * full;
		attack_rates_[i] = rate_step(r / 141280);
		decay_rates_[i] = rate_step(r / 1956000);
	}
	for (int i = 60; i < 76; ++i) {
		// One less than the section keeps the first sample inside the attack, at full level, and
		// the next one starts the decay.
		attack_rates_[i] = params.attack_end - 1;
		decay_rates_[i] = rate_step(F * 16384 * full / 1956000);
	}
	for (int f = 0; f < 1024; ++f) {
		fnum_steps_[f] = wrap_u32(F * f * 1024);
	}
	if (rate_ > 0) {
		// The counters are 32 bits wide and run through their table once per wrap. At a clock of
		// 3579545 the rates come to about 3.68 Hz for AM and 6.36 Hz for vibrato, whatever the
		// sample rate.
		const double per_sample = 4294967296.0 / rate_ * clock_ / 3600000;
		am_inc_ = wrap_u32(per_sample * 3.7);
		vib_inc_ = wrap_u32(per_sample * 6.4);
	}
}

void Opl_chip::reset() {
	clear_status(0x7F);
	for (int reg : {0x01, 0x02, 0x03, 0x04}) {
		write_register(reg, 0);
	}
	for (int reg = 0xFF; reg >= 0x20; --reg) {
		write_register(reg, 0);
	}
	am_counter_ = vib_counter_ = 0;
	noise_ = 1;
	// Zeroed registers would leave sounding notes releasing, so each operator is put straight into
	// the off position.
	for (auto& ch : channels_) {
		ch.pan = 64;
		ch.out[0] = ch.out[1] = 0;
		for (auto& op : ch.op) {
			set_waveform(op, 0);
			op.env_phase = opl_release;
			op.env_step = 0;
			op.env_counter = params.release_end;
			op.env_end = params.release_end + 1;
		}
	}
}

// --- Ports, status and timers ---

int Opl_chip::write_port(int port, int value) {
	value &= 0xFF;
	if (port_observer_) {
		port_observer_(port, value);
	}
	// An even port latches the register number and an odd one writes to it: 0xA0 to port 0, then
	// 0x98 to port 1, puts 0x98 in register 0xA0.
	if ((port & 1) == 0) {
		address_ = static_cast<uint8_t>(value);
	} else {
		if (update_handler_) {
			update_handler_(update_param_, 0);
		}
		write_register(address_, value);
	}
	return irq_bit();
}

uint8_t Opl_chip::read_port(int port) const {
	return (port & 1) ? 0 : status_ & (status_mask_ | 0x80);
}

// The chip keeps no clock of its own: this is called when a period has run out, and the handler is
// handed the next period to wait for.
int Opl_chip::timer_over(int timer) {
	if (timer != 0 && timer != 1) {
		return irq_bit();
	}
	set_status(timer == 0 ? 0x40 : 0x20);
	if (timer_handler_) {
		timer_handler_(timer_param_ + timer, timer_period_[timer] * timer_base_);
	}
	return irq_bit();
}

void Opl_chip::set_status(uint8_t flags) {
	status_ |= flags;
	// Bit 7 sums up the unmasked flags, and the handler hears only of its changes.
	if (!(status_ & 0x80) && (status_ & status_mask_)) {
		status_ |= 0x80;
		if (irq_handler_) {
			irq_handler_(irq_param_, 1);
		}
	}
}

void Opl_chip::clear_status(uint8_t flags) {
	status_ &= ~flags;
	if ((status_ & 0x80) && !(status_ & status_mask_)) {
		status_ &= 0x7F;
		if (irq_handler_) {
			irq_handler_(irq_param_, 0);
		}
	}
}

void Opl_chip::evaluate_interrupt() {
	set_status(0);
	clear_status(0);
}

void Opl_chip::start_timer(int timer, bool start) {
	if (start == timer_start_[timer]) {
		return;
	}
	timer_start_[timer] = start;
	if (timer_handler_) {
		timer_handler_(timer_param_ + timer, start ? timer_period_[timer] * timer_base_ : 0.0);
	}
}

void Opl_chip::set_timer_handler(Opl_timer_handler handler, int param) {
	timer_handler_ = handler;
	timer_param_ = param;
}

void Opl_chip::set_irq_handler(Opl_irq_handler handler, int param) {
	irq_handler_ = handler;
	irq_param_ = param;
}

void Opl_chip::set_update_handler(Opl_update_handler handler, int param) {
	update_handler_ = handler;
	update_param_ = param;
}

void Opl_chip::set_port_observer(std::function<void(int port, int value)> observer) {
	port_observer_ = std::move(observer);
}

void Opl_chip::set_channel_pan(int channel, int pan) {
	if (channel < 0 || channel >= channel_count_) {
		return;
	}
	channels_[channel].pan = static_cast<uint8_t>(std::clamp(pan, 0, 127));
}

// --- Registers ---

void Opl_chip::write_register(int reg, int value) {
	reg &= 0xFF;
	value &= 0xFF;
	if (reg < 0x20) {
		switch (reg) {
		case 0x01:
			if (type_ & 1) {
				wave_select_ = value & 0x20;
				if (!wave_select_) {
					for (auto& ch : channels_) {
						for (auto& op : ch.op) {
							set_waveform(op, 0);
						}
					}
				}
			}
			break;
		case 0x02:
			// The period counts units of 72 clocks. At a clock of 3579545 a value of 255 gives 80
			// microseconds and 0 gives 20.6 milliseconds.
			timer_period_[0] = (256 - value) * 4;
			break;
		case 0x03:
			timer_period_[1] = (256 - value) * 16;
			break;
		case 0x04:
			if (value & 0x80) {
				clear_status(0x7F);
			} else {
				clear_status(value & 0x78);
				status_mask_ = (~value & 0x78) | 0x01;
				evaluate_interrupt();
				start_timer(1, value & 0x02);
				start_timer(0, value & 0x01);
			}
			break;
		default:
			break;
		}
	} else if (reg < 0xA0 || reg >= 0xE0) {
		write_operator_register(reg, value);
	} else if (reg == 0xBD) {
		// 0xBD lies inside the channel range, so it has to be tested first.
		write_rhythm(value);
	} else {
		write_channel_register(reg, value);
	}
}

void Opl_chip::write_operator_register(int reg, int value) {
	// The low five bits map to channel and operator, with gaps: 0x08 gives 6, the first operator
	// of channel 3, and 0x0B gives 7, its second.
	const int n = operator_map[reg & 0x1F];
	if (n < 0) {
		return;
	}
	Opl_channel& ch = channels_[n / 2];
	Opl_operator& op = ch.op[n % 2];
	switch (reg & 0xE0) {
	case 0x20:
		op.multiplier = multipliers[value & 0x0F];
		op.ksr_shift = (value & 0x10) ? 0 : 2;
		op.sustaining = value & 0x20;
		op.vibrato = value & 0x40;
		op.am = value & 0x80;
		operator_frequency(op, ch);
		break;
	case 0x40: {
		const int k = value >> 6;
		// ksl_base counts half steps. Shift 0 therefore doubles its decibels, 1 keeps them, 2
		// halves them, and 31 leaves nothing.
		op.ksl_shift = k ? 3 - k : 31;
		op.tl = total_level[value & 0x3F];
		op.tll = op.tl + static_cast<int>(ch.ksl_base >> op.ksl_shift);
		break;
	}
	case 0x60: {
		const int a = value >> 4;
		const int d = value & 0x0F;
		op.attack_row = a ? attack_rates_ + 4 * a : zero_rates;
		op.attack_step = op.attack_row[op.ksr_index];
		if (op.env_phase == opl_attack) {
			op.env_step = op.attack_step;
		}
		op.decay_row = d ? decay_rates_ + 4 * d : zero_rates;
		op.decay_step = op.decay_row[op.ksr_index];
		if (op.env_phase == opl_decay && !is_holding(op)) {
			op.env_step = op.decay_step;
		}
		break;
	}
	case 0x80:
		op.sustain_level = sustain_levels[value >> 4];
		if (op.env_phase == opl_decay && !is_holding(op)) {
			op.env_end = op.sustain_level;
		}
		// Release rate 0 takes the decay table's first row, not the zero row,
		// so that key scaling still lets a high note die away.
		op.release_row = decay_rates_ + 4 * (value & 0x0F);
		op.release_step = op.release_row[op.ksr_index];
		if (op.env_phase == opl_release && !is_off(op)) {
			op.env_step = op.release_step;
		}
		break;
	case 0xE0:
		if (wave_select_) {
			set_waveform(op, value & 3);
		}
		break;
	default:
		break;
	}
}

void Opl_chip::write_channel_register(int reg, int value) {
	const int n = reg & 0x0F;
	if (n >= channel_count_) {
		return;
	}
	Opl_channel& ch = channels_[n];
	const uint32_t before = ch.block_fnum;
	switch (reg & 0xF0) {
	case 0xA0:
		ch.block_fnum = (ch.block_fnum & 0x1F00) | value;
		break;
	case 0xB0: {
		const bool key = value & 0x20;
		ch.block_fnum = ((value & 0x1F) << 8) | (ch.block_fnum & 0xFF);
		// Only a change of the key bit acts, so rewriting it while set can move the pitch without
		// restarting the note.
		if (key != ch.key_on) {
			ch.key_on = key;
			if (key) {
				ch.out[0] = ch.out[1] = 0;
				key_on(ch.op[0]);
				key_on(ch.op[1]);
			} else {
				key_off(ch.op[0]);
				key_off(ch.op[1]);
			}
		}
		break;
	}
	default: {  // 0xC0 to 0xDF
		const int f = (value >> 1) & 7;
		// Feedback 1 shifts by 8 and 7 by 2. At full level two outputs sum to 2^27, and a shift of
		// 2 leaves 2^25, two cycles of phase.
		ch.feedback_shift = f ? 9 - f : 0;
		ch.connection = value & 1;
		return;
	}
	}
	if (ch.block_fnum != before) {
		frequency_update(ch);
	}
}

void Opl_chip::frequency_update(Opl_channel& ch) {
	const uint32_t block = ch.block_fnum >> 10;
	ch.ksl_base = key_scale[ch.block_fnum >> 6];
	// The step table is worked out for block 7, and each lower block halves it. Number 580 in
	// block 4 at multiplier setting 1 gives 440 Hz with a clock of 3579545.
	ch.fc = fnum_steps_[ch.block_fnum & 0x3FF] >> (7 - block);
	ch.key_code = ch.block_fnum >> 9;
	operator_frequency(ch.op[0], ch);
	operator_frequency(ch.op[1], ch);
}

void Opl_chip::write_rhythm(int value) {
	am_table_ = shared->am[(value & 0x80) ? 1 : 0];
	vib_table_ = shared->vibrato[(value & 0x40) ? 1 : 0];
	const uint8_t before = rhythm_;
	rhythm_ = value & 0x3F;
	if (!(value & 0x20)) {
		return;
	}
	const uint8_t changed = before ^ rhythm_;
	auto key = [&](uint8_t bit, Opl_operator& op) {
		if (changed & bit) {
			(rhythm_ & bit) ? key_on(op) : key_off(op);
		}
	};
	// The bass drum starts with no feedback history, as a channel does on key-on.
	if (changed & 0x10 && rhythm_ & 0x10) {
		channels_[6].out[0] = channels_[6].out[1] = 0;
	}
	key(0x10, channels_[6].op[0]);
	key(0x10, channels_[6].op[1]);
	key(0x08, channels_[7].op[1]);
	key(0x04, channels_[8].op[0]);
	key(0x02, channels_[8].op[1]);
	key(0x01, channels_[7].op[0]);
}

// --- Rendering ---

// Sample by sample across the channels, as the chip works: each channel's
// modulator feedback is a chain of dependent look-ups, and working the
// channels side by side lets those chains overlap.
template <bool stereo>
void Opl_chip::render(int16_t* buffer, int frames) {
	constexpr int block = 256;
	uint32_t am[block];
	uint32_t vib[block];
	const Render_state r{shared->amplitude.data(), shared->curve.data(), am, vib, params.silent, params.fraction_bits};
	const bool rhythm_mode = rhythm_ & 0x20;
	Opl_channel* active[9];
	int count = 0;
	for (int c = 0; c < (rhythm_mode ? 6 : channel_count_); ++c) {
		if (!channel_idle(channels_[c])) {
			active[count++] = &channels_[c];
		}
	}
	while (frames > 0) {
		const int n = std::min(frames, block);
		// All operators share one AM and one vibrato position, so a block's values are worked out
		// once; the top nine bits of each counter index the 512 entries.
		for (int i = 0; i < n; ++i) {
			am_counter_ += am_inc_;
			am[i] = am_table_[am_counter_ >> 23];
			vib_counter_ += vib_inc_;
			vib[i] = vib_table_[vib_counter_ >> 23];
		}
		for (int i = 0; i < n; ++i) {
			// The sums fit 32 bits: in rhythm mode six melodic channels reach 12 times the
			// operator peak of 2^26 and the drums 16 times, together 28 of the 32 that make 2^31.
			int32_t left = 0;
			int32_t right = 0;
			for (int k = 0; k < count; ++k) {
				Opl_channel& ch = *active[k];
				const int32_t o = melodic_sample(ch, ch.connection, r, i);
				if constexpr (stereo) {
					const int pan = ch.pan;
					// Both sides are whole at 64, and beyond it the far side fades: pan 32 halves
					// the right. Shifting before the multiplication keeps the product in range.
					left += pan <= 64 ? o : (o >> 6) * (127 - pan);
					right += pan >= 64 ? o : (o >> 6) * pan;
				} else {
					left += o;
				}
			}
			if (rhythm_mode) {
				const int32_t o = rhythm_sample(channels_, noise_, r, i);
				left += o;
				right += o;
			}
			if constexpr (stereo) {
				buffer[2 * i] = clip(left);
				buffer[2 * i + 1] = clip(right);
			} else {
				buffer[i] = clip(left);
			}
		}
		buffer += stereo ? 2 * n : n;
		frames -= n;
	}
}

// Mono sums each channel whole, so pan has no effect here.
void Opl_chip::render_mono(int16_t* buffer, int frames) { render<false>(buffer, frames); }

void Opl_chip::render_stereo(int16_t* buffer, int frames) { render<true>(buffer, frames); }
