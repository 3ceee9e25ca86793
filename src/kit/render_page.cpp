// The picture as an HTML page and as SVG.
#include "kit/render.h"

namespace kit {

std::string render_html(const Puzzle&, const std::vector<int>&) { return ""; }
std::string render_svg(const Puzzle&, const std::vector<int>&, int) { return ""; }

}  // namespace kit
