// Native timings of the kernel on bench/run.js's workloads:
//   kestrune_kernel_bench --data=DIR [Google Benchmark flags]
// Query benchmarks process the whole ray or point set per iteration and report checksums
// (hits, sum of distances, node and vertex counts) so the driver can check that every
// contender answered the same.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "bench_data.hpp"
#include "kernel/crease_normals.hpp"
#include "kernel/triangle_bvh.hpp"

namespace kestrune::kernel::bench {
namespace {

// Times construction and also destruction, since the tree goes out of scope inside the loop. The
// counters keep the values of the last build.
void benchBuild(benchmark::State& state, const BenchMesh* m) {
    int32_t nodes = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        TriangleBvh bvh(m->soup);
        nodes = bvh.nodeUsed();
        bytes = bvh.byteSize();
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["nodes"] = nodes;
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The tree of the mesh being measured: built once (untimed) for all its query benchmarks,
// which run one after the other.
const TriangleBvh& treeOf(const BenchMesh* m) {
    static const BenchMesh* current = nullptr;
    static std::unique_ptr<TriangleBvh> tree;
    // Meshes are told apart by address, so they must not move while benchmarks run. The returned
    // reference is valid until another mesh is asked for.
    if (current != m) {
        // Frees the old tree first, so that two large trees never exist side by side.
        tree.reset();
        tree = std::make_unique<TriangleBvh>(m->soup);
        current = m;
    }
    return *tree;
}

void benchRays(benchmark::State& state, const BenchMesh* m, const std::vector<double>* rays) {
    // Fetched before the timed loop, so a build that happens here is not measured.
    const TriangleBvh& bvh = treeOf(m);
    const std::size_t count = rays->size() / 6;
    double sum = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        // Reset in each iteration, so the checksums describe one pass and do not depend on how
        // many iterations the library chooses.
        sum = 0;
        hits = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const double* r = rays->data() + 6 * i;
            const double t = bvh.raycastDist(r[0], r[1], r[2], r[3], r[4], r[5],
                                              std::numeric_limits<double>::infinity());
            // A negative distance is a miss; 0 still counts as a hit.
            if (t >= 0) {
                ++hits;
                sum += t;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["sum"] = sum;
}

// Adds up the closest distance of each point, with the same reset per pass as the ray benchmark.
void benchClosest(benchmark::State& state, const BenchMesh* m) {
    const TriangleBvh& bvh = treeOf(m);
    const std::size_t count = m->points.size() / 3;
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const double* p = m->points.data() + 3 * i;
            sum += bvh.closestDist(p[0], p[1], p[2]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    state.counters["sum"] = sum;
}

void benchCrease(benchmark::State& state, const BenchMesh* m) {
    std::size_t vertices = 0;
    for (auto _ : state) {
        // Filling the input and freeing the output are part of the measured time.
        CreaseInput in;
        in.positions = m->positions;
        in.indices = m->indices;
        const CreaseOutput out = rebuildCreaseNormals(in);
        vertices = out.normals.size() / 3;
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}

// Takes the --data= flag out of argv and closes the gap in place, so that the benchmark library
// gets only the remaining flags. From {prog, --data=d, --benchmark_filter=ray} it returns "d" and
// leaves argc at 2 with the filter in argv[1]. If the flag is repeated, the last one wins. Writing
// in place works because kept never runs ahead of i.
std::string dataDir(int& argc, char** argv) {
    std::string dir;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--data=", 7) == 0) {
            dir = argv[i] + 7;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return dir;
}

}  // namespace
}  // namespace kestrune::kernel::bench

int main(int argc, char** argv) {
    using namespace kestrune::kernel;
    using namespace kestrune::kernel::bench;
    const std::string dir = dataDir(argc, argv);
    if (dir.empty()) {
        std::fprintf(stderr, "usage: %s --data=DIR [benchmark flags] (scripts/bench prepares DIR)\n", argv[0]);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    // The registered benchmarks hold pointers to these elements and their ray vectors, so the list
    // must not change from here on.
    static const std::vector<BenchMesh> meshes = loadBenchMeshes(dir);
    // Registering mesh by mesh keeps the queries of one mesh together, so in this order treeOf
    // builds one tree per mesh.
    for (const BenchMesh& m : meshes) {
        benchmark::RegisterBenchmark(("build/" + m.name).c_str(), benchBuild, &m)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ray_random/" + m.name).c_str(), benchRays, &m, &m.randomRays);
        benchmark::RegisterBenchmark(("ray_axis/" + m.name).c_str(), benchRays, &m, &m.axisRays);
        benchmark::RegisterBenchmark(("closest/" + m.name).c_str(), benchClosest, &m);
        // Crease normals need the indexed form, which some meshes lack.
        if (!m.indices.empty()) {
            benchmark::RegisterBenchmark(("crease/" + m.name).c_str(), benchCrease, &m)->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
