// Moving between the screens of the package's screen sequence, and the
// buttons that do it.
#pragma once
#include <stdint.h>
#include "format/layout.h"

// buttonMask: which buttons are usable, and Cancel without the question.
enum : uint32_t { MASK_BACK = 0x1, MASK_NEXT = 0x2, MASK_CANCEL = 0x4, MASK_PLAIN_CANCEL = 0x100 };

// Prepares the move to the first screen of the type in the sequence;
// 0 when the sequence holds it, 0xFF when it does not.
int GoToScreen(int type);
// The screen type at a position of the sequence; SCREEN_SEQUENCE_END at
// and past its end.
int ScreenAt(int position);
void SetButtonMask(uint32_t mask);
// Button by mask bit (MASK_BACK, MASK_NEXT, MASK_CANCEL) gets message
// (8, index); other bits do nothing.
void SetButtonText(uint32_t bit, int index);
// Cancel on the button bar: asks unless the mask says not to, and ends
// the wizard (and a running installation) when confirmed.
void CancelWizard();
