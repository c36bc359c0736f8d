#ifndef LNTF_FILES_LOCAL_TIME_H
#define LNTF_FILES_LOCAL_TIME_H

#include <ctime>
#include <functional>

// The wall-clock time of day in the player's time zone, for what the engine
// stamps on the files it writes. Tests install their own source, so that a
// date can be fixed.
namespace Local_time {
// Broken down as std::localtime does (months from 0, years from 1900).
using Source = std::function<std::tm()>;

std::tm now();
// An empty source goes back to the system clock.
void set_source(Source source);

// Installs a fixed time while alive.
class Fixed_time {
public:
	explicit Fixed_time(const std::tm& when);
	~Fixed_time();
	Fixed_time(const Fixed_time&) = delete;
	Fixed_time& operator=(const Fixed_time&) = delete;
	void set(const std::tm& when) { when_ = when; }

private:
	std::tm when_;
};
} // namespace Local_time

#endif
