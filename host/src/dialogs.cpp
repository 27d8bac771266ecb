/*
 * Registers four commands that turn JSON arguments into a dialog description and pass it to the
 * shell with a callback. The reply is sent from that callback, which holds its own copy of the
 * Reply. The shell and the save targets are captured by reference, so they must outlive the use of
 * the table.
 */
#include "dialogs.hpp"

namespace kestrune {
namespace {

std::vector<FileFilter> read_filters(const Args& args) {
    std::vector<FileFilter> filters;
    const Json& all = args.raw();
    const auto it = all.find("filters");
    // A missing or null list means no filters; any other value that is not an array is an error.
    if (it == all.end() || it->is_null()) return filters;
    if (!it->is_array()) throw ArgError{"значение «filters» должно быть списком"};
    for (const Json& f : *it) {
        // The null default makes a missing key fail the same type check as a wrong value, so both
        // keys exist further down. The object test comes first because value() throws on other
        // types.
        if (!f.is_object() || !f.value("name", Json()).is_string() ||
            !f.value("extensions", Json()).is_array()) {
            throw ArgError{"фильтр должен содержать name и extensions"};
        }
        FileFilter filter{f["name"].get<std::string>(), {}};
        for (const Json& e : f["extensions"]) {
            if (!e.is_string()) throw ArgError{"расширение фильтра должно быть текстом"};
            filter.extensions.push_back(e.get<std::string>());
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

// An empty path reaches the page as null, so it cannot be taken for a file name.
Json path_or_null(const std::string& path) { return path.empty() ? Json(nullptr) : Json(path); }

// Title and kind have fallbacks, the message has none. confirm is set by the command, not by the
// page's arguments.
MessageSpec read_message(const Args& args, bool confirm) {
    MessageSpec spec;
    spec.message = args.text("message");
    spec.title = args.optional_text("title").value_or("Kestrune");
    spec.kind = args.optional_text("kind").value_or("info");
    spec.confirm = confirm;
    return spec;
}

}  // namespace

void register_dialog_commands(CommandTable& table, Shell& shell, SaveTargets& targets) {
    table.add_async(kDialogOpen, [&shell](const Args& args, Reply reply) {
        FileDialogSpec spec;
        const bool directory = args.optional_boolean("directory").value_or(false);
        spec.kind = directory ? FileDialogSpec::Kind::folder : FileDialogSpec::Kind::open;
        spec.title = args.optional_text("title").value_or("");
        // Read for folder dialogs too, so a malformed list fails there as well.
        spec.filters = read_filters(args);
        shell.show_file_dialog(spec, [reply](std::string path) {
            reply(CommandOutcome::value(path_or_null(path)));
        });
    });
    table.add_async(kDialogSave, [&shell, &targets](const Args& args, Reply reply) {
        FileDialogSpec spec;
        spec.kind = FileDialogSpec::Kind::save;
        spec.title = args.optional_text("title").value_or("");
        spec.default_path = args.optional_text("defaultPath").value_or("");
        spec.filters = read_filters(args);
        shell.show_file_dialog(spec, [reply, &targets](std::string path) {
            // The target is confirmed before the reply, so the page learns the path only after
            // targets has been told of it. An empty path is not confirmed.
            if (!path.empty()) targets.confirm(path);
            reply(CommandOutcome::value(path_or_null(path)));
        });
    });
    table.add_async(kDialogMessage, [&shell](const Args& args, Reply reply) {
        // The button result is dropped; the null reply only tells the page that the dialog has
        // ended.
        shell.show_message(read_message(args, false),
                           [reply](bool) { reply(CommandOutcome::null()); });
    });
    table.add_async(kDialogConfirm, [&shell](const Args& args, Reply reply) {
        shell.show_message(read_message(args, true),
                           [reply](bool ok) { reply(CommandOutcome::value(ok)); });
    });
}

}  // namespace kestrune
