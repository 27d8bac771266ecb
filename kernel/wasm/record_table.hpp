// Mesh records passed from JavaScript as a table in kernel memory: per record the words
// positions address, positions length, indices address, index length (-1: no index),
// matrix address (16 doubles, column-major), normals address, normals length (-1: none).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kernel/triangle_soup.hpp"

namespace kestrune::kernel::wasm {

inline constexpr uint32_t kRecordWords = 7;

struct RecordTable {
    std::vector<MeshRecord> records;
    std::vector<std::optional<std::span<const float>>> normals;

    RecordTable(const uint32_t* words, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t* w = words + kRecordWords * i;
            MeshRecord r{{reinterpret_cast<const float*>(uintptr_t{w[0]}), w[1]}, std::nullopt, {}};
            if (static_cast<int32_t>(w[3]) >= 0) {
                r.indices = std::span<const uint32_t>(reinterpret_cast<const uint32_t*>(uintptr_t{w[2]}), w[3]);
            }
            const auto* m = reinterpret_cast<const double*>(uintptr_t{w[4]});
            for (int k = 0; k < 16; ++k) r.matrixWorld[k] = m[k];
            records.push_back(r);
            if (static_cast<int32_t>(w[6]) >= 0) {
                normals.emplace_back(std::span<const float>(reinterpret_cast<const float*>(uintptr_t{w[5]}), w[6]));
            } else {
                normals.emplace_back(std::nullopt);
            }
        }
    }
};

inline uint32_t address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace kestrune::kernel::wasm
