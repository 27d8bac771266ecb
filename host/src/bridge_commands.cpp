/*
 * Builds the archive, Blender, suite and shell-menu bridges from one optional cache root and makes
 * them callable as named commands. Extraction, conversion and the two menu changes are submitted
 * to the pool and answer through their Reply, while the other handlers return the outcome
 * directly. The handlers hold references to the pool and the bridges, so both must outlive the use
 * of the table.
 */
#include "bridge_commands.hpp"

#include <cstdlib>

#include "app_identity.hpp"
#include "private_folder.hpp"

namespace kestrune {

namespace {

// Archive extraction has its own failure text; conversion and both menu changes share the second
// one.
constexpr const char* kArchiveJobFailure = "Внутренняя ошибка распаковки: ";
constexpr const char* kTaskFailure = "Внутренняя ошибка задачи: ";

// Without a root the folders are derived from an empty path, so the bridges can still be
// constructed. The has_cache test then keeps the wrapped commands from using those paths.
CacheFolders folders_of(const std::optional<std::filesystem::path>& root) {
    return cache_folders(root.value_or(std::filesystem::path()));
}

}  // namespace

// cache_root is only read, never moved from, because several initializers need it. BlenderBridge
// keeps the process runner by reference, so the runner must outlive this object.
Bridges::Bridges(std::optional<std::filesystem::path> cache_root, BlenderSearch blender_search,
                 SuiteSearch suite_search, std::optional<std::filesystem::path> data_home, std::string exe,
                 ProcessRunner& processes)
    : has_cache(cache_root.has_value()),
      archives(folders_of(cache_root).archives),
      blender(folders_of(cache_root).blender, std::move(blender_search), processes),
      suite(folders_of(cache_root).bridge, std::move(suite_search), processes),
      shell_menu(std::move(data_home), std::move(exe), processes) {}

std::unique_ptr<Bridges> system_bridges() {
    // getenv gives null for an unset variable, and that null is passed on to user_data_home. An
    // unknown executable path becomes an empty string, so construction still goes ahead.
    return std::make_unique<Bridges>(system_cache_root(identity::kAppIdentifier), system_blender_search(),
                                     system_suite_search(),
                                     user_data_home(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")),
                                     own_executable_path().value_or(""), system_process_runner());
}

void register_bridge_commands(CommandTable& table, BlockingPool& pool, Bridges& b) {
    // Commands that write into a cache need the private folder; without one they say so.
    const auto cached = [&b](auto command) {
        // The command is copied into the wrapper, so a temporary lambda can be passed in. The
        // generic parameters let one wrapper serve handlers that take Args, a CommandCall or a
        // plain path.
        return [&b, command](auto&&... args) {
            if (!b.has_cache) return CommandOutcome::error(kNoCacheFolderText);
            return command(args...);
        };
    };
    table.add_async("extract_archive_models", [&pool, &b, cached](const Args& args, Reply reply) {
        // The path is read before submission and stored by std::bind, so the job does not depend
        // on args after the handler returns. The cache test is part of the job and runs on the
        // pool.
        pool.submit(std::bind(cached([&b](const std::string& path) { return b.archives.extract(path); }),
                              args.text("archivePath")),
                    kArchiveJobFailure, std::move(reply));
    });
    table.add("detect_blender", [&b](const Args&) { return b.blender.detect(); });
    table.add_async("convert_via_blender", [&pool, &b, cached](const Args& args, Reply reply) {
        pool.submit(std::bind(cached([&b](const std::string& path) { return b.blender.convert(path); }),
                              args.text("inputPath")),
                    kTaskFailure, std::move(reply));
    });
    table.add("open_in_blender", cached([&b](const Args& args) { return b.blender.open(args.text("filePath")); }));
    table.add_raw("open_glb_bytes_in_blender",
                  cached([&b](const CommandCall& call) { return b.blender.open_glb_bytes(call); }));

    table.add("detect_pimbrook_suite", [&b](const Args&) { return b.suite.detect(); });
    // Not wrapped in the cache test, unlike open_bytes_in_pimbrook below, so it also runs when
    // there is no cache folder.
    table.add("open_in_pimbrook", [&b](const Args& args) {
        return b.suite.open(args.text("appId"), args.text("filePath"));
    });
    table.add_raw("open_bytes_in_pimbrook",
                  cached([&b](const CommandCall& call) { return b.suite.open_bytes(call); }));

    table.add("is_context_menu_registered", [&b](const Args&) { return b.shell_menu.is_registered(); });
    table.add_async("register_context_menu", [&pool, &b](const Args&, Reply reply) {
        pool.submit([&b] { return b.shell_menu.register_menu(); }, kTaskFailure, std::move(reply));
    });
    table.add_async("unregister_context_menu", [&pool, &b](const Args&, Reply reply) {
        pool.submit([&b] { return b.shell_menu.unregister_menu(); }, kTaskFailure, std::move(reply));
    });
}

}  // namespace kestrune
