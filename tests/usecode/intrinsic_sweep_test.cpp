// Every intrinsic of both games' tables called with hostile arguments (the
// integer limits, -1 and 0, huge arrays and texts, objects taken out of the
// world just before, null references, the party's and any-shape numbers) on
// the synthetic game, and then a second of the game that follows them. Each
// intrinsic runs in a child process of its own,
// forked from the started game, so that a crash, a hang or a sanitizer's
// report in one is seen by the parent and names the intrinsic; the
// sanitizers of that build stop the child at their first report.
#include "actors/actor.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "input/wait_for_click.h"
#include "objs/game_object.h"
#include "support/synthetic_game.h"
#include "usecode/ucinternal.h"
#include "world/timer_queue.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Handler = Uc_value (Usecode_internal::*)(Uc_value*, int);
using test_support::Synthetic_game;

constexpr int parms_per_call = 13;
// What a child may take before it counts as hung; the slowest, the path
// planners' on far tiles, take a few seconds in the sanitizer build.
constexpr auto child_time_limit = std::chrono::seconds(60);

struct Sweep_slot {
	int number;
	std::string name;
	Handler handler;
};

// The table of the running game, one slot per distinct handler (the tables
// repeat a few), UNKNOWN once.
std::vector<Sweep_slot> table_slots() {
	std::vector<Sweep_slot> slots;
	std::vector<std::string> seen;
	for (int i = 0; i < 256; ++i) {
		Handler h = nullptr;
		const char* name = intrinsic_name(i);
		if (name == nullptr || !intrinsic_handler(i, h)) {
			continue;
		}
		if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
			continue;
		}
		// LNTF_SWEEP_ONLY=name sweeps that intrinsic alone, to look into one.
		const char* only = std::getenv("LNTF_SWEEP_ONLY");
		if (only != nullptr && *only != '\0' && name != std::string(only)) {
			continue;
		}
		seen.emplace_back(name);
		slots.push_back({i, name, h});
	}
	return slots;
}

void sweep_push_key(SDL_Keycode key, bool down) {
	SDL_Event e{};
	e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
	e.key.key = key;
	e.key.scancode = SDL_GetScancodeFromKey(key, nullptr);
	e.key.down = down;
	if (!SDL_PushEvent(&e) && std::getenv("LNTF_SWEEP_ONLY") != nullptr) {
		std::fprintf(stderr, "sweep: no key: %s\n", SDL_GetError());
	}
}

// What ends a modal wait: Escape and Return, pressed and let go, and a
// click.
void sweep_queue_ending_events() {
	SDL_PumpEvents();
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	sweep_push_key(SDLK_ESCAPE, true);
	sweep_push_key(SDLK_ESCAPE, false);
	sweep_push_key(SDLK_RETURN, true);
	sweep_push_key(SDLK_RETURN, false);
	SDL_Event click{};
	click.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
	click.button.button = SDL_BUTTON_LEFT;
	click.button.down = true;
	click.button.clicks = 1;
	SDL_PushEvent(&click);
	click.type = SDL_EVENT_MOUSE_BUTTON_UP;
	click.button.down = false;
	SDL_PushEvent(&click);
}

// The calls of the sweep, made in the child: the hostile values alone, with
// an object first, and with an NPC and a second object first. Objects of
// the world are looked up afresh for each call, so that one the previous
// call removed or killed is passed as it now is.
class Hostile_values {
public:
	explicit Hostile_values(Game_window& gwin) : gwin_(gwin) {
		scalars_ = {Uc_value(),
		            Uc_value(0),
		            Uc_value(-1),
		            Uc_value(1),
		            Uc_value(INT_MIN),
		            Uc_value(INT_MAX),
		            Uc_value(INT_MIN + 1),
		            Uc_value(INT_MAX - 1),
		            Uc_value(-359),
		            Uc_value(-357),
		            Uc_value(0x7fff),
		            Uc_value(-32768),
		            Uc_value(""),
		            Uc_value("%s%n%d"),
		            Uc_value::make_array({}),
		            Uc_value::make_ints({INT_MIN, INT_MAX, -1, 0}),
		            Uc_value::make_ints({INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX}),
		            Uc_value::make_ints({INT_MIN, INT_MIN, INT_MIN}),
		            Uc_value(static_cast<Game_object*>(nullptr))};
	}

