/*
 * Fills in the parts of the wizard's look that a package leaves open. ResolveLook copies the
 * package's own images, layouts and button bar, then has a Layouter build the missing ones. The
 * Layouter estimates how much room the texts need across the language sets, turns a screen into
 * rows (Body) and stacks those into final positions (Place). Because one layout serves all sets,
 * sizes follow the tallest or widest text. Texts found not to fit end in a BuildError that names
 * the screen or control.
 */
#include "builder/look.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "builder/messages.h"

namespace setupkit {

// ResolveLook walks the screens in this order, so it also decides in which order drawn pictures
// are appended and numbered.
const std::array<uint8_t, 9> kScreenTypes = {SCREEN_WELCOME, SCREEN_INFORMATION, SCREEN_LICENSE,
                                             SCREEN_DIRECTORY, SCREEN_CONFIRMATION, SCREEN_INSTALLING,
                                             SCREEN_FINISH, SCREEN_VERSION, SCREEN_LANGUAGE};

namespace {

const uint32_t kWhite = 0xFFFFFF;
// Window and control styles (WS_*, SS_*, ES_*, BS_*), spelled out because
// the builder does not include windows.h.
const uint32_t kChild = 0x50000000;          // WS_CHILD | WS_VISIBLE
const uint32_t kTabStop = 0x00010000, kGroup = 0x00020000;
// The first keeps an ampersand in a static text from being taken as a shortcut mark. The second
// aligns right in static and rich text controls alike.
const uint32_t kNoPrefix = 0x80, kRight = 0x2;
const uint32_t kRichReadOnly = 0x804;        // ES_READONLY | ES_MULTILINE
const uint32_t kFieldScroll = 0x00200040;    // WS_VSCROLL | ES_AUTOVSCROLL
const uint32_t kClientEdge = 0x200;

// The tags of tagged text: what makes a text need a rich text control.
const char* const kOpenTags[] = {"<b>", "<i>", "<u>", "<s>", "<link=", "<fontsize=",
                                 "<black>", "<white>", "<red>", "<green>", "<blue>"};
// Runs parallel to kOpenTags. StripTags walks both with one index up to 11 and knows bold as 0,
// link as 4 and font size as 5, so adding or moving a tag means changing it there too.
const char* const kCloseTags[] = {"</b>", "</i>", "</u>", "</s>", "</link>", "</font>",
                                  "</black>", "</white>", "</red>", "</green>", "</blue>"};

// Only the text is lowered, so the tag must be given in lower case. The position must not exceed
// the length of the text, or the subtraction wraps.
bool StartsWithNoCase(const std::string& s, size_t at, const char* tag) {
    size_t n = strlen(tag);
    if (s.size() - at < n) return false;
    for (size_t i = 0; i < n; i++)
        if (tolower((unsigned char)s[at + i]) != tag[i]) return false;
    return true;
}

// What a person sees of a text: tags removed, the largest font size asked
// for (0: the wizard font) and whether any of it is bold.
struct Shown {
    std::string text;
    int points = 0;
    bool bold = false;
};

// Copies the text one character at a time and jumps over known tags. Any other "<" stays in as
// ordinary text.
Shown StripTags(const std::string& s) {
    Shown out;
    for (size_t i = 0; i < s.size();) {
        size_t skip = 0;
        if (s[i] == '<')
            for (int k = 0; k < 11 && !skip; k++) {
                if (StartsWithNoCase(s, i, kCloseTags[k])) skip = strlen(kCloseTags[k]);
                if (!StartsWithNoCase(s, i, kOpenTags[k])) continue;
                // Link and font size carry a value and reach to the next ">". When that is
                // missing, the tag swallows the rest of the text.
                size_t end = k == 4 || k == 5 ? s.find('>', i) : i + strlen(kOpenTags[k]) - 1;
                skip = (end == std::string::npos ? s.size() : end + 1) - i;
                // One bold word makes the whole text count as bold, which errs towards too much
                // room.
                if (k == 0) out.bold = true;
                if (k == 5) {
                    int n = 0;
                    // The value starts 10 characters in, behind "<fontsize=". Characters other
                    // than digits are passed over, and the cap at 100 applies at each step, so a
                    // long number cannot overflow.
                    for (size_t j = i + 10; j < i + skip; j++)
                        if (isdigit((unsigned char)s[j])) n = std::min(n * 10 + (s[j] - '0'), 100);
                    out.points = std::max(out.points, n);
                }
            }
        if (skip) {
            i += skip;
        } else {
            out.text += s[i++];
        }
    }
    return out;
}

// Width of a character in ems of the wizard font, on the generous side of
// Tahoma's and Arial's, so that an estimated line is never longer than the
// drawn one.
double CharEms(unsigned char c) {
    // The first list that holds the character decides. Bytes from 0xC0 up count like capitals, and
    // a two-byte character is measured as two separate bytes.
    if (strchr("il.,:;'!|", c)) return 0.27;
    if (strchr(" frtjI()[]-\"/\\", c)) return 0.38;
    if (strchr("mwMW@%", c)) return 0.88;
    if ((c >= 'A' && c <= 'Z') || c == '&' || c == '#' || c >= 0xC0) return 0.70;
    return 0.58;
}

// A font reduced to what the estimates need. A line is 1.25 em rounded up, so 13 pixels give 17,
// and bold adds a tenth to the width.
struct Font {
    double em;     // pixels
    bool bold;
    int Line() const { return (int)std::ceil(em * 1.25); }
    double Width(const std::string& word) const {
        double w = 0;
        for (unsigned char c : word) w += CharEms(c) * em;
        return bold ? w * 1.1 : w;
    }
};

// Lines a text takes when wrapped at `width` pixels: words go whole onto a
// line, a word wider than the line is broken. In a double-byte code page
// (Japanese, Chinese) a line may also break after any two-byte character.
int LineCount(const std::string& text, const Font& f, int width, bool doubleByte = false) {
    if (text.empty()) return 0;
    int lines = 0;
    size_t start = 0;
    // The "<=" gives a text that ends in a line break its last, empty line: "a" and a break count
    // as 2 lines.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string para = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        lines++;
        double x = 0, space = f.Width(" ");
        size_t w = 0;
        int spaces = 0;
        while (w < para.size()) {
            // Spaces are only counted here and get their width once a word follows, so those at
            // either end of a paragraph take no room.
            if (para[w] == ' ') {
                spaces++, w++;
                continue;
            }
            auto wide = [&](size_t i) { return doubleByte && (unsigned char)para[i] >= 0x81; };
            // A piece that starts with a two-byte character also takes the narrow characters right
            // after it, up to a space or the next wide one. The min guards against a lead byte at
            // the very end.
            size_t e = wide(w) ? std::min(w + 2, para.size()) : w;
            while (e < para.size() && para[e] != ' ' && !wide(e)) e++;
            double ww = f.Width(para.substr(w, e - w)), gap = x > 0 ? spaces * space : 0;
            // The piece moves to a new line when it no longer fits, and the spaces before it are
            // dropped. The first piece of a line never wraps.
            if (x > 0 && x + std::max(gap, space * !wide(w)) + ww > width) {
                lines++;
                x = gap = 0;
            }
            x += gap + ww;
            // A piece of 250 pixels at a width of 100 adds two lines and leaves 50 on the last.
            // The width must be positive for this loop to end.
            while (x > width) {  // a word longer than the line
                lines++;
                x -= width;
            }
            w = e;
            spaces = 0;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Names a message in a language set. For a screen's own texts the group is the screen type.
struct Msg {
    unsigned group, index;
};

// A row of the vertical flow a screen is laid out in: its controls' tops
// and bottoms are relative to the row.
struct Row {
    std::vector<ControlSpec> controls;
    // Can be minus one gap for a row that takes no room: Place adds a gap to each row, and the two
    // cancel out.
    int height = 0;
    bool fill = false;      // takes the height the other rows leave
    bool atBottom = false;  // stacked up from the bottom edge
};

// Builds a control with the default styles of its kind. Extra styles are added to the defaults and
// do not replace them.
ControlSpec Control(uint16_t kind, uint16_t id, int left, int top, int right, int bottom, uint32_t extraStyle = 0) {
    ControlSpec c;
    c.kind = kind;
    c.id = id;
    c.style = DefaultStyle(kind) | extraStyle;
    c.exStyle = DefaultExStyle(kind);
    c.left = left, c.top = top, c.right = right, c.bottom = bottom;
    return c;
}

// Takes the height from the control, which is expected to start at top 0.
Row OneControl(ControlSpec c) {
    Row r;
    r.height = c.bottom - c.top;
    r.controls.push_back(c);
    return r;
}

// Works out positions for one package. It keeps a reference to the specification, which must
// outlive it. The constructor settles the font and the shared measures, and the other methods only
// read them.
class Layouter {
public:
    // The font height may be negative, as in a LOGFONT, so its size alone counts, with 8 pixels as
    // the least. A weight of 600 or more is measured as bold.
    explicit Layouter(const PackageSpec& p)
        : p_(p), W(p.wizardWidth), H(p.wizardHeight), B(std::max(p.barHeight, 0)),
          font_{std::max(8.0, (double)std::abs(p.font.height)), p.font.weight >= 600} {
        line_ = font_.Line();
        gap_ = std::max(6, line_ * 3 / 5);
        side_ = std::min(164, W * 2 / 5);
        // Must come after line_ is set, since HeaderFor uses it. The tallest header wins, so
        // screens without a height of their own share one.
        for (uint8_t t : kScreenTypes)
            if (t != SCREEN_WELCOME && t != SCREEN_FINISH) header_ = std::max(header_, HeaderFor(t, W).height);
    }

    ScreenLayoutSpec Screen(int type, int32_t side, int32_t header, uint32_t sideImage, uint32_t headerImage,
                            bool withBody) const;
    std::vector<ControlSpec> Bar() const;
    int SideWidth() const { return side_; }
    int HeaderHeight() const { return header_; }
    int AreaHeight() const { return H - B; }

private:
    // The texts message (g, i) has in the sets, as shown: tags removed and
    // a typical value in place of the one the runtime fills in.
    // `doubleByte` (when given) tells which are in a double-byte code page.
    std::vector<std::string> Texts(Msg m, std::vector<bool>* doubleByte = nullptr) const {
        // Gets one entry per language set, even when a set lacks the message. Callers rely on that
        // to match texts with sets by position.
        std::vector<std::string> out;
        for (const auto& l : p_.languages) {
            if (doubleByte) doubleByte->push_back(l.codePage == 932 || l.codePage == 936);
            const auto& g = l.messages[m.group];
            std::string s = m.index < g.size() ? g[m.index] : "";
            std::string filled;
            for (size_t i = 0; i < s.size(); i++) {
                if (s[i] == '%' && i + 1 < s.size()) {
                    char c = s[++i];
                    // A %s becomes a typical folder with the product's name and a %d becomes
                    // 99999. Any other character after the percent sign stands for itself, so "%%"
                    // shows one.
                    filled += c == 's' ? "C:\\Program Files\\" + l.product : c == 'd' ? "99999" : std::string(1, c);
                } else {
                    filled += s[i];
                }
            }
            out.push_back(filled);
        }
        return out;
    }
    // Looks at the raw messages, since the tags are what matters here.
    bool AnyTags(const std::vector<Msg>& msgs) const {
        for (Msg m : msgs)
            for (const auto& l : p_.languages)
                if (m.index < l.messages[m.group].size() && CarriesTags(l.messages[m.group][m.index])) return true;
        return false;
    }
    // Points become pixels at 96 to the inch: 9 points are 12 pixels. Without a size in the text,
    // the wizard font applies.
    Font FontOf(const Shown& s, bool bold) const {
        return {s.points ? s.points * 96.0 / 72 : font_.em, bold || s.bold || font_.bold};
    }
    // Height in pixels of the tallest of the texts at `width`.
    int TextHeight(const std::vector<Msg>& msgs, int width, bool bold = false) const {
        // Several messages are passed when one control shows them at different times. It then has
        // to hold the tallest, in whichever set that is.
        int h = 0;
        for (Msg m : msgs) {
            std::vector<bool> doubleByte;
            std::vector<std::string> texts = Texts(m, &doubleByte);
            for (size_t i = 0; i < texts.size(); i++) {
                Shown s = StripTags(texts[i]);
                Font f = FontOf(s, bold);
                h = std::max(h, LineCount(s.text, f, width, doubleByte[i]) * f.Line());
            }
        }
        return h;
    }
    // The widest of the texts, and where it comes from.
    struct Widest {
        int width = 0;
        Msg msg{0, 0};
        size_t set = 0;
        std::string text;
    };
    // Measures each text as a single unwrapped line. On a tie the earlier message and set stay,
    // and when all texts are empty the result is width 0.
    Widest WidestText(const std::vector<Msg>& msgs) const {
        Widest out;
        for (Msg m : msgs) {
            std::vector<std::string> texts = Texts(m);
            for (size_t set = 0; set < texts.size(); set++) {
                Shown s = StripTags(texts[set]);
                int w = (int)std::ceil(FontOf(s, false).Width(s.text));
                if (w > out.width) out = {w, m, set, s.text};
            }
        }
        return out;
    }
    int TextWidth(const std::vector<Msg>& msgs) const { return WidestText(msgs).width; }
    // A control the widest of `msgs` makes too wide for its panel.
    [[noreturn]] void TooWide(int type, uint16_t id, const std::vector<Msg>& msgs, const std::string& room) const {
        // Measures again to learn which message and set are to blame, so the caller must pass the
        // same messages it checked.
        Widest w = WidestText(msgs);
        const MessageInfo* m = FindMessage(w.msg.group, w.msg.index);
        std::string name = std::string(GroupName(w.msg.group)) + "." + (m ? m->name : std::to_string(w.msg.index));
        throw BuildError(ControlRole(type, false, id) + " does not fit: its text " + name + " = \"" + w.text + "\"" +
                         (p_.languages.size() > 1 ? " (language set " + std::to_string(w.set) + ")" : "") + " is " +
                         std::to_string(w.width) + " pixels wide, " + room +
                         ". Shorten the text or make the wizard wider ([wizard] width)");
    }
    // A text control as tall as its longest text (one line when all are
    // empty); rich text when any of its texts carries tags.
    ControlSpec Text(uint16_t id, std::vector<Msg> msgs, int left, int right, uint32_t align = 0) const {
        // The text is wrapped 4 pixels narrower than the control, and the control is 2 pixels
        // taller than its lines. That leaves a little slack around the text.
        int h = std::max(TextHeight(msgs, right - left - 4), line_) + 2;
        // The kind of a control is the same for all sets, so tags in a single set are enough for
        // rich text. The no-prefix bit is left out then, because in an edit control it means
        // horizontal scrolling.
        bool rich = AnyTags(msgs);
        return Control(rich ? CTRL_RICHTEXT : CTRL_STATIC, id, left, 0, right, h, rich ? align : align | kNoPrefix);
    }
    Row TextRow(uint16_t id, std::vector<Msg> msgs, int left, int right) const { return OneControl(Text(id, msgs, left, right)); }
    // A scrolling text box that grows: minHeight is the least it gets, and Place adds the height
    // left over on the screen.
    static Row Field(uint16_t id, int left, int right, int minHeight) {
        ControlSpec c = Control(CTRL_RICHTEXT, id, left, 0, right, minHeight, kTabStop | kFieldScroll);
        c.exStyle = kClientEdge;
        c.flags = CF_FIELD;
        Row r = OneControl(c);
        r.fill = true;
        return r;
    }

    struct Header {
        std::vector<ControlSpec> controls;
        int height;
    };
    Header HeaderFor(int type, int width) const;
    std::vector<ControlSpec> Place(int type, std::vector<Row> rows, int top, int bottom) const;
    std::vector<Row> Body(int type, int left, int right) const;

    const PackageSpec& p_;
    int W, H, B;
    Font font_;
    int line_, gap_, side_, header_ = 58;
};

// Puts the title above the subtitle and keeps both clear of the emblem at the right. Positions
// here are final, as headers do not go through Place.
Layouter::Header Layouter::HeaderFor(int type, int width) const {
    int right = width - kEmblemSize - 2 * 5 - 12;
    std::vector<Msg> subtitle = {{(unsigned)type, 1}};
    // While downloading, the screen shows another subtitle in the same control, so both are
    // measured.
    if (type == SCREEN_INSTALLING) subtitle.push_back({5, 4});
    int titleHeight = std::max(TextHeight({{(unsigned)type, 0}}, right - 24, true), line_) + 2;
    ControlSpec title = Control(CTRL_RICHTEXT, ID_HEADER_TITLE, 20, 9, right, 9 + titleHeight);
    ControlSpec sub = Text(ID_HEADER_SUBTITLE, subtitle, 32, right);
    // Text returns a control with top 0, so its bottom is still its height, and adding the new top
    // moves it down whole.
    sub.top = title.bottom + 1;
    sub.bottom += sub.top;
    return {{title, sub}, std::max(58, sub.bottom + 6)};
}

// Lists a screen's rows from top to bottom, with tops relative to each row. Control ids and
// message numbers belong together, and ControlRole describes the same ids for error messages.
std::vector<Row> Layouter::Body(int type, int left, int right) const {
    const unsigned t = (unsigned)type;
    std::vector<Row> rows;
    auto text = [&](uint16_t id, std::vector<Msg> msgs) { rows.push_back(TextRow(id, msgs, left, right)); };
    // Adds the usual texts from number first on. Text k uses message k + 2, because messages 0 and
    // 1 are the title and subtitle of the header.
    auto standard = [&](int first) {
        for (int k = first; k < 4; k++) text((uint16_t)(ID_TEXT_FIRST + k), {{t, (unsigned)(2 + k)}});
    };
    switch (type) {
    case SCREEN_WELCOME:
    case SCREEN_LANGUAGE:
    case SCREEN_CONFIRMATION:
        standard(0);
        break;
    case SCREEN_INFORMATION:
        // Its message 3 is the Next button's caption, so the text box shows message 4.
        text(1000, {{t, 2}});
        rows.push_back(Field(1002, left, right, 4 * line_ + 6));
        text(1003, {{t, 5}});
        break;
    case SCREEN_LICENSE: {
        text(1000, {{t, 2}});
        rows.push_back(Field(1001, left, right, 4 * line_ + 6));
        Row radios;
        int h = std::max(17, line_ + 3);
        // Only the first radio button gets the group and tab stop styles: it opens the group, and
        // Tab stops at the group once.
        radios.controls.push_back(Control(CTRL_RADIO, 1002, left, 0, right, h, kGroup | kTabStop));
        radios.controls.push_back(Control(CTRL_RADIO, 1003, left, h + 3, right, 2 * h + 3));
        radios.height = 2 * h + 3;
        rows.push_back(radios);
        break;
    }
    case SCREEN_DIRECTORY: {
        text(1000, {{t, 2}});
        // The box shows one of two messages from different groups, so it is sized for both.
        text(1001, {{t, 3}, {7, 4}});
        Row folder;
        int h = std::max(21, line_ + 8);
        folder.controls.push_back(Control(CTRL_EDIT, 1004, left, 0, right - 34, h));
        folder.controls.push_back(Control(CTRL_PUSHBUTTON, 1005, right - 28, 0, right, h));
        folder.height = h;
        rows.push_back(folder);
        standard(2);
        // Both labels share one column, as wide as the wider of them, so that the two figures line
        // up.
        int labelRight = left + TextWidth({{t, 6}, {t, 7}}) + 10, figure = TextWidth({{t, 8}}) + 4;
        if (labelRight + 4 + figure > right) {
            // Message 6 belongs to control 1017 and message 7 to 1018. The error names the control
            // whose label is the wider one.
            uint16_t id = WidestText({{t, 6}, {t, 7}}).msg.index == 6 ? 1017 : 1018;
            TooWide(type, id, {{t, 6}, {t, 7}}, "which leaves no room for the figure beside it (" + std::to_string(figure) +
                                                   " pixels) in a screen " + std::to_string(right - left) + " wide");
        }
        // Both rows hang from the bottom edge. Place stacks such rows from the last upwards, so
        // 1018 ends up below 1017.
        for (uint16_t id : {1017, 1018}) {
            Row space;
            space.atBottom = true;
            ControlSpec label = Text(id, {{t, id == 1017 ? 6u : 7u}}, left, labelRight);
            ControlSpec value = Text(id == 1017 ? 1016 : 1019, {{t, 8}}, labelRight + 4, std::min(right, labelRight + 130));
            space.height = std::max(label.bottom, value.bottom);
            space.controls = {label, value};
            rows.push_back(space);
        }
        break;
    }
    case SCREEN_INSTALLING: {
        // Message 5 is the text during a download and shares this box with message 3.
        text(1001, {{t, 3}, {t, 5}});
        // The group box frames the file being copied and the progress.
        int inner = left + 12, innerRight = right - 12;
        // The label is as wide as its caption, but at least 20 pixels. The file name gets the
        // rest, which must be 60 or more.
        int labelRight = inner + std::max(TextWidth({{t, 2}}) + 6, 20);
        if (innerRight - labelRight - 4 < 60)
            TooWide(type, 1000, {{t, 2}}, "which leaves less than 60 pixels for the file name beside it in a box " +
                                              std::to_string(innerRight - inner) + " wide");
        Row group;
        ControlSpec label = Text(1000, {{t, 2}}, inner, labelRight, kRight);
        ControlSpec file = Text(1008, {}, labelRight + 4, innerRight);
        // Leaves room for the caption of the group box above the first line.
        int y = 20;
        label.top += y, label.bottom += y, file.top += y, file.bottom += y;
        y = file.bottom + 10;
        // The percentage is given the width of its longest value, "100%", and the progress bar
        // ends 8 pixels before it.
        int percentLeft = innerRight - (int)std::ceil(font_.Width("100%")) - 8;
        ControlSpec bar = Control(CTRL_PROGRESS, 1009, inner, y, percentLeft - 8, y + std::max(18, line_ + 4));
        ControlSpec percent = Text(1010, {}, percentLeft, innerRight, kRight);
        // Centres the percentage on the bar. The top is set first, and the bottom, still the plain
        // height, is then moved by it.
        percent.top = y + (bar.bottom - bar.top - (percent.bottom - percent.top)) / 2;
        percent.bottom += percent.top;
        group.height = bar.bottom + 14;
        // The group box can only be built now that its height is known, yet it goes first in the
        // list, ahead of the controls it frames.
        group.controls = {Control(CTRL_GROUPBOX, 1011, left, 0, right, group.height), label, file, bar, percent};
        rows.push_back(group);
        break;  // messages 4 and 5 are the download's subtitle and text, no texts of their own
    }
    case SCREEN_FINISH: {
        bool view = false, run = false;
        for (const auto& l : p_.languages) {
            // A button needs both the flag and a caption. One set that has both is enough to
            // reserve room on the shared layout.
            auto has = [&](unsigned i) { return i < l.messages[6].size() && !l.messages[6][i].empty(); };
            view |= (l.flags & LBF_VIEW_BUTTON) && has(6);
            run |= (l.flags & LBF_RUN_CHECKBOX) && has(7);
        }
        text(1000, {{t, 2}});
        text(1001, {{t, 3}, {t, 4}, {t, 10}});
        // Hidden unless a set offers them; then they take room in the flow.
        int buttonWidth = std::max(75, TextWidth({{t, 6}}) + 24);
        if (view && left + buttonWidth > right)
            TooWide(type, 1014, {{t, 6}}, "too wide for a button in a screen " + std::to_string(right - left) + " wide");
        Row viewRow = OneControl(Control(CTRL_PUSHBUTTON, 1014, left, 0, std::min(right, left + buttonWidth), 23));
        Row runRow = OneControl(Control(CTRL_CHECKBOX, 1015, left, 0, right, std::max(17, line_ + 3)));
        // The control is still created, but its row adds nothing: its height of minus one gap
        // cancels the gap Place adds, and the next row starts at the same top.
        if (!view) viewRow.height = -gap_;
        if (!run) runRow.height = -gap_;
        rows.push_back(viewRow);
        rows.push_back(runRow);
        text(1003, {});  // always emptied: message 5 is the error template
        // At the bottom: the error report takes the room from 1000 down to it.
        text(1002, {{t, 4}});
        rows.back().atBottom = true;
        break;
    }
    case SCREEN_VERSION: {
        text(1000, {{t, 2}});
        size_t n = std::max<size_t>(p_.languages.size(), 1);
        // More than 8 sets are split into two columns, filled downwards. With 9 sets there are 5
        // rows, and set 7 stands in the second column, third row.
        int columns = n > 8 ? 2 : 1, h = std::max(17, line_ + 3), pitch = h + 3;
        int rowsNeeded = (int)((n + columns - 1) / columns), width = (right - left) / columns;
        Row radios;
        for (size_t i = 0; i < n && i < MAX_LANGUAGE_SETS; i++) {
            int c = (int)i / rowsNeeded, r = (int)i % rowsNeeded;
            radios.controls.push_back(Control(CTRL_RADIO, (uint16_t)(1021 + i), left + c * width, r * pitch,
                                              left + (c + 1) * width - 8, r * pitch + h, i == 0 ? kGroup | kTabStop : 0));
        }
        // The last button needs no space below it, so the 3 pixels of its pitch are taken off
        // again.
        radios.height = rowsNeeded * pitch - 3;
        rows.push_back(radios);
        standard(1);
        break;
    }
    }
    return rows;
}

// Stacks the rows from `top` with a gap between them, the bottom rows up
// from `bottom`, and gives a fill row what is left.
std::vector<ControlSpec> Layouter::Place(int type, std::vector<Row> rows, int top, int bottom) const {
    // Starts one gap below zero because n rows have n - 1 gaps between them. Heights of 20 and 30
    // with a gap of 9 make 59.
    int used = -gap_;
    for (const Row& r : rows) used += r.height + gap_;
    int spare = bottom - top - used;
    if (spare < 0) {
        const char* name = ScreenName((unsigned)type);
        throw BuildError(std::string("the default look cannot fit the texts of the ") + (name ? name : "?") +
                         " screen: they need " + std::to_string(-spare) +
                         " pixels more than the wizard has. Shorten them, make the wizard taller ([wizard] height) "
                         "or give the screen its own controls ([look." + (name ? name : "?") + "])");
    }
    std::vector<ControlSpec> out;
    int y = top, yb = bottom;
    // A fill row gets all the spare height, so a screen may have only one, and its first control
    // must be the one to grow.
    for (Row& r : rows)
        if (r.fill) {
            r.height += spare;
            r.controls[0].bottom = r.height;
        }
    // Goes from the last row upwards. Only half a gap is used between these rows although a full
    // one was counted, so they stay clear of the rows above.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (it->atBottom) {
            yb -= it->height;
            for (ControlSpec& c : it->controls) c.top += yb, c.bottom += yb;
            yb -= gap_ / 2;
        }
    for (Row& r : rows) {
        if (r.atBottom) continue;
        for (ControlSpec& c : r.controls) c.top += y, c.bottom += y;
        y += r.height + gap_;
    }
    // Keeps the order in which Body listed the rows, whichever edge they were stacked from.
    for (const Row& r : rows) out.insert(out.end(), r.controls.begin(), r.controls.end());
    return out;
}

// A screen with a side panel `side` wide and a header `header` high (either 0).
ScreenLayoutSpec Layouter::Screen(int type, int32_t side, int32_t header, uint32_t sideImage, uint32_t headerImage,
                                  bool withBody) const {
    ScreenLayoutSpec l;
    // The body is laid out in the area right of the side panel and below the header, and its
    // coordinates count from that corner.
    int width = W - side, height = AreaHeight() - header;
    l.sideWidth = side;
    if (side) l.sideImage = sideImage;
    if (type == SCREEN_WELCOME || type == SCREEN_FINISH) l.background = kWhite;
    l.headerHeight = header;
    if (header) {
        l.flags = SLF_HEADER_SEPARATOR | SLF_HEADER_IMAGE_VCENTRED | SLF_HEADER_IMAGE_RIGHT;
        l.headerBackground = kWhite;
        l.headerImage = headerImage;
        l.headerControls = HeaderFor(type, width).controls;
    }
    // Without a body the controls stay empty, for a screen whose package brings its own. The
    // margin is 20 pixels at the sides and smaller above when there is a header.
    if (withBody) l.controls = Place(type, Body(type, 20, width - 20), header ? 12 : 20, height - (header ? 12 : 16));
    return l;
}

// Gives the three buttons one width, taken from the widest caption they may show. Back and Next
// touch, and Cancel stands 11 pixels apart. In a wizard 500 wide with buttons of 75, Back starts
// at 253, Next at 328 and Cancel at 414.
std::vector<ControlSpec> Layouter::Bar() const {
    const std::vector<Msg> captions = {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 5}, {8, 7}};
    int width = std::max(75, TextWidth(captions) + 20);
    int h = 23, top = std::max(2, (B - h) / 2 + 1), right = W - 11;
    if (right - 3 * width - 11 < 0)
        TooWide(-1, ID_BACK, captions, "and Back, Next and Cancel are each as wide as the widest caption: together " +
                                           std::to_string(3 * width + 22) + " pixels in a wizard " + std::to_string(W) +
                                           " wide");
    std::vector<ControlSpec> bar;
    bar.push_back(Control(CTRL_PUSHBUTTON, ID_BACK, right - 3 * width - 11, top, right - 2 * width - 11, top + h));
    // The extra 0x1 is BS_DEFPUSHBUTTON, which makes Next the default button.
    bar.push_back(Control(CTRL_PUSHBUTTON, ID_NEXT, right - 2 * width - 11, top, right - width - 11, top + h, 0x1));
    bar.push_back(Control(CTRL_PUSHBUTTON, ID_CANCEL, right - width, top, right, top + h));
    return bar;
}

}  // namespace

// Radio buttons get no tab stop here, as only the first of a group should have one. The layout
// code adds it.
uint32_t DefaultStyle(uint16_t kind) {
    switch (kind) {
    case CTRL_EDIT: return kChild | kTabStop | 0x80;     // ES_AUTOHSCROLL
    case CTRL_PUSHBUTTON: return kChild | kTabStop;
    case CTRL_CHECKBOX: return kChild | kTabStop | 0x3;  // BS_AUTOCHECKBOX
    case CTRL_RADIO: return kChild | 0x9;                // BS_AUTORADIOBUTTON
    case CTRL_GROUPBOX: return kChild | 0x7;             // BS_GROUPBOX
    case CTRL_RICHTEXT: return kChild | kRichReadOnly;
    default: return kChild;
    }
}

uint32_t DefaultExStyle(uint16_t kind) {
    switch (kind) {
    case CTRL_EDIT: return 0x204;          // WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY
    case CTRL_GROUPBOX: return 0x24;       // WS_EX_TRANSPARENT | WS_EX_NOPARENTNOTIFY
    case CTRL_PROGRESS: return 0x20004;    // WS_EX_STATICEDGE | WS_EX_NOPARENTNOTIFY
    default: return 0;
    }
}

// Words a control for error messages. A negative type means the button bar. After that come the
// header, the language buttons and the table, and an unknown id is still reported by its number.
std::string ControlRole(int type, bool header, uint16_t id) {
    struct Role {
        int type;  // -1: any screen (after the screen's own roles)
        uint16_t id;
        const char* role;
    };
    // The first match wins, so a screen's own entries must stand before the general ones. On the
    // licence screen 1002 is the accept button, elsewhere it may be the box of text3.
    static const Role kRoles[] = {
        {SCREEN_INFORMATION, 1002, "the information box"}, {SCREEN_INFORMATION, 1003, "the text below the box (text4)"},
        {SCREEN_LICENSE, 1001, "the licence box"}, {SCREEN_LICENSE, 1002, "the accept button"},
        {SCREEN_LICENSE, 1003, "the decline button"}, {SCREEN_DIRECTORY, 1004, "the folder field"},
        {SCREEN_DIRECTORY, 1005, "the browse button"}, {SCREEN_DIRECTORY, 1016, "the figure of the space needed"},
        {SCREEN_DIRECTORY, 1017, "the label of the space needed"},
        {SCREEN_DIRECTORY, 1018, "the label of the space available"},
        {SCREEN_DIRECTORY, 1019, "the figure of the space available"}, {SCREEN_INSTALLING, 1000, "the file label"},
        {SCREEN_INSTALLING, 1008, "the file being installed"}, {SCREEN_INSTALLING, 1009, "the progress bar"},
        {SCREEN_INSTALLING, 1010, "the percentage"}, {SCREEN_INSTALLING, 1011, "the progress group box"},
        {SCREEN_FINISH, 1014, "the view button"}, {SCREEN_FINISH, 1015, "the run check box"},
        {-1, 1000, "the box of text1"}, {-1, 1001, "the box of text2"}, {-1, 1002, "the box of text3"},
        {-1, 1003, "the box of text4"},
    };
    const char* screen = type >= 0 ? ScreenName((unsigned)type) : nullptr;
    std::string where = screen ? std::string(" of the ") + screen + " screen" : "";
    std::string number = " (" + std::to_string(id) + ")";
    if (type < 0) {
        const char* bar = id == ID_BACK     ? "the Back button"
                          : id == ID_NEXT   ? "the Next button"
                          : id == ID_CANCEL ? "the Cancel button"
                                            : "control";
        return bar + number + " of the button bar";
    }
    if (header) {
        const char* role = id == ID_HEADER_TITLE ? "the title" : id == ID_HEADER_SUBTITLE ? "the subtitle" : "control";
        return role + number + " in the header" + where;
    }
    if (type == SCREEN_VERSION && id >= 1021 && id < 1021 + MAX_LANGUAGE_SETS)
        return "the button of language set " + std::to_string(id - 1021) + number + where;
    for (const Role& r : kRoles)
        if ((r.type == type || r.type < 0) && r.id == id)
            return r.role + number + where;
    return "control" + number + where;
}

// Only opening tags count. A stray closing tag or a "<" in front of other words does not make a
// text rich.
bool CarriesTags(const std::string& text) {
    for (size_t i = text.find('<'); i != std::string::npos; i = text.find('<', i + 1))
        for (const char* tag : kOpenTags)
            if (StartsWithNoCase(text, i, tag)) return true;
    return false;
}

// Whatever the package defines itself is kept, and only the gaps are filled. Without the default
// look the gaps stay.
Look ResolveLook(const PackageSpec& spec, const LookOptions& options) {
    Look look;
    look.images = spec.images;
    look.layouts = spec.layouts;
    if (spec.barControls) look.barControls = *spec.barControls;
    if (!spec.defaultLook) return look;
    // When nothing is missing, the function returns before the size check, so a package with a
    // complete look of its own may use a smaller wizard.
    bool missing = !spec.barControls;
    for (uint8_t t : kScreenTypes) missing |= !spec.layouts[t];
    if (!missing) return look;

    if (spec.wizardWidth < 320 || spec.wizardHeight - spec.barHeight < 200)
        throw BuildError("the default look needs a wizard of at least 320 pixels wide and 200 high above the button bar; "
                         "this one is " + std::to_string(spec.wizardWidth) + " by " +
                         std::to_string(spec.wizardHeight - spec.barHeight));
    Layouter layouter(spec);
    std::map<int32_t, uint32_t> sideImages;  // one drawn side picture per panel width
    uint32_t headerImage = 0;
    for (uint8_t t : kScreenTypes) {
        if (spec.layouts[t]) continue;
        bool exterior = t == SCREEN_WELCOME || t == SCREEN_FINISH;
        // A negative option asks for the default, while 0 really means no panel. By default the
        // first and last screens have a side panel and the others a header.
        int32_t side = options.sideWidth[t] >= 0 ? options.sideWidth[t] : exterior ? layouter.SideWidth() : 0;
        int32_t header = options.headerHeight[t] >= 0 ? options.headerHeight[t] : exterior ? 0 : layouter.HeaderHeight();
        if (side && !sideImages.count(side)) {
            look.images.push_back(DefaultSideImage(side, layouter.AreaHeight()));
            // Pictures are numbered from 1, with 0 for none, so the size after appending is the
            // new number. Drawn ones follow the package's own and leave the numbers of those as
            // they were.
            sideImages[side] = (uint32_t)look.images.size();
        }
        // The header picture has a fixed size, so one is drawn on first use and shared by the
        // screens that have a header.
        if (header && !headerImage) {
            look.images.push_back(DefaultHeaderImage(kEmblemSize, kWhite));
            headerImage = (uint32_t)look.images.size();
        }
        // Bit t of ownBodies marks a screen that keeps its own body and gets only the panel and
        // header from here.
        look.layouts[t] = layouter.Screen(t, side, header, side ? sideImages[side] : 0, headerImage, !(options.ownBodies >> t & 1));
    }
    if (!spec.barControls) look.barControls = layouter.Bar();
    return look;
}

}  // namespace setupkit
