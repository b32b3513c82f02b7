#include "wizard/navigation.h"
#include "app/context.h"
#include "package/messages.h"
#include "system/finish.h"
#include "wizard/tagged_text.h"

namespace {

// The buttons in the order of their mask bits.
const uint16_t kButtons[3] = {ID_BACK, ID_NEXT, ID_CANCEL};

}  // namespace

int ScreenAt(int position) {
    // The package ends the sequence with 0xFF; one that does not is ended
    // by the field's size.
    if (!gSetup.language || position < 0 || position >= SCREEN_SEQUENCE_SIZE) return SCREEN_SEQUENCE_END;
    return gSetup.language->screenSequence[position];
}

int GoToScreen(int type) {
    for (int i = 0; ScreenAt(i) != SCREEN_SEQUENCE_END; i++) {
        if (ScreenAt(i) != type) continue;
        // The wizard loop advances by one on Next.
        gSetup.sequenceIndex = i - 1;
        gSetup.wizardCommand = ID_NEXT;
        return 0;
    }
    return 0xFF;
}

void SetButtonMask(uint32_t mask) {
    gSetup.buttonMask = mask;
    for (int i = 0; i < 3; i++) EnableWindow(GetDlgItem(gSetup.buttonBar, kButtons[i]), (mask >> i) & 1);
}

void SetButtonText(uint32_t bit, int index) {
    for (int i = 0; i < 3; i++)
        if (bit == 1u << i) SetTaggedText(GetDlgItem(gSetup.buttonBar, kButtons[i]), LookupMessage(MSG_GROUP_BUTTONS, index));
}

void CancelWizard() {
    if (!(gSetup.buttonMask & MASK_PLAIN_CANCEL)) {
        if (!ConfirmMessage(14, 15)) return;
        gSetup.setupAborted = true;
        // Without the installing screen (installation before the finish
        // screen) nothing else stops it, and its end would record it as done.
        if (gSetup.installRunning) AbortInstallation();
    }
    gSetup.wizardCommand = ID_CANCEL;
}
