// The picture as PNG through libpng.
#include "kit/render.h"

namespace kit {

std::string render_png(const Puzzle&, const std::vector<int>&, int) { return ""; }

}  // namespace kit