	// Object kinds: 0 the Avatar, 1 a party member, 2 an NPC taken out of
	// the world just now, 3 an item never placed, 4 an item taken out just
	// now, 5 the nearest object of the world.
	static constexpr int object_kinds = 6;
	Uc_value object(Usecode_internal& machine, int kind) {
		switch (kind) {
		case 0:
			return ref(gwin_.get_main_actor());
		case 1:
			return ref(gwin_.npc_by_number(1));
		case 2: {
			Actor* npc = gwin_.npc_by_number(2);
			if (npc != nullptr && npc->get_chunk() != nullptr) {
				Game_object_shared keep;
				npc->remove_self(&keep);
				kept_.push_back(keep);
			}
			return ref(npc);
		}
		case 3:
			return machine.create_object(test_support::world_shape::stone, false);
		case 4: {
			Uc_value made = machine.create_object(test_support::world_shape::stone, false);
			Game_object* obj = made.get_object();
			if (obj != nullptr && gwin_.get_main_actor() != nullptr) {
				const Tile_pos t = gwin_.get_main_actor()->get_tile_pos();
				obj->move(t.x + 1, t.y + 1, t.z);
				Game_object_shared keep;
				obj->remove_self(&keep);
				kept_.push_back(keep);
			}
			return made;
		}
		default: {
			Actor* avatar = gwin_.get_main_actor();
			if (avatar == nullptr) {
				return Uc_value(0);
			}
			Game_object_vector near;
			avatar->search_nearby(near, c_any_shapenum, 6, 0);
			return near.empty() ? Uc_value(0) : ref(near.front());
		}
		}
	}
	const std::vector<Uc_value>& scalars() const { return scalars_; }
	// Values too large to copy into every argument: made once, before the
	// children are forked, and each given as one argument of a call.
	static const std::vector<Uc_value>& huge() {
		static const std::vector<Uc_value> values = [] {
			std::vector<Uc_value> many(70000, Uc_value(INT_MIN));
			return std::vector<Uc_value>{Uc_value::make_array(std::move(many)), Uc_value(std::string(70000, 'x'))};
		}();
		return values;
	}

private:
	static Uc_value ref(Game_object* obj) {
		return obj != nullptr ? Uc_value(obj->shared_from_this()) : Uc_value(static_cast<Game_object*>(nullptr));
	}
	Game_window& gwin_;
	std::vector<Uc_value> scalars_;
	std::vector<Game_object_shared> kept_;
};

