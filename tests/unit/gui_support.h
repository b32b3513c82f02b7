// Helpers of the tests that open real windows.
#pragma once
#include <windows.h>
#include <string>

// False when no window can be made (no X display under Wine): such tests
// skip with a message saying so.
bool HaveDisplay();
// "left,top,right,bottom", for comparing rectangles with readable failures.
std::string Describe(RECT r);
