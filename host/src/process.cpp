/*
 * Builds the Russian error texts of a process run and splits text into lines.
 */
#include "process.hpp"

namespace kestrune {

std::string process_start_error_text(const std::string& error) {
    return "Ошибка запуска процесса: " + error;
}

std::string process_timeout_text(std::chrono::seconds limit) {
    return "Превышено время ожидания конвертации (" + std::to_string(limit.count()) + " с)";
}

std::string process_wait_error_text(const std::string& error) {
    return "Ошибка ожидания процесса: " + error;
}

std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The strict comparison ends the loop after a final line feed, while empty lines in between
    // are kept: "a\r\n\nb\n" gives "a", "", "b".
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace kestrune
