/*
 * Refuses one chosen write of the engine's output streams, to test what a failed write leaves
 * behind. While a Failing_writes lives, the stream factory hands out streams that share its
 * counter and pass what is not refused to a real file. refuse_each_write repeats a call, refusing
 * a later write each time.
 */
#include "support/failing_writes.h"

#include "files/utils.h"

#include <fstream>
#include <ostream>
#include <streambuf>

namespace test_support {
struct Failing_writes::Counter {
	uint64_t fail_at = 0;
	uint64_t writes = 0;
	bool refused = false;

	bool next_fails() {
		++writes;
		// Only the write with this number is refused; later ones on other streams go through. A
		// fail_at of 0 just counts.
		if (fail_at != 0 && writes == fail_at) {
			refused = true;
			return true;
		}
		return false;
	}
};

namespace {
// Unbuffered, so that every write of the stream is one call here.
class Counting_buf : public std::streambuf {
public:
	explicit Counting_buf(std::shared_ptr<Failing_writes::Counter> counter) : counter_(std::move(counter)) {}
	bool open(const char* path, std::ios_base::openmode mode) { return file_.open(path, mode) != nullptr; }

protected:
	int_type overflow(int_type c) override {
		if (traits_type::eq_int_type(c, traits_type::eof())) {
			return traits_type::not_eof(c);
		}
		if (counter_->next_fails()) {
			return traits_type::eof();
		}
		return file_.sputc(traits_type::to_char_type(c));
	}
	std::streamsize xsputn(const char* s, std::streamsize n) override {
		// A block counts as one write whatever its length, and a refused one leaves no part in the
		// file.
		if (counter_->next_fails()) {
			return 0;
		}
		return file_.sputn(s, n);
	}
	pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
		return file_.pubseekoff(off, dir, which);
	}
	pos_type seekpos(pos_type pos, std::ios_base::openmode which) override { return file_.pubseekpos(pos, which); }
	int sync() override { return file_.pubsync(); }

private:
	std::shared_ptr<Failing_writes::Counter> counter_;
	std::filebuf file_;
};

class Counting_stream : public std::ostream {
public:
	Counting_stream(const char* path, std::ios_base::openmode mode, std::shared_ptr<Failing_writes::Counter> counter)
		: std::ostream(nullptr), buf_(std::move(counter)) {
		// The base is built before buf_, so it starts without a buffer; attaching one here also
		// clears the bad state that a null buffer sets.
		rdbuf(&buf_);
		if (!buf_.open(path, mode | std::ios::out)) {
			setstate(std::ios::failbit);
		}
	}

private:
	Counting_buf buf_;
};
} // namespace

Failing_writes::Failing_writes(uint64_t fail_at) : counter_(std::make_shared<Counter>()) {
	counter_->fail_at = fail_at;
	auto counter = counter_;
	ostream_factory = [counter](const char* path, std::ios_base::openmode mode) -> std::unique_ptr<std::ostream> {
		return std::make_unique<Counting_stream>(path, mode, counter);
	};
}

Failing_writes::~Failing_writes() {
	reset_ostream_factory();
}

uint64_t Failing_writes::writes() const {
	return counter_->writes;
}

bool Failing_writes::refused() const {
	return counter_->refused;
}

uint64_t refuse_each_write(const std::function<void()>& call, const std::function<bool(uint64_t n)>& check,
                           uint64_t most) {
	// A call of three writes is refused at n = 1, 2 and 3 and gets through at n = 4, which returns
	// 3; most must therefore exceed the number of writes.
	for (uint64_t n = 1; n <= most; ++n) {
		bool through = false;
		uint64_t made = 0;
		{
			// The block ends before check runs, so check works with ordinary streams.
			Failing_writes failing(n);
			call();
			through = !failing.refused();
			made = failing.writes();
		}
		if (through) {
			return made;
		}
		if (!check(n)) {
			return 0;
		}
	}
	return 0;
}
} // namespace test_support
