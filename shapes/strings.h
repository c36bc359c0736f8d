/*
 * Defines one shared object for each interface message, or for each run of consecutive messages,
 * and looks the wording up when it is asked for. The number and run length are template arguments;
 * text adds its index to the number, subtracts 1024 and asks the message table for that entry. A
 * null or empty entry and an index past the run both give an empty string, so callers get no null
 * pointer. The result type decides who holds the characters. schedule_names replaces text to carry
 * on past its messages into the script names.
 */
#ifndef LNTF_SHAPES_STRINGS_H
#define LNTF_SHAPES_STRINGS_H

#include "actors/script_schedule_names.h"
#include "shapes/strings_base.h"

#include <cstdint>
#include <string>
#include <string_view>

// Every message object the engine shows a fixed interface text through, named
// by its message number. The wording lives in the engine's message files.
namespace Strings {
// Passes on the pointer the message table gave, with no copy made, so a caller that keeps the text
// for long should copy it. With a run of one, only text(0) reaches the table: Text<1425> reads
// entry 1425 - 1024 = 401, and text(1) gives the empty fallback.
template <unsigned ID> using Text = StringsBase::String<ID, 1, const char*>;
// Builds a new std::string on each call, which the caller may change or keep whatever happens to
// the table. texts() does not exist for this type, as it requires const char*.
template <unsigned ID> using Owned = StringsBase::String<ID, 1, std::string>;

// Dialog buttons and choices (1425-1437), 12-hour time suffixes (1625, 1626),
// the MIDI driver settings (1696-1704); the rest belong to the cheat screen.
inline constinit Text<1425> msg_1425;
// Only the template argument selects the message; nothing checks it against the number in the
// object's name, so the two must be changed together. Being inline, the object is the same one in
// every source file that includes this header.
inline constinit Text<1426> msg_1426;
inline constinit Text<1427> msg_1427;
inline constinit Text<1428> msg_1428;
inline constinit Text<1429> msg_1429;
inline constinit Text<1430> msg_1430;
inline constinit Text<1431> msg_1431;
inline constinit Text<1433> msg_1433;
inline constinit Text<1434> msg_1434;
inline constinit Text<1435> msg_1435;
inline constinit Text<1436> msg_1436;
inline constinit Text<1437> msg_1437;
inline constinit Text<1625> msg_1625;
inline constinit Text<1626> msg_1626;
inline constinit Text<1696> msg_1696;
inline constinit Text<1697> msg_1697;
inline constinit Text<1698> msg_1698;
inline constinit Text<1699> msg_1699;
inline constinit Text<1700> msg_1700;
inline constinit Text<1701> msg_1701;
inline constinit Text<1702> msg_1702;
inline constinit Text<1703> msg_1703;
inline constinit Text<1704> msg_1704;
inline constinit Text<2288> msg_2288;
inline constinit Text<2289> msg_2289;
inline constinit Text<2290> msg_2290;
inline constinit Text<2291> msg_2291;
inline constinit Text<2292> msg_2292;
inline constinit Text<2293> msg_2293;
inline constinit Text<2294> msg_2294;
inline constinit Text<2295> msg_2295;
inline constinit Text<2296> msg_2296;
inline constinit Text<2298> msg_2298;
inline constinit Text<2299> msg_2299;
inline constinit Text<2300> msg_2300;
inline constinit Text<2301> msg_2301;
inline constinit Text<2302> msg_2302;
// A run of two: text(0) is message 2303 and text(1) is 2304, which is why the next object starts
// at 2305. Index 2 gives the empty fallback and does not run on into 2305.
inline constinit StringsBase::String<2303, 2, const char*> msg_2303;
// Covers 2305 and 2306, table entries 1281 and 1282.
inline constinit StringsBase::String<2305, 2, const char*> msg_2305;
inline constinit Text<2307> msg_2307;
inline constinit Text<2308> msg_2308;
inline constinit Text<2309> msg_2309;
inline constinit Text<2310> msg_2310;
// Covers 2311 to 2313, so 2314 is the next number free for an object of its own.
inline constinit StringsBase::String<2311, 3, const char*> msg_2311;
inline constinit Text<2314> msg_2314;
inline constinit Text<2315> msg_2315;
inline constinit Text<2316> msg_2316;
inline constinit Text<2317> msg_2317;
inline constinit Text<2318> msg_2318;
inline constinit Text<2319> msg_2319;
inline constinit Text<2320> msg_2320;
// From here on the two result types are mixed, and the type is part of what callers compile
// against: two Owned texts can be joined with + or compared with ==, while on two Text results ==
// compares addresses and + does not compile.
inline constinit Owned<2321> msg_2321;
inline constinit Owned<2323> msg_2323;
inline constinit Owned<2324> msg_2324;
inline constinit Owned<2325> msg_2325;
inline constinit Owned<2326> msg_2326;
inline constinit Owned<2327> msg_2327;
inline constinit Owned<2328> msg_2328;
inline constinit Owned<2329> msg_2329;
inline constinit Owned<2330> msg_2330;
// Gives a pointer although its neighbours give strings, so it needs a std::string on the other
// side of a + or an ==.
inline constinit Text<2331> msg_2331;
inline constinit Owned<2332> msg_2332;
inline constinit Owned<2333> msg_2333;
inline constinit Owned<2334> msg_2334;
inline constinit Owned<2336> msg_2336;
inline constinit Owned<2338> msg_2338;
inline constinit Owned<2339> msg_2339;
inline constinit Owned<2340> msg_2340;
inline constinit Owned<2341> msg_2341;
inline constinit Owned<2342> msg_2342;
inline constinit Owned<2343> msg_2343;
inline constinit Owned<2344> msg_2344;
inline constinit Owned<2345> msg_2345;
inline constinit Owned<2346> msg_2346;
inline constinit Owned<2347> msg_2347;
inline constinit Owned<2348> msg_2348;
inline constinit Owned<2350> msg_2350;
inline constinit Owned<2351> msg_2351;
inline constinit Owned<2352> msg_2352;
inline constinit Owned<2353> msg_2353;
inline constinit Owned<2354> msg_2354;
inline constinit Owned<2356> msg_2356;
inline constinit Text<2357> msg_2357;
inline constinit Text<2358> msg_2358;
inline constinit Text<2359> msg_2359;
inline constinit Text<2360> msg_2360;
inline constinit Text<2361> msg_2361;
inline constinit Text<2362> msg_2362;
inline constinit Text<2363> msg_2363;
inline constinit Owned<2364> msg_2364;
// A run of 64, messages 2416 to 2479, with text(63) reading table entry 1455. The view copies
// nothing, and its length is measured afresh on each call; it must not outlive the characters it
// points at. A longer run would overlap msg_2480.
inline constinit StringsBase::String<2416, 64, std::string_view> msg_2416;
// Covers 2480 to 2483, chosen by an index from 0 to 3.
inline constinit StringsBase::String<2480, 4, const char*> msg_2480;
inline constinit Text<2488> msg_2488;
inline constinit Text<2489> msg_2489;
inline constinit Owned<2490> msg_2490;
inline constinit Text<2491> msg_2491;
inline constinit Text<2492> msg_2492;
inline constinit Text<2528> msg_2528;
inline constinit Text<2529> msg_2529;
inline constinit Text<2530> msg_2530;
inline constinit Text<2531> msg_2531;
inline constinit Text<2532> msg_2532;
inline constinit Text<2533> msg_2533;
inline constinit Text<2534> msg_2534;
inline constinit Text<2535> msg_2535;
inline constinit Text<2536> msg_2536;
inline constinit Text<2537> msg_2537;
inline constinit Text<2538> msg_2538;
inline constinit Text<2544> msg_2544;
inline constinit Text<2545> msg_2545;
inline constinit Text<2546> msg_2546;
inline constinit Text<2547> msg_2547;
inline constinit Text<2548> msg_2548;
inline constinit Text<2549> msg_2549;
inline constinit Text<2550> msg_2550;
inline constinit Text<2551> msg_2551;
inline constinit Text<2552> msg_2552;
inline constinit Text<2553> msg_2553;
inline constinit Text<2554> msg_2554;
inline constinit Text<2555> msg_2555;
inline constinit Text<2556> msg_2556;
inline constinit Text<2557> msg_2557;
inline constinit Text<2558> msg_2558;
inline constinit Text<2559> msg_2559;
inline constinit Text<2560> msg_2560;
inline constinit Text<2561> msg_2561;
inline constinit Text<2562> msg_2562;
inline constinit Text<2564> msg_2564;
inline constinit Text<2565> msg_2565;
inline constinit Text<2566> msg_2566;
inline constinit Text<2567> msg_2567;
inline constinit Text<2568> msg_2568;
inline constinit Text<2569> msg_2569;
inline constinit Text<2570> msg_2570;
inline constinit Text<2571> msg_2571;
inline constinit Text<2572> msg_2572;
inline constinit Text<2573> msg_2573;
inline constinit Text<2574> msg_2574;
inline constinit Text<2576> msg_2576;
inline constinit Text<2577> msg_2577;
inline constinit Text<2578> msg_2578;
inline constinit Text<2579> msg_2579;
inline constinit Text<2580> msg_2580;
inline constinit Text<2581> msg_2581;
inline constinit Text<2582> msg_2582;
inline constinit Text<2583> msg_2583;
// Covers 2584 to 2613, table entries 1560 to 1589. When texts() is used to get all 30 pointers,
// the array stays with this object and is freed by the first texts() call after a reload, so fetch
// it again instead of storing it.
inline constinit StringsBase::String<2584, 30, const char*> msg_2584;
// Covers 2614 and 2615; the next object takes 2616 and 2617 in the same way.
inline constinit StringsBase::String<2614, 2, const char*> msg_2614;
inline constinit StringsBase::String<2616, 2, const char*> msg_2616;
inline constinit Text<2618> msg_2618;
inline constinit Text<2619> msg_2619;
inline constinit Text<2620> msg_2620;
inline constinit Owned<2621> msg_2621;
inline constinit Owned<2622> msg_2622;
inline constinit Text<2623> msg_2623;
inline constinit Owned<2624> msg_2624;
inline constinit Owned<2625> msg_2625;
inline constinit Text<2627> msg_2627;
inline constinit Text<2628> msg_2628;
inline constinit Text<2629> msg_2629;
inline constinit Text<2630> msg_2630;
inline constinit Owned<2631> msg_2631;
inline constinit Text<2632> msg_2632;
inline constinit Text<2633> msg_2633;
inline constinit Owned<2634> msg_2634;
inline constinit Text<2635> msg_2635;
inline constinit Text<2636> msg_2636;
inline constinit Text<2637> msg_2637;
inline constinit Text<2638> msg_2638;
inline constinit Text<2639> msg_2639;
inline constinit Text<2640> msg_2640;
inline constinit Text<2641> msg_2641;
inline constinit Owned<2643> msg_2643;
inline constinit Text<2644> msg_2644;
inline constinit Text<2645> msg_2645;
inline constinit Text<2646> msg_2646;
inline constinit Text<2647> msg_2647;
inline constinit Text<2648> msg_2648;
inline constinit Text<2649> msg_2649;
inline constinit Text<2650> msg_2650;
inline constinit Text<2651> msg_2651;
inline constinit Text<2652> msg_2652;
inline constinit Text<2653> msg_2653;
inline constinit Text<2654> msg_2654;
inline constinit Text<2655> msg_2655;
inline constinit Text<2656> msg_2656;
// The numbers from 2657 to 2665 are nine separate objects and not one run: msg_2657.text(1) is an
// empty string, not message 2658.
inline constinit Owned<2657> msg_2657;
inline constinit Owned<2658> msg_2658;
inline constinit Owned<2659> msg_2659;
inline constinit Owned<2660> msg_2660;
inline constinit Owned<2661> msg_2661;
inline constinit Owned<2662> msg_2662;
inline constinit Owned<2663> msg_2663;
inline constinit Owned<2664> msg_2664;
inline constinit Owned<2665> msg_2665;
inline constinit Text<2666> msg_2666;
inline constinit Text<2667> msg_2667;
inline constinit Text<2668> msg_2668;
inline constinit Text<2669> msg_2669;
inline constinit Text<2670> msg_2670;
inline constinit Text<2671> msg_2671;

// The names of schedule types: the built-in activities below 35 from messages
// 2368 onwards, the scripted schedules from type 128 by the names read with
// the NPC schedules.
inline constinit struct : StringsBase::String<2368, 35, const char*> {
	// As text is virtual, text_forward and texts() come through here too. texts() stops at the run
	// length of 35, so its array holds the built-in activities and no scripted names.
	const char* text(uint32_t index) const override {
		// Activity 3 is message 2371, table entry 1347.
		if (index < 35) {
			return lookup(index);
		}
		// Types 35 to 127 have neither a message nor a script name and give an empty string.
		if (index < 128) {
			return fallback_;
		}
		// A negative number converted to uint32_t lands here, -1 as 0xFFFFFFFF, and is answered
		// without asking for the script names.
		if (index > 0x7FFFFFFFu) {
			return "";
		}
		// The pointer returned below belongs to a string in this list and lasts only as long as
		// that string is left unchanged.
		const auto& names = script_schedule_names();
		// Type 128 is name 0 and type 130 is name 2. The subtraction cannot wrap, since smaller
		// types have already returned.
		const uint32_t k = index - 128;
		return k < names.size() ? names[k].c_str() : "";
	}
} schedule_names;
} // namespace Strings

#endif
