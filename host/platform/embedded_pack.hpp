// The viewer's packed files, linked into the executable at build time.
#pragma once

#include <string_view>

namespace kestrune {

std::string_view embedded_viewer_pack();

}  // namespace kestrune
