// Loading every block of the package into the context, and releasing it.
#pragma once

bool LoadPackage();
void UnloadPackage();

// Index of the background variant that fits a screen of width x height best,
// or -1; `sizes` is a checked BLOCK_SCREEN_SIZES body.
int ChooseBackgroundVariant(const unsigned char* sizes, int count, int width, int height);
