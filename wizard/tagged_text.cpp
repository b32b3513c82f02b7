#include "wizard/tagged_text.h"
#include "app/context.h"
#include "app/memory.h"
#include "system/path_variables.h"
#include "system/programs.h"
#include <richedit.h>

void (*gOpenLink)(const char*, const char*) = OpenDocument;

enum { TAG_LINK = 4, TAG_SIZE = 5, TAG_FIRST_COLOUR = 6, TAG_COUNT = 11, LINK_SLOTS = 50 };
// Opening and closing tag of each tag number, in the order they are tried.
static const char kTags[] =
    "<b>\0</b>\0<i>\0</i>\0<u>\0</u>\0<s>\0</s>\0<link=\0</link>\0<fontsize=\0</font>\0"
    "<black>\0</black>\0<white>\0</white>\0<red>\0</red>\0<green>\0</green>\0<blue>\0</blue>";
static const COLORREF kTagColours[] = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000};

static struct {
    HWND control;
    uint8_t* list;
} gLinks[LINK_SLOTS];

// Formats [start, end) with tag k, or (k < 0) in the colour `value`; the
// size tag's value is its size in points.
static void FormatRange(HWND control, int start, int end, int k, uint32_t value) {
    CHARFORMATA cf;
    ZeroBytes(&cf, sizeof(cf));
    cf.cbSize = sizeof(cf);
    DWORD mask = k < 0 || k >= TAG_FIRST_COLOUR ? CFM_COLOR : k < TAG_LINK ? 1u << k : k == TAG_LINK ? CFM_LINK : CFM_SIZE;
    cf.dwMask = mask;
    cf.dwEffects = mask & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT | CFE_LINK);
    cf.crTextColor = k < 0 ? value : k >= TAG_FIRST_COLOUR ? kTagColours[k - TAG_FIRST_COLOUR] : 0;
    cf.yHeight = (LONG)(value * 20);  // points to twips
    SendMessageA(control, EM_SETSEL, start, end);
    SendMessageA(control, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
}

// Removes the tags of text into plain and writes the link list. With a rich
// text control (whose text is plain already) each run is formatted as it
// closes, so where two runs of a kind overlap the one closed later wins.
// Positions count characters: in a double-byte code page the newer rich
// text control takes two bytes as one. Returns the number of runs.
static int ParseTags(const char* text, char* plain, uint8_t* links, HWND rich) {
    int openAt[TAG_COUNT];
    for (int k = 0; k < TAG_COUNT; k++) openAt[k] = -1;
    uint32_t size = 0;
    const char* target = 0;
    int targetLength = 0, out = 0, at = 0, runs = 0;
    bool wide = gSetup.richEdit2Available;
    uint8_t* link = links;
    const char* p = text;
    for (;;) {
        for (; *p && *p != '<'; at++) {
            if (wide && IsDBCSLeadByte((BYTE)*p) && p[1]) plain[out++] = *p++;
            plain[out++] = *p++;
        }
        if (!*p) break;
        // i = 2 * tag number, + 1 for the closing tag.
        int i = 0, n = 0;
        for (const char* tag = kTags; i < 2 * TAG_COUNT; tag += n + 1, i++) {
            n = (int)StrLen(tag);
            if (StartsWithNoCase(p, tag)) break;
        }
        int k = i / 2;
        if (i == 2 * TAG_COUNT || ((i & 1) && openAt[k] < 0)) {
            plain[out++] = *p++;  // a "<" that starts no tag is text
            at++;
            continue;
        }
        p += n;
        if (!(i & 1)) {
            if (openAt[k] < 0) openAt[k] = at;  // opening an open tag again keeps it
            if (k == TAG_LINK || k == TAG_SIZE) {
                const char* start = p;
                uint32_t number = 0;
                for (; *p && *p != '>'; p++)
                    if ((unsigned)(*p - '0') < 10) number = number * 10 + (uint32_t)(*p - '0');
                if (k == TAG_LINK) {
                    target = start;
                    targetLength = (int)(p - start);
                } else {
                    size = number;
                }
                if (*p) p++;
            }
            continue;
        }
        runs++;
        if (rich) FormatRange(rich, openAt[k], at, k, size);
        if (k == TAG_LINK && targetLength) {
            PutU32(link, (uint32_t)openAt[k]);
            CopyBytes(link + 4, target, (uint32_t)targetLength);
            link += 4 + ((targetLength + 4) & ~3);
            targetLength = 0;
        }
        openAt[k] = -1;
    }
    // A tag left open covers the rest of the text.
    for (int k = 0; k < TAG_COUNT; k++) {
        if (openAt[k] < 0) continue;
        runs++;
        if (rich) FormatRange(rich, openAt[k], at, k, size);
    }
    PutU32(link, 0xFFFFFFFF);
    return runs;
}

