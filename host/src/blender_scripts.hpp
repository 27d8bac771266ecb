// The two Python scripts the host hands to Blender: batch conversion of one file to GLB,
// and the import of one file into an interactive Blender.
#pragma once

#include <string>

namespace kestrune {

// Arguments after "--": the source path and the output path.
const std::string& convert_script();
// Argument after "--": the file to import.
const std::string& import_script();

}  // namespace kestrune
