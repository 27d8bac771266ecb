// File queries: the metadata of one file, the model files beside a file or in a folder,
// the material library of an OBJ file, and the two pieces they share with the localfile
// scheme — the natural file-name order and the tolerant lookup of side files.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_system.hpp"
#include "ipc.hpp"

namespace kestrune {

// Every model file kind the host lists, in the order shown wherever the list appears. The
// viewer's format registry holds the same extensions in the same order; a viewer test reads
// this array and fails when the two differ.
inline constexpr std::array<std::string_view, 38> MODEL_EXTENSIONS = {
    "step", "stp", "iges", "igs", "brep", "brp", "3dm", "dxf", "stl", "3mf",
    "obj", "ply", "off", "amf", "gcode", "fbx", "glb", "gltf", "dae", "3ds",
    "wrl", "vrml", "usdz", "usd", "usda", "usdc", "kmz", "lwo", "vox", "vtk",
    "pcd", "xyz", "pts", "blend", "abc", "x3d", "zip", "v3dproj"};

// Stable sort of paths by file name: runs of ASCII digits compare as numbers, other runs
// as lower-cased text; a text run sorts before a number run, a shorter prefix first.
void natural_name_order(std::vector<std::string>& paths);

// The path itself when it is a regular file; otherwise a file of the same name in another
// letter case in its folder, or the name in that folder, its parent or their texture folders.
std::optional<std::string> resolve_resource_path(const FileSystem& files, const std::string& path);

// The file-meta record {path, name, stem, ext, size, modifiedMs, dir}, or a Russian error.
CommandOutcome get_file_meta(const std::string& path);

// Model files of the folder that holds path (path included), in natural order.
std::vector<std::string> list_sibling_models(const FileSystem& files, const std::string& path);

// Model files of a folder in natural order, without ZIP packages and projects.
std::vector<std::string> list_folder_models(const FileSystem& files, const std::string& dir_path);

// The material library of an OBJ file: its first "mtllib" statement within the first
// 64 KiB when that file exists, else "{stem}.mtl" beside it.
std::optional<std::string> check_sibling_mtl(const FileSystem& files, const std::string& obj_path);

// get_file_meta, list_sibling_models, list_folder_models and check_sibling_mtl on the disk.
void register_file_query_commands(CommandTable& table);

}  // namespace kestrune