// The text colour of the current screen's layout for rich text in the
// header or on the screen.
static COLORREF DefaultColour(HWND control) {
    HWND parent = GetParent(control);
    const ScreenLayoutView* layout = gSetup.layout;
    if (!parent || !layout) return COLOUR_NOT_SET;
    if (parent == gSetup.headerPanel) return layout->headerTextColour;
    return parent == gSetup.screenDialog ? layout->textColour : COLOUR_NOT_SET;
}

// Both rich text classes in use, "RichEdit20A" and "RICHEDIT", start so.
static bool IsRichText(HWND control) {
    char name[20];
    GetClassNameA(control, name, 19);
    return StartsWithNoCase(name, "RichEdit");
}

void SetTaggedText(HWND control, const char* text) {
    if (!control) return;
    // The link list comes first, so that the block can be kept as it is.
    // Each entry (4 + target + at most 4) takes its 14 bytes of tags, and
    // the end marker fits in the 5 bytes more.
    uint32_t length = StrLen(text), listSize = (length + 5 + 3) & ~3u;
    uint8_t* links = (uint8_t*)AllocZeroed(listSize + length + 1);
    if (!links) {
        SetWindowTextA(control, text);
        return;
    }
    char* plain = (char*)links + listSize;
    int runs = ParseTags(text, plain, links, 0);
    SetWindowTextA(control, plain);
    if (IsRichText(control)) {
        COLORREF colour = DefaultColour(control);
        if (runs || colour != COLOUR_NOT_SET) {
            // Selecting ranges must not look like the user's selection.
            LRESULT mask = SendMessageA(control, EM_GETEVENTMASK, 0, 0);
            if (mask & ENM_SELCHANGE) SendMessageA(control, EM_SETEVENTMASK, 0, mask & ~ENM_SELCHANGE);
            if (colour != COLOUR_NOT_SET) FormatRange(control, 0, 0x7FFFFFFF, -1, colour);
            ParseTags(text, plain, links, control);
            if (mask & ENM_SELCHANGE) SendMessageA(control, EM_SETEVENTMASK, 0, mask);
            SendMessageA(control, EM_SETSEL, (WPARAM)-1, 0);
        }
        if (GetU32(links) != 0xFFFFFFFF) {
            if (StoreLinks(control, links)) links = 0;
            EnableWindow(control, TRUE);  // so that it gets the clicks
        } else {
            // Read-only text without scrolling never needs the focus.
            LONG style = GetWindowLongA(control, GWL_STYLE);
            if ((style & ES_READONLY) && !(style & (WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL)))
                EnableWindow(control, FALSE);
        }
    }
    FreeMemory(links);
}

bool StoreLinks(HWND control, uint8_t* list) {
    // Slots fill from the front and are only emptied all at once.
    for (int i = 0; i < LINK_SLOTS; i++) {
        if (gLinks[i].control == control || !gLinks[i].control) {
            FreeMemory(gLinks[i].list);
            gLinks[i].control = control;
            gLinks[i].list = list;
            return true;
        }
    }
    return false;
}

const char* FindLink(HWND control, int32_t start) {
    for (int i = 0; i < LINK_SLOTS && gLinks[i].control; i++) {
        if (gLinks[i].control != control) continue;
        for (const uint8_t* e = gLinks[i].list; GetU32(e) != 0xFFFFFFFF;) {
            const char* target = (const char*)e + 4;
            if ((int32_t)GetU32(e) == start) return target;
            e += 4 + ((StrLen(target) + 4) & ~3u);
        }
    }
    return 0;
}

void ClearLinks() {
    for (int i = 0; i < LINK_SLOTS; i++) FreeMemory(gLinks[i].list);
    ZeroBytes(gLinks, sizeof(gLinks));
}

// A click on a link opens its stored target, or its own text when it has
// none (automatically detected addresses).
static void OpenLink(HWND control, CHARRANGE range) {
    char target[500];
    target[0] = 0;
    const char* stored = FindLink(control, range.cpMin);
    if (stored) {
        ExpandPathVariables(target, stored, sizeof(target));
    } else {
        if (range.cpMax < range.cpMin || range.cpMax - range.cpMin > 499) range.cpMax = range.cpMin + 499;
        TEXTRANGEA text = {range, target};
        SendMessageA(control, EM_GETTEXTRANGE, 0, (LPARAM)&text);
    }
    uint32_t n = StrLen(target);
    if (n == 0) return;
    gOpenLink(target, n >= 4 && target[n - 4] == '.' ? target + n - 4 : ".htm");
}

INT_PTR RichTextNotify(HWND, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_NOTIFY) return FALSE;
    const NMHDR* h = (const NMHDR*)lParam;
    if (!IsRichText(h->hwndFrom)) return FALSE;
    if (h->code == EN_SELCHANGE) {
        SendMessageA(h->hwndFrom, EM_SETSEL, (WPARAM)-1, 0);
        SendMessageA(h->hwndFrom, EM_HIDESELECTION, TRUE, 0);
    } else if (h->code == EN_LINK && ((const ENLINK*)h)->msg == WM_LBUTTONUP) {
        OpenLink(h->hwndFrom, ((const ENLINK*)h)->chrg);
    }
    return FALSE;
}
