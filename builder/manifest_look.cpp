// The manifest's look: the wizard window, the background, pictures and the
// screens' layouts and controls.
#include "builder/manifest_reader.h"

#include <algorithm>
#include <map>

#include "builder/look.h"

namespace setupkit {

namespace manifest {

// Changes only what the manifest gives and leaves the package's other values alone. It has to run
// before ReadLook, which computes the panels from the window's size and the bar's height.
void Reader::ReadWizard(const toml::table& w, PackageSpec& p) const {
    const std::string path = "wizard";
    CheckKeys(w, path, {"width", "height", "font", "font_height", "font_weight", "bar_height", "bar_colour",
                        "bar_separator", "visual_styles"});
    if (auto v = Int(w, "width", path, 100, 4000)) p.wizardWidth = (int32_t)*v;
    if (auto v = Int(w, "height", path, 100, 4000)) p.wizardHeight = (int32_t)*v;
    if (const toml::node* n = w.get("font")) {
        // The type is tested first, so as_string() is not dereferenced for a value that is no
        // string.
        if (!n->is_string() || (**n->as_string() != "Arial" && **n->as_string() != "Tahoma"))
            Fail(n, "wizard.font", "must be \"Arial\" or \"Tahoma\"");
        p.font.face = **n->as_string();
    }
    if (auto v = Int(w, "font_height", path, -100, 100)) p.font.height = (int32_t)*v;
    if (auto v = Int(w, "font_weight", path, 0, 1000)) p.font.weight = (int32_t)*v;
    if (auto v = Int(w, "bar_height", path, 0, 1000)) p.barHeight = (int32_t)*v;
    if (const toml::node* n = w.get("bar_colour")) p.barColour = Colour(n, "wizard.bar_colour", true);
    // Three outcomes: true sets the bit, false clears it, and a missing key leaves the package's
    // default.
    if (auto b = Bool(w, "bar_separator", path)) p.flags2 = *b ? p.flags2 | SIF2_BAR_SEPARATOR : p.flags2 & ~SIF2_BAR_SEPARATOR;
    if (auto b = Bool(w, "visual_styles", path)) p.flags2 = *b ? p.flags2 | SIF2_VISUAL_STYLES : p.flags2 & ~SIF2_VISUAL_STYLES;
}

// Fills in the background window: its flags, colours, pictures and title. The colour is read
// before the pictures because their transparent pixels are filled with it.
void Reader::ReadBackground(const toml::table& b, PackageSpec& p) const {
    const std::string path = "background";
    CheckKeys(b, path, {"fullscreen", "maximized", "framed", "colour", "gradient_to", "image_mode", "image_x",
                        "image_y", "image", "title", "title_style"});
    struct Flag {
        const char* key;
        uint32_t bit;
    };
    for (Flag f : {Flag{"fullscreen", SIF_FULLSCREEN}, Flag{"maximized", SIF_MAXIMIZED}, Flag{"framed", SIF_FRAMED}})
        if (auto v = Bool(b, f.key, path)) p.flags = *v ? p.flags | f.bit : p.flags & ~f.bit;
    if (const toml::node* n = b.get("colour")) p.backgroundColour = Colour(n, "background.colour", false);
    if (const toml::node* n = b.get("gradient_to")) {
        p.gradientEndColour = Colour(n, "background.gradient_to", false);
        // Giving an end colour is what turns the gradient on; there is no separate switch for it.
        p.flags |= SIF_GRADIENT;
    }
    // The values are flag bits that are ORed into the package's flags, so the entries with 0
    // ("place", "left", "top") add nothing.
    static const NamedValue kModes[] = {{"place", 0}, {"stretch", SIF_STRETCH_IMAGE}, {"tile", SIF_TILE_IMAGE}};
    static const NamedValue kX[] = {{"left", 0}, {"center", SIF_IMAGE_HCENTER}, {"right", SIF_IMAGE_RIGHT}};
    static const NamedValue kY[] = {{"top", 0}, {"center", SIF_IMAGE_VCENTER}, {"bottom", SIF_IMAGE_BOTTOM}};
    if (const toml::node* n = b.get("image_mode")) p.flags |= Named(n, "background.image_mode", kModes, 3);
    if (const toml::node* n = b.get("image_x")) p.flags |= Named(n, "background.image_x", kX, 3);
    if (const toml::node* n = b.get("image_y")) p.flags |= Named(n, "background.image_y", kY, 3);
    size_t i = 0;
    for (const toml::table* img : Tables(b, "image", path)) {
        std::string ip = "background.image[" + std::to_string(i++) + "]";
        CheckKeys(*img, ip, {"file", "width", "height"});
        BackgroundSpec v;
        // A whole bottom-up .bmp file, whatever was given: the runtime skips its file header.
        Image picture = Picture(img->get("file"), Join(ip, "file"));
        v.image = BmpFile(EncodeDib(picture, p.backgroundColour));
        // Each side falls back to the picture's own size independently: an 800 by 600 picture with
        // only `width = 400` is entered as 400 by 600, without keeping its proportions.
        v.width = (int32_t)Int(*img, "width", ip, 1, 100000).value_or(picture.width);
        v.height = (int32_t)Int(*img, "height", ip, 1, 100000).value_or(picture.height);
        p.backgrounds.push_back(std::move(v));
    }
    if (auto title = Str(b, "title", path)) p.backgroundTitle = *title;
    const toml::table* style = Table(b, "title_style", path);
    // Without a style the runtime draws no title.
    if (style || !p.backgroundTitle.empty()) p.titleStyle = TitleStyleSpec{};
    if (style) {
        const std::string sp = "background.title_style";
        CheckKeys(*style, sp, {"colour", "shadow", "align", "font", "height", "weight", "italic"});
        // The style was created just above whenever this table exists, so the optional has a value
        // here.
        TitleStyleSpec& ts = *p.titleStyle;
        if (const toml::node* n = style->get("colour")) ts.textColour = Colour(n, Join(sp, "colour"), false);
        if (const toml::node* n = style->get("shadow")) ts.shadowColour = Colour(n, Join(sp, "shadow"), false);
        static const NamedValue kAlign[] = {{"left", 0}, {"right", 1}};
        if (const toml::node* n = style->get("align")) ts.right = Named(n, Join(sp, "align"), kAlign, 2) == 1;
        if (auto face = Str(*style, "font", sp)) {
            if (face->empty() || face->size() > 31) Fail(style->get("font"), Join(sp, "font"), "must have 1 to 31 characters");
            ts.font.face = *face;
        }
        if (auto v = Int(*style, "height", sp, -500, 500)) ts.font.height = (int32_t)*v;
        if (auto v = Int(*style, "weight", sp, 0, 1000)) ts.font.weight = (int32_t)*v;
        if (auto v = Bool(*style, "italic", sp)) ts.italic = *v;
    }
}

// Loads and decodes a picture named relative to the manifest's base folder. `n` may be null, which
// is how a missing `file` key gets reported.
Image Reader::Picture(const toml::node* n, const std::string& key) const {
    if (!n || !n->is_string()) Fail(n, key, "needs a PNG or BMP file name in quotes");
    fs::path file = base_ / fs::u8path(**n->as_string());
    Bytes bytes;
    try {
        // Reading and decoding are tried separately because the messages differ: the file name is
        // added only to a decoding error.
        bytes = Input(file);
    } catch (const BuildError& e) {
        Fail(n, key, e.what());
    }
    try {
        return DecodeImage(bytes);
    } catch (const BuildError& e) {
        Fail(n, key, "'" + file.u8string() + "': " + e.what());
    }
}

// ---- the wizard's look ---------------------------------------------------------

const NamedValue kControlKinds[] = {
    {"static", CTRL_STATIC}, {"edit", CTRL_EDIT}, {"button", CTRL_PUSHBUTTON}, {"checkbox", CTRL_CHECKBOX},
    {"radio", CTRL_RADIO}, {"groupbox", CTRL_GROUPBOX}, {"progress", CTRL_PROGRESS}, {"richtext", CTRL_RICHTEXT},
};

// Ties a manifest key to a layout bit; ReadLook uses the table both to allow the keys and to apply
// them.
struct LayoutFlag {
    const char* key;
    uint32_t bit;
};
const LayoutFlag kLayoutFlags[] = {
    {"side_separator", SLF_SIDE_SEPARATOR}, {"side_image_centred", SLF_SIDE_IMAGE_CENTRED},
    {"side_image_framed", SLF_SIDE_IMAGE_FRAMED}, {"header_separator", SLF_HEADER_SEPARATOR},
    {"header_image_vcentred", SLF_HEADER_IMAGE_VCENTRED}, {"header_image_framed", SLF_HEADER_IMAGE_FRAMED},
    {"header_image_right", SLF_HEADER_IMAGE_RIGHT},
};

// The colour fields of a layout, by manifest key; `look` sets them on every screen.
struct ColourField {
    const char* key;
    // A pointer to member, so a single loop can set any of the colours through `l.*c.field`.
    uint32_t ScreenLayoutSpec::*field;
};
// Each key here is accepted both in [look] and in a screen's own table; the screen's value is
// applied second and wins.
const ColourField kLayoutColours[] = {
    {"background", &ScreenLayoutSpec::background}, {"text_colour", &ScreenLayoutSpec::textColour},
    {"field_background", &ScreenLayoutSpec::fieldBackground}, {"side_background", &ScreenLayoutSpec::sideBackground},
    {"header_background", &ScreenLayoutSpec::headerBackground},
    {"header_text_colour", &ScreenLayoutSpec::headerTextColour},
};

// A panel's colour as the matte of its picture: white where the system's applies.
uint32_t Matte(uint32_t colour) { return colour == COLOUR_NOT_SET ? 0xFFFFFF : colour; }

// Collects sizes and switches, lets ResolveLook build the default screens or starts from empty
// ones, then applies [look] and each screen's table on top. The result is checked, unused pictures
// are dropped and the rest renumbered. `t` is null when the manifest has no look, which gives the
// plain default.
void Reader::ReadLook(const toml::table* t, PackageSpec& p) const {
    const std::string path = "look";
    Keys allowed = {"default", "side_image", "header_image", "bar_control"};
    for (const auto& c : kLayoutColours) allowed.push_back(c.key);
    for (uint8_t type : kScreenTypes) allowed.push_back(ScreenName(type));
    if (t) CheckKeys(*t, path, allowed);
    bool useDefault = t ? Bool(*t, "default", path).value_or(true) : true;

    // What the default look must know before it lays the screens out.
    std::array<const toml::table*, SCREEN_TYPE_COUNT> screens{};
    LookOptions options;
    // The height left above the button bar, shared by side panel, header and screen body.
    int32_t area = p.wizardHeight - p.barHeight;
    for (uint8_t type : kScreenTypes) {
        std::string sp = Join(path, ScreenName(type));
        // Screens without a table stay null in `screens`, which the later loops test.
        if (!t || !(screens[type] = Table(*t, ScreenName(type), path))) continue;
        const toml::table& s = *screens[type];
        // One bit per screen type: type 3 sets 0x8. ResolveLook is told beforehand, so the body
        // controls are not cleared here later the way the header's are.
        if (Bool(s, "replace_controls", sp).value_or(false)) options.ownBodies |= 1u << type;
        // The upper limit leaves the body at least one pixel of width.
        if (auto v = Int(s, "side_width", sp, 0, p.wizardWidth - 1)) options.sideWidth[type] = (int32_t)*v;
        // The max keeps the range valid when the bar takes up the whole window; then 0 is the only
        // height accepted.
        if (auto v = Int(s, "header_height", sp, 0, std::max(area - 1, 0))) options.headerHeight[type] = (int32_t)*v;
    }
    Look look;
    if (useDefault) {
        try {
            look = ResolveLook(p, options);
        } catch (const BuildError& e) {
            Fail(t, "", e.what());
        }
    } else {
        for (uint8_t type : kScreenTypes)
            if (screens[type]) look.layouts[type] = ScreenLayoutSpec{};
    }
    // From here on the package's own layouts are edited, whether they came from the default look
    // or start empty.
    p.layouts = look.layouts;
    p.barControls = look.barControls;
    p.images = look.images;
    p.defaultLook = false;  // everything is spelt out now
    // The drawn emblem has rounded corners in its header's colour: a header
    // of another colour gets one drawn on that.
    uint32_t drawnEmblem = 0;
    // The first header picture found is taken for the drawn one. With `default = false` the
    // layouts are still empty here, so it stays 0 and the emblem steps below are skipped.
    for (const auto& l : p.layouts)
        if (l && l->headerImage && !drawnEmblem) drawnEmblem = l->headerImage;
    // Maps a header colour to the number of the emblem drawn on it, starting with the default one
    // on white.
    std::map<uint32_t, uint32_t> emblems = {{0xFFFFFF, drawnEmblem}};

    // Pictures are numbered as they come; one file on panels of two colours
    // is two entries, its transparent pixels taking each panel's colour.
    std::map<std::pair<std::string, uint32_t>, uint32_t> numbers;
    std::map<uint32_t, PictureUse> pictures;  // by number: the manifest's own pictures
    // Returns the picture's number in p.images, counted from 1, with 0 for no picture. A file
    // already loaded for the same colour is reused.
    auto imageNumber = [&](const toml::node* n, const std::string& key, uint32_t matte) -> uint32_t {
        if (n->is_string() && **n->as_string() == "none") return 0;
        // A value that is no string leaves the name empty here and is then refused by Picture.
        std::string file = n->is_string() ? **n->as_string() : "";
        auto it = numbers.find({file, matte});
        if (it != numbers.end()) return it->second;
        Image picture = Picture(n, key);
        p.images.push_back(EncodeDib(picture, matte));
        // Taken after the push, so the size is the new picture's number: added to a table of two,
        // it becomes 3.
        uint32_t number = numbers[{file, matte}] = (uint32_t)p.images.size();
        // Remembers where the picture was first named, for the warnings of CheckPictures.
        pictures[number] = {n, key, file, picture.width, picture.height};
        return number;
    };
    // `all` marks pictures meant for every screen: they are set only where the panel has a size. A
    // screen's own picture is set regardless.
    auto applyImages = [&](const toml::table& from, const std::string& fp, ScreenLayoutSpec& l, bool all) {
        const toml::node* side = from.get("side_image");
        const toml::node* header = from.get("header_image");
        if (side && (!all || l.sideWidth > 0)) l.sideImage = imageNumber(side, Join(fp, "side_image"), Matte(l.sideBackground));
        if (header && (!all || l.headerHeight > 0))
            l.headerImage = imageNumber(header, Join(fp, "header_image"), Matte(l.headerBackground));
    };
    auto applyColours = [&](const toml::table& from, const std::string& fp, ScreenLayoutSpec& l) {
        for (const auto& c : kLayoutColours)
            if (const toml::node* n = from.get(c.key)) l.*c.field = Colour(n, Join(fp, c.key), true);
    };

    for (uint8_t type : kScreenTypes) {
        if (!p.layouts[type]) continue;
        ScreenLayoutSpec& l = *p.layouts[type];
        // Look-wide colours come first so that the screen's own can replace them; both must be in
        // place before any picture is encoded on them.
        if (t) applyColours(*t, path, l);
        const toml::table* s = screens[type];
        std::string sp = Join(path, ScreenName(type));
        if (s) {
            Keys keys = {"side_width", "header_height", "side_image", "header_image", "replace_controls",
                         "replace_header_controls", "control", "header_control"};
            for (const auto& c : kLayoutColours) keys.push_back(c.key);
            for (const auto& f : kLayoutFlags) keys.push_back(f.key);
            CheckKeys(*s, sp, keys);
            applyColours(*s, sp, l);
            for (const auto& f : kLayoutFlags)
                if (auto b = Bool(*s, f.key, sp)) l.flags = *b ? l.flags | f.bit : l.flags & ~f.bit;
            // A negative value means the size was not given. The sizes are set here as well
            // because with `default = false` ResolveLook is not called and the layout starts
            // empty.
            if (options.sideWidth[type] >= 0) l.sideWidth = options.sideWidth[type];
            if (options.headerHeight[type] >= 0) l.headerHeight = options.headerHeight[type];
        }
        // Needs the final header colour. A colour seen for the first time gets its own emblem,
        // appended and remembered, so the next screen of that colour shares it.
        if (drawnEmblem && l.headerImage == drawnEmblem && !emblems.count(Matte(l.headerBackground))) {
            p.images.push_back(DefaultHeaderImage(kEmblemSize, Matte(l.headerBackground)));
            emblems[Matte(l.headerBackground)] = (uint32_t)p.images.size();
        }
        // Must precede applyImages: afterwards the header may show a picture of the manifest,
        // which is not to be exchanged for an emblem.
        if (drawnEmblem && l.headerImage == drawnEmblem) l.headerImage = emblems[Matte(l.headerBackground)];
        // The look's pictures first, then the screen's own.
        if (t) applyImages(*t, path, l, true);
        if (s) {
            applyImages(*s, sp, l, false);
            // Clears before the edits below, so that the `header_control` tables build up an empty
            // header.
            if (Bool(*s, "replace_header_controls", sp).value_or(false)) l.headerControls.clear();
            EditControls(*s, "control", sp, l.controls);
            EditControls(*s, "header_control", sp, l.headerControls);
        }
        // Checked after all edits, against the final sizes. The body is what side panel and header
        // leave free: a window 500 wide with a side panel of 160 has 340 for it.
        CheckPanel(s ? (const toml::node*)s : t, sp, type, false, l.controls, p.wizardWidth - l.sideWidth, area - l.headerHeight);
        CheckPanel(s ? (const toml::node*)s : t, sp, type, true, l.headerControls, p.wizardWidth - l.sideWidth, l.headerHeight);
    }
    if (t) EditControls(*t, "bar_control", path, *p.barControls);
    // The bar has no screen type, so -1 is passed; CheckPanel takes a negative type for the button
    // bar.
    CheckPanel(t, path, -1, false, *p.barControls, p.wizardWidth, p.barHeight);
    // Has to run before the renumbering below, because `pictures` is keyed by the numbers the
    // layouts hold now.
    CheckPictures(p, pictures);

    // Pictures that no screen shows (drawn ones every screen replaced) leave the table.
    std::vector<uint32_t> renumber(p.images.size() + 1, 0);
    std::vector<Bytes> kept;
    for (size_t i = 0; i < p.images.size(); i++) {
        bool used = false;
        for (const auto& l : p.layouts)
            used |= l && (l->sideImage == i + 1 || l->headerImage == i + 1);
        if (!used) continue;
        kept.push_back(std::move(p.images[i]));
        // With three pictures of which the second is unused, 1 stays 1, 2 becomes 0 and 3 becomes
        // 2.
        renumber[i + 1] = (uint32_t)kept.size();
    }
    p.images = std::move(kept);
    for (auto& l : p.layouts)
        if (l) {
            // A number beyond the table becomes 0, so no layout is left pointing past the end of
            // the list.
            l->sideImage = l->sideImage < renumber.size() ? renumber[l->sideImage] : 0;
            l->headerImage = l->headerImage < renumber.size() ? renumber[l->headerImage] : 0;
        }

    // The remaining checks concern a look spelt out by hand, where a bar or a screen's layout may
    // have been left out of the manifest.
    if (useDefault) return;
    if (p.barControls->empty())
        Fail(t, path, "with default = false the button bar needs its own buttons: [[look.bar_control]] with ids 1045 "
                      "(Back), 1 (Next) and 2 (Cancel)");
    for (size_t i = 0; i < p.languages.size(); i++)
        for (uint8_t type : p.languages[i].screens)
            if (!p.layouts[type])
                Fail(t, path, std::string("with default = false every screen shown needs its own layout, but the ") +
                                  ScreenName(type) + " screen of language set " + std::to_string(i) + " has no [look." +
                                  ScreenName(type) + "]");
    if (p.preview && !p.layouts[p.preview->screen])
        Fail(t, path, std::string("the preview shows the ") + ScreenName(p.preview->screen) + " screen, which has no [look." +
                          ScreenName(p.preview->screen) + "]");
}

// Applies the tables in order to one panel's list: each removes, changes or adds a control, and
// sees what the tables before it did. Keys that are not given leave an existing control as it was.
void Reader::EditControls(const toml::table& from, const char* key, const std::string& path,
                          std::vector<ControlSpec>& controls) const {
    size_t i = 0;
    for (const toml::table* c : Tables(from, key, path)) {
        std::string cp = Join(path, key) + "[" + std::to_string(i++) + "]";
        CheckKeys(*c, cp, {"id", "kind", "rect", "style", "ex_style", "field", "remove"});
        auto id = Int(*c, "id", cp, 0, 0xFFFF);
        if (!id) Fail(c, cp, "needs the control's id");
        // Ids are looked up in this list alone, so body, header and button bar are edited
        // independently.
        auto it = std::find_if(controls.begin(), controls.end(), [&](const ControlSpec& s) { return s.id == *id; });
        if (Bool(*c, "remove", cp).value_or(false)) {
            // Two keys are `id` and `remove` themselves; a third would have no effect and is
            // refused.
            if (c->size() > 2) Fail(c, cp, "remove = true takes no other keys than id");
            if (it == controls.end()) Fail(c, cp, "there is no control " + std::to_string(*id) + " to remove");
            controls.erase(it);
            continue;
        }
        bool added = it == controls.end();
        if (added) {
            // A new control has nothing to inherit, so its kind and place must be given.
            if (!c->get("kind") || !c->get("rect")) Fail(c, cp, "a new control " + std::to_string(*id) + " needs kind and rect");
            // The insertion may move the list, which is why `it` is taken anew from its result.
            it = controls.insert(controls.end(), ControlSpec{});
            it->id = (uint16_t)*id;
        }
        if (const toml::node* k = c->get("kind")) {
            uint16_t kind = (uint16_t)Named(k, Join(cp, "kind"), kControlKinds, std::size(kControlKinds));
            // Only a new control or a real change of kind resets the styles. Restating the kind a
            // control already has keeps its style, extended style and flags.
            if (added || kind != it->kind) {
                it->kind = kind;
                it->style = DefaultStyle(kind);
                it->exStyle = DefaultExStyle(kind);
                it->flags = 0;
            }
        }
        if (const toml::array* r = Array(*c, "rect", cp)) {
            if (r->size() != 4) Fail(r, Join(cp, "rect"), "needs four numbers: [left, top, right, bottom]");
            int32_t* sides[4] = {&it->left, &it->top, &it->right, &it->bottom};
            // The four numbers may come in any order of size at this point; CheckPanel later
            // refuses a rectangle that is empty or sticks out.
            for (size_t k = 0; k < 4; k++) *sides[k] = (int32_t)IntValue(r->get(k), Join(cp, "rect"), -10000, 10000);
        }
        // Read after `kind`, whose defaults would otherwise overwrite the given style.
        if (auto v = Int(*c, "style", cp, 0, 0xFFFFFFFF)) it->style = (uint32_t)*v;
        if (auto v = Int(*c, "ex_style", cp, 0, 0xFFFFFFFF)) it->exStyle = (uint32_t)*v;
        if (auto v = Bool(*c, "field", cp)) it->flags = *v ? it->flags | CF_FIELD : it->flags & ~CF_FIELD;
    }
}

// A picture larger than its panel is cut, and one under the header's texts
// is hidden by them: both are said, once per picture and room, naming the
// screens that show it.
void Reader::CheckPictures(const PackageSpec& p, const std::map<uint32_t, PictureUse>& pictures) const {
    // Pictures on a screen that neither a language set nor the preview shows are not worth a
    // warning, so those screens are passed over.
    std::vector<bool> shown(SCREEN_TYPE_COUNT);
    for (const auto& l : p.languages)
        for (uint8_t type : l.screens) shown[type] = true;
    if (p.preview) shown[p.preview->screen] = true;
    // By the picture's number and the problem: the screens that show it so.
    std::map<std::pair<uint32_t, std::string>, std::vector<std::string>> problems;
    auto size = [](int32_t w, int32_t h) { return std::to_string(w) + " by " + std::to_string(h) + " pixels"; };
    int32_t area = p.wizardHeight - p.barHeight;
    for (uint8_t type : kScreenTypes) {
        if (!shown[type] || !p.layouts[type]) continue;
        const ScreenLayoutSpec& l = *p.layouts[type];
        // The map holds the manifest's own pictures only, so 0 and the drawn pictures are not
        // found and raise no warning.
        auto side = pictures.find(l.sideImage);
        if (l.sideWidth > 0 && side != pictures.end()) {
            const PictureUse& u = side->second;
            if (u.width > l.sideWidth || u.height > area)
                problems[{side->first, "is larger than the side panel (" + size(l.sideWidth, area) + "), which shows only that much of it"}]
                    .push_back(ScreenName(type));
        }
        auto header = pictures.find(l.headerImage);
        if (l.headerHeight <= 0 || header == pictures.end()) continue;
        const PictureUse& u = header->second;
        int32_t width = p.wizardWidth - l.sideWidth;
        if (u.width > width || u.height > l.headerHeight) {
            problems[{header->first, "is larger than the header (" + size(width, l.headerHeight) + ")"}].push_back(ScreenName(type));
            // A picture that is too large has been reported already; testing it against the texts
            // as well would only add a second warning.
            continue;
        }
        // Placed as the runtime places it: a centred one keeps the same margin at its side.
        int32_t y = l.flags & SLF_HEADER_IMAGE_VCENTRED ? (l.headerHeight - u.height) / 2 : 0, x = y > 0 ? y : 0;
        // Mirrors the margin to the other side. In a header 340 wide and 60 high, a centred
        // picture of 50 by 50 has y = 5 and x = 5, which becomes 340 - 50 - 5 = 285.
        if (l.flags & SLF_HEADER_IMAGE_RIGHT) x = width - u.width - x;
        bool right = (l.flags & SLF_HEADER_IMAGE_RIGHT) != 0;
        std::string covered;
        int32_t texts = 0;  // how far the texts reach from the other side
        for (const ControlSpec& c : l.headerControls) {
            // The rectangles must really overlap; sharing an edge does not count. Only the first
            // control hit is named, but the loop goes on because `texts` needs all of them.
            if (c.left < x + u.width && x < c.right && c.top < y + u.height && y < c.bottom && covered.empty())
                covered = ControlRole(type, true, c.id);
            // Measured from the side away from the picture. With the picture at the right of a 340
            // wide header and texts ending at 200, the warning offers 140 pixels of room.
            texts = std::max(texts, right ? c.right : width - c.left);
        }
        if (covered.empty()) continue;
        // The role's own " in the header" is cut off because the sentence goes on to name the
        // header; if it is absent, find gives npos and the whole role is kept.
        problems[{header->first, "lies under " + covered.substr(0, covered.find(" in the header")) +
                          " of the header, which hides part of it; beside the header's texts there is room for " +
                          size(width - texts, l.headerHeight)}]
            .push_back(ScreenName(type));
    }
    // The map's order makes the warnings come by picture number, whatever order the screens were
    // found in.
    for (const auto& [problem, screens] : problems) {
        const PictureUse& u = pictures.at(problem.first);
        std::string list;
        // Joins the names as "a, b and c": the last one gets " and ", those between get a comma.
        for (size_t i = 0; i < screens.size(); i++) list += (i ? i + 1 == screens.size() ? " and " : ", " : "") + screens[i];
        inputs_.warnings.push_back(name_ + ":" + std::to_string(u.at->source().begin.line) + ": " + u.key + ": '" +
                                   u.file + "' (" + size(u.width, u.height) + ") on the " + list + " screen" +
                                   (screens.size() > 1 ? "s " : " ") + problem.second);
    }
}

// Every control lies inside its panel, with a size.
void Reader::CheckPanel(const toml::node* at, const std::string& path, int type, bool header,
                        const std::vector<ControlSpec>& controls, int32_t width, int32_t height) const {
    // The header and the body share a type, so the flag tells them apart; a negative type means
    // the bar, whatever the flag says.
    const char* panel = type < 0 ? "button bar" : header ? "header" : "screen";
    for (const ControlSpec& c : controls) {
        std::string name = ControlRole(type, header, c.id);
        // A right or bottom edge equal to the panel's size still fits, as these edges are
        // exclusive: in a panel 340 wide, 340 passes and 341 fails. Controls without width or
        // height are refused too.
        if (c.left < 0 || c.top < 0 || c.right > width || c.bottom > height || c.left >= c.right || c.top >= c.bottom)
            Fail(at, path, name + " at [" + std::to_string(c.left) + ", " + std::to_string(c.top) + ", " +
                               std::to_string(c.right) + ", " + std::to_string(c.bottom) + "] does not fit the " + panel +
                               ", which is " + std::to_string(width) + " by " + std::to_string(height) + " pixels");
    }
}

}  // namespace manifest
}  // namespace setupkit
