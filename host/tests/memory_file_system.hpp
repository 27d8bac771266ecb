// An in-memory file tree for tests of the resolver and the localfile scheme. Paths are
// plain strings in either form (POSIX or Windows), so Windows paths can be served on any
// machine. Folders list their entries in the order they were added.
#pragma once

#include <algorithm>
#include <deque>
#include <cstring>
#include <vector>

#include "src/file_system.hpp"
#include "src/path_text.hpp"

namespace kestrune::testing {

class MemoryFileSystem final : public FileSystem {
public:
    void add_file(const std::string& path, std::string content) {
        Node& node = add(path, FileKind::regular);
        node.content = std::move(content);
    }
    void add_folder(const std::string& path) { add(path, FileKind::directory); }
    // Reads at or beyond `offset` fail with `error`; with `once`, only the first such read.
    void fail_reads_from(const std::string& path, std::uint64_t offset, std::string error, bool once = false) {
        Node& node = find(path);
        node.fail_from = offset;
        node.read_error = std::move(error);
        node.fail_once = once;
    }
    // The opened file reports this size whatever its content (a file that shrank or grew).
    void report_size(const std::string& path, std::uint64_t size) { find(path).reported_size = size; }
    void fail_open(const std::string& path, std::string error) { find(path).open_error = std::move(error); }
    void fail_status(const std::string& path, std::string error) { find(path).status_error = std::move(error); }
    // The path looks like a regular file, but what opens is something else (a swapped path).
    void open_as(const std::string& path, FileKind kind) { find(path).opened_kind = kind; }

    FileKind kind(const std::string& path) const override {
        const Node* node = lookup(path);
        return node ? node->kind : FileKind::missing;
    }

    std::optional<std::vector<std::string>> list(const std::string& dir) const override {
        const Node* folder = lookup(dir);
        if (!folder || folder->kind != FileKind::directory) return std::nullopt;
        std::vector<std::string> names;
        for (const Node& node : nodes_) {
            if (parent_path_text(node.path) == dir) names.push_back(*file_name_text(node.path));
        }
        return names;
    }

    OpenResult open(const std::string& path) const override {
        const Node* node = lookup(path);
        if (!node) return {nullptr, "No such file or directory"};
        if (!node->open_error.empty()) return {nullptr, node->open_error};
        return {std::make_unique<File>(*node), {}};
    }

private:
    struct Node {
        std::string path;
        FileKind kind = FileKind::missing;
        std::string content;
        std::uint64_t fail_from = UINT64_MAX;
        std::string read_error, open_error, status_error;
        std::optional<FileKind> opened_kind;
        std::optional<std::uint64_t> reported_size;
        bool fail_once = false;
        mutable bool failed = false;
    };

    class File final : public OpenedFile {
    public:
        explicit File(const Node& node) : node_(node) {}
        std::optional<Status> status(std::string& error) const override {
            if (!node_.status_error.empty()) {
                error = node_.status_error;
                return std::nullopt;
            }
            return Status{node_.opened_kind.value_or(node_.kind), node_.reported_size.value_or(node_.content.size())};
        }
        std::optional<std::size_t> read_at(std::uint64_t offset, char* out, std::size_t count,
                                           std::string& error) const override {
            if (node_.kind == FileKind::directory) {
                error = "Is a directory";
                return std::nullopt;
            }
            if (offset >= node_.fail_from && !(node_.fail_once && node_.failed)) {
                node_.failed = true;
                error = node_.read_error;
                return std::nullopt;
            }
            if (offset >= node_.content.size()) return 0;
            // Short reads, as a real file may give them.
            const std::size_t n = std::min<std::size_t>({count, node_.content.size() - offset, 300});
            std::memcpy(out, node_.content.data() + offset, n);
            return n;
        }

    private:
        const Node& node_;
    };

    Node& add(const std::string& path, FileKind kind) {
        if (auto parent = parent_path_text(path); parent && !parent->empty() && !lookup(*parent)) {
            add(*parent, FileKind::directory);
        }
        Node& node = nodes_.emplace_back();
        node.path = path;
        node.kind = kind;
        return node;
    }
    const Node* lookup(const std::string& path) const {
        const auto it = std::find_if(nodes_.begin(), nodes_.end(), [&](const Node& n) { return n.path == path; });
        return it == nodes_.end() ? nullptr : &*it;
    }
    Node& find(const std::string& path) { return const_cast<Node&>(*lookup(path)); }

    std::deque<Node> nodes_;  // insertion order; opened files keep references into it
};

}  // namespace kestrune::testing
