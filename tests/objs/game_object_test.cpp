#include "objs/ireg_game_object.h"

#include <gtest/gtest.h>

TEST(IregGameObject, FlagsOutsideTheRangeAreNeverSet) {
	Ireg_game_object obj(0, 0, 0, 0);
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