// The child's work: every call of the sweep on one intrinsic; 0 when all
// came back, 3 when one let an exception out.
int sweep_one(Game_window& gwin, const Sweep_slot& slot) {
	const auto t0 = std::chrono::steady_clock::now();
	Ticks::Manual_clock clock(1000000);
	wait_for_click_idle_limit_ms = 1;
	auto& machine = static_cast<Usecode_internal&>(*gwin.get_usecode());
	machine.set_instruction_budget(100000);
	Hostile_values values(gwin);
	const bool tracing = std::getenv("LNTF_SWEEP_ONLY") != nullptr;
	int calls = 0;
	const auto run = [&](std::vector<Uc_value> parms, int count) {
		parms.resize(parms_per_call);
		if (tracing) {
			const Uc_value& first = parms[0];
			const std::string shown = first.is_array()                            ? "an array"
			                          : first.get_type() == Uc_value::string_type ? "a text"
			                          : first.get_type() == Uc_value::pointer_type ? "an object"
			                                                                       : std::to_string(first.to_int());
			const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
			std::fprintf(stderr, "sweep: call %d at %lld ms, %d arguments, the first %s\n", ++calls,
			             static_cast<long long>(ms.count()), count, shown.c_str());
		}
		sweep_queue_ending_events();
		try {
			(machine.*slot.handler)(parms.data(), count);
		} catch (const std::exception& e) {
			std::fprintf(stderr, "sweep: %s let out \"%s\"\n", slot.name.c_str(), e.what());
			std::fflush(stderr);
			_exit(3);
		}
	};
	for (const Uc_value& v : Hostile_values::huge()) {
		for (int at = 0; at < 4; ++at) {
			std::vector<Uc_value> parms(parms_per_call, Uc_value(0));
			if (at > 0) {
				parms[0] = values.object(machine, 1);
			}
			parms[static_cast<size_t>(at)] = v;
			run(parms, parms_per_call);
		}
	}
	const std::vector<Uc_value>& scalars = values.scalars();
	for (const Uc_value& v : scalars) {
		for (const int count : {0, parms_per_call}) {
			run(std::vector<Uc_value>(parms_per_call, v), count);
		}
	}
	for (int kind = 0; kind < Hostile_values::object_kinds; ++kind) {
		for (const Uc_value& v : scalars) {
			std::vector<Uc_value> parms(parms_per_call, v);
			parms[0] = values.object(machine, kind);
			run(parms, parms_per_call);
			// The object second, as the pair intrinsics take it.
			std::vector<Uc_value> second(parms_per_call, v);
			second[0] = values.object(machine, 1);
			second[1] = values.object(machine, kind);
			run(second, parms_per_call);
		}
		// Objects everywhere.
		std::vector<Uc_value> all;
		for (int i = 0; i < parms_per_call; ++i) {
			all.push_back(values.object(machine, (kind + i) % Hostile_values::object_kinds));
		}
		run(all, parms_per_call);
	}
	// What the calls left behind (effects, timed scripts, schedules, walks)
	// takes its steps: a second of the game, painted.
	constexpr int steps = 20;
	constexpr uint64_t step_ms = 50;
	for (int i = 0; i < steps; ++i) {
		clock.advance(step_ms);
		if (Timer_queue* queue = gwin.get_tqueue()) {
			queue->activate(clock.now());
		}
		gwin.set_all_dirty();
		gwin.paint_dirty();
	}
	return 0;
}

struct Sweep_child {
	pid_t pid;
	std::string name;
	std::string log;
	std::chrono::steady_clock::time_point started;
};

std::string sweep_take_log(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	std::remove(path.c_str());
	return text;
}

// The end of a failed child's output: where the sanitizer's report is.
std::string sweep_tail_of(const std::string& text) {
	constexpr size_t shown = 4000;
	return text.size() > shown ? "..." + text.substr(text.size() - shown) : text;
}

