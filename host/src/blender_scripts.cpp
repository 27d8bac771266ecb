/*
 * Assembles two standalone Python programs by joining one shared prelude to a different main part.
 * The prelude imports bpy and defines the helpers that read the arguments after "--", take the
 * lower-case extension and look up an import operator, so it has to come before either main part,
 * which calls them at top level. Each text is built on first use and then kept until the program
 * exits.
 */
#include "blender_scripts.hpp"

namespace kestrune {
namespace {

// Shared part: the import operator for an extension. Blender renamed several importers
// between 3.x and 4.x (import_mesh.stl became wm.stl_import, and so on), so each name is
// probed and the first one this Blender has is used.
constexpr char kImporters[] = R"PY(import os
import sys

import bpy

IMPORTERS = {
    "fbx": ["import_scene.fbx"],
    "usd": ["wm.usd_import"], "usda": ["wm.usd_import"], "usdc": ["wm.usd_import"], "usdz": ["wm.usd_import"],
    "abc": ["wm.alembic_import"],
    "obj": ["wm.obj_import", "import_scene.obj"],
    "stl": ["wm.stl_import", "import_mesh.stl"],
    "ply": ["wm.ply_import", "import_mesh.ply"],
    "dae": ["wm.collada_import"],
    "x3d": ["import_scene.x3d"], "wrl": ["import_scene.x3d"],
    "glb": ["import_scene.gltf"], "gltf": ["import_scene.gltf"],
}


def operator(name):
    module, op_name = name.split(".")
    op = getattr(getattr(bpy.ops, module), op_name)
    try:
        op.get_rna_type()
    except (KeyError, AttributeError):
        return None
    return op


def importer(ext):
    if ext in ("x3d", "wrl"):
        try:
            import addon_utils
            addon_utils.enable("io_scene_x3d", default_set=False)
        except Exception:
            pass
    for name in IMPORTERS.get(ext, []):
        op = operator(name)
        if op is not None:
            return op
    return None


def arguments(count):
    argv = sys.argv
    if "--" not in argv:
        raise SystemExit("Missing -- separator")
    rest = argv[argv.index("--") + 1:]
    if len(rest) < count:
        raise SystemExit("Missing file arguments after --")
    return rest[:count]


def extension(path):
    return os.path.splitext(path)[1].lower().lstrip(".")
)PY";

// Opening a .blend replaces the scene, so only the other formats reset to an empty one first; its
// embedded scripts stay disabled. An extension missing from the table and a listed one whose
// operators are all absent end with different messages, which tells an unsupported format from a
// Blender build without that importer. An object for which hide_set raises RuntimeError is passed
// over. The export first applies modifiers and is repeated without them if that raises, so
// CONVERSION_OK is printed only after one of the two calls has returned.
constexpr char kConvertMain[] = R"PY(

SHOWN_TYPES = {"MESH", "CURVE", "SURFACE", "META", "FONT", "ARMATURE"}


def load(source, ext):
    if ext == "blend":
        bpy.ops.wm.open_mainfile(filepath=source, load_ui=False, use_scripts=False)
        return
    bpy.ops.wm.read_factory_settings(use_empty=True)
    if ext not in IMPORTERS:
        raise SystemExit("Unsupported Blender bridge format: " + ext)
    op = importer(ext)
    if op is None:
        if ext == "dae":
            raise SystemExit("Collada import not available in this Blender build")
        if ext in ("x3d", "wrl"):
            raise SystemExit("X3D import addon not enabled in this Blender build")
        raise SystemExit("No importer for ." + ext + " in this Blender build")
    op(filepath=source)


def export(output, apply_modifiers):
    bpy.ops.export_scene.gltf(
        filepath=output, export_format="GLB", export_materials="EXPORT",
        export_animations=True, export_apply=apply_modifiers,
        export_cameras=False, export_lights=False, use_visible=False)


source, output = arguments(2)
load(source, extension(source))
for obj in bpy.data.objects:
    if obj.type in SHOWN_TYPES:
        obj.hide_viewport = False
        obj.hide_render = False
        try:
            obj.hide_set(False)
        except RuntimeError:
            pass
try:
    export(output, True)
except Exception:
    export(output, False)
print("CONVERSION_OK:" + output)
)PY";

// The one-element unpacking takes the path out of the list that arguments(1) returns. Unlike the
// conversion, an extension without a usable importer is no error here: Blender stays open with an
// empty scene.
constexpr char kImportMain[] = R"PY(

(path,) = arguments(1)
bpy.ops.wm.read_factory_settings(use_empty=True)
op = importer(extension(path))
if op is not None:
    op(filepath=path)
)PY";

}  // namespace

// The returned reference stays valid until static objects are destroyed at exit. C++ runs the
// initialization once, even when several threads make the first call together.
const std::string& convert_script() {
    // The leading std::string makes + concatenate; the raw literals are character arrays and
    // cannot be added to each other.
    static const std::string script =
        std::string("# Kestrune: converts one file to GLB in a batch Blender.\n") + kImporters + kConvertMain;
    return script;
}

const std::string& import_script() {
    static const std::string script =
        std::string("# Kestrune: imports one file into an interactive Blender.\n") + kImporters + kImportMain;
    return script;
}

}  // namespace kestrune
