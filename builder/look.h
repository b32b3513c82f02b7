// The wizard's look as the package carries it: a layout per screen type,
// the button bar's controls and the image table. The default look is a
// modern wizard laid out from the package itself: its size, its font and
// the texts of every language set, so no default text is clipped.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "builder/package.h"

namespace setupkit {

struct Look {
    std::array<std::optional<ScreenLayoutSpec>, SCREEN_TYPE_COUNT> layouts;
    std::vector<ControlSpec> barControls;
    std::vector<Bytes> images;       // image i is images[i - 1]
};

// The screen types the runtime has screens for, in type order.
extern const std::array<uint8_t, 9> kScreenTypes;

// What a caller changes of the default look before it is laid out.
struct LookOptions {
    uint32_t ownBodies = 0;   // bit (1 << type): the default panels, but no screen controls
    std::array<int32_t, SCREEN_TYPE_COUNT> sideWidth, headerHeight;  // -1: the default look's
    LookOptions() { sideWidth.fill(-1), headerHeight.fill(-1); }
};

// The spec's own layouts, bar and images; with spec.defaultLook the default
// look's for everything the spec leaves out, laid out for the panel sizes
// of `options`, its drawn images appended to the table. BuildError when
// the default look cannot fit the wizard.
Look ResolveLook(const PackageSpec& spec, const LookOptions& options = LookOptions());

// The style a control of `kind` gets when a layout names no style.
uint32_t DefaultStyle(uint16_t kind);
uint32_t DefaultExStyle(uint16_t kind);

// What a control is for a person: "the Back button (1045) of the button
// bar", "the folder field (1004) of the directory screen". type -1: the
// button bar; header: a control of the screen's header.
std::string ControlRole(int type, bool header, uint16_t id);

// True when the text holds a tag that formats rich text ("<b>", "<link=", ...).
bool CarriesTags(const std::string& text);

// The packed DIBs of the default look's pictures: the side panel of the
// welcome and finish screens, and the header's emblem on `matte`.
const int32_t kEmblemSize = 48;
Bytes DefaultSideImage(int32_t width, int32_t height);
Bytes DefaultHeaderImage(int32_t size, uint32_t matte);

}  // namespace setupkit
