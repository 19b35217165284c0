#include "Unit1.h"

#include <gtest/gtest.h>

TEST(MainWindowPlaceholder, builds) { TForm1 form; SUCCEED(); }
