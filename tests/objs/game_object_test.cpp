#include "objs/game_object.h"

#include <gtest/gtest.h>

TEST(GameObject, FlagsOutsideTheRangeAreNeverSet) {
	Game_object obj;
	for (int flag : {0, 35, 40, 63}) {
		EXPECT_FALSE(obj.get_flag(flag));
		obj.set_flag(flag);
		EXPECT_TRUE(obj.get_flag(flag)) << flag;
	}
	for (int flag : {-1, 64, 1000}) {
		obj.set_flag(flag);
		EXPECT_FALSE(obj.get_flag(flag)) << flag;
	}
	obj.clear_flag(35);
	EXPECT_FALSE(obj.get_flag(35));
	EXPECT_TRUE(obj.get_flag(40));
}