// Forks a child per slot, a few at a time; the faults, by intrinsic name.
std::map<std::string, std::string> sweep_table(Game_window& gwin, const std::string& log_dir) {
	std::vector<Sweep_slot> slots = table_slots();
	// The path planners' children take longest: started first, the others
	// fill the time beside them.
	const auto plans_paths = [](const std::string& name) {
		return name.find("path") != std::string::npos || name.find("reach") != std::string::npos ||
		       name == "sit_down" || name == "run_endgame" || name == "approach_avatar";
	};
	std::stable_partition(slots.begin(), slots.end(), [&](const Sweep_slot& s) { return plans_paths(s.name); });
	if (std::getenv("LNTF_SWEEP_ONLY") == nullptr) {
		EXPECT_GT(slots.size(), 200u);
	}
	const unsigned at_once = std::clamp(std::thread::hardware_concurrency(), 2u, 6u);
	std::map<std::string, std::string> faults;
	std::vector<Sweep_child> running;
	size_t next = 0;
	std::fflush(stdout);
	std::fflush(stderr);
	const auto reap = [&](bool wait_all) {
		while (!running.empty()) {
			bool any = false;
			for (auto it = running.begin(); it != running.end();) {
				int status = 0;
				const pid_t done = waitpid(it->pid, &status, WNOHANG);
				const bool late = std::chrono::steady_clock::now() - it->started > child_time_limit;
				if (done == 0 && !late) {
					++it;
					continue;
				}
				if (done == 0) {
					kill(it->pid, SIGKILL);
					waitpid(it->pid, &status, 0);
				}
				const std::string text = sweep_take_log(it->log);
				if (std::getenv("LNTF_SWEEP_ONLY") != nullptr) {
					std::fprintf(stderr, "%s\n", text.c_str());
				}
				const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
				        std::chrono::steady_clock::now() - it->started);
				if (took > std::chrono::seconds(2)) {
					std::fprintf(stderr, "sweep: %s took %lld ms\n", it->name.c_str(),
					             static_cast<long long>(took.count()));
				}
				if (done == 0) {
					faults[it->name] = "still running after the time limit (a hang)\n" + sweep_tail_of(text);
				} else if (WIFSIGNALED(status)) {
					faults[it->name] = "ended by signal " + std::to_string(WTERMSIG(status)) + "\n" + sweep_tail_of(text);
				} else if (WEXITSTATUS(status) != 0) {
					faults[it->name] = "exit code " + std::to_string(WEXITSTATUS(status)) + "\n" + sweep_tail_of(text);
				} else if (text.find("runtime error:") != std::string::npos ||
				           text.find("ERROR: AddressSanitizer") != std::string::npos) {
					faults[it->name] = "a sanitizer's report\n" + sweep_tail_of(text);
				}
				it = running.erase(it);
				any = true;
			}
			if (!wait_all && running.size() < at_once) {
				return;
			}
			if (!any) {
				std::this_thread::sleep_for(std::chrono::milliseconds(2));
			}
		}
	};
	while (next < slots.size()) {
		const Sweep_slot& slot = slots[next++];
		const std::string log = log_dir + "/" + slot.name + ".log";
		const pid_t pid = fork();
		if (pid == 0) {
			const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			if (fd >= 0) {
				dup2(fd, 1);
				dup2(fd, 2);
				close(fd);
			}
			const int code = sweep_one(gwin, slot);
			std::fflush(stdout);
			std::fflush(stderr);
			_exit(code);
		}
		if (pid < 0) {
			ADD_FAILURE() << "fork failed for " << slot.name;
			break;
		}
		running.push_back({pid, slot.name, log, std::chrono::steady_clock::now()});
		reap(false);
	}
	reap(true);
	return faults;
}

class Intrinsic_sweep : public testing::TestWithParam<int> {};

TEST_P(Intrinsic_sweep, NoIntrinsicCrashesHangsOrOverflowsOnHostileArguments) {
	Synthetic_game g(GetParam(), test_support::Synthetic_view::shown);
	test_support::start_for_conversation(g);
	// The modal prompts wait for the player: the keys and clicks each call
	// is given end them.
	ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS));
	ASSERT_NE(g.window().get_usecode(), nullptr);
	ASSERT_NE(g.window().get_main_actor(), nullptr);
	const std::string log_dir = (std::filesystem::temp_directory_path() /
	                             ("lntf-sweep-" + std::to_string(getpid()) + "-" + std::to_string(GetParam())))
	                                    .string();
	std::filesystem::create_directories(log_dir);
	Hostile_values::huge();
	const std::map<std::string, std::string> faults = sweep_table(g.window(), log_dir);
	std::filesystem::remove_all(log_dir);
	SDL_QuitSubSystem(SDL_INIT_EVENTS);
	for (const auto& [name, what] : faults) {
		ADD_FAILURE() << name << ": " << what;
	}
	EXPECT_TRUE(faults.empty()) << faults.size() << " intrinsics failed";
}

INSTANTIATE_TEST_SUITE_P(BothGames, Intrinsic_sweep, testing::Values(BLACK_GATE, SERPENT_ISLE),
                         [](const testing::TestParamInfo<int>& info) {
	                         return info.param == BLACK_GATE ? std::string("BlackGate") : std::string("SerpentIsle");
                         });

} // namespace
