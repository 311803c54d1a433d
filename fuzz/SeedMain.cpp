// Runs a fuzz target over seed files without libFuzzer, so that every seed
// goes through its target in the ordinary (g++, sanitizer) build as a test.
//
//   fuzz_seeds TARGET SEED...
//
// A seed argument is a file or a folder (every regular file below it, in name
// order). Exits non-zero when the target is unknown or no seed was found.
#include "SeedTargets.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const SeedTarget* findTarget(const char* name)
{
    for (size_t i = 0; i < kSeedTargetCount; ++i)
        if (strcmp(kSeedTargets[i].name, name) == 0)
            return &kSeedTargets[i];
    return nullptr;
}
}  // namespace

int main(int argc, char** argv)
{
    const SeedTarget* target = argc > 1 ? findTarget(argv[1]) : nullptr;
    if (!target)
    {
        fprintf(stderr, "seeds: usage: fuzz_seeds TARGET SEED...; the targets are:");
        for (size_t i = 0; i < kSeedTargetCount; ++i)
            fprintf(stderr, " %s", kSeedTargets[i].name);
        fprintf(stderr, "\n");
        return 2;
    }
    namespace fs = std::filesystem;
    std::vector<fs::path> seeds;
    for (int i = 2; i < argc; ++i)
    {
        const fs::path at = argv[i];
        std::error_code error;
        if (fs::is_directory(at, error))
        {
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(at, error))
                if (entry.is_regular_file())
                    seeds.push_back(entry.path());
        }
        else if (fs::is_regular_file(at, error))
            seeds.push_back(at);
        else
            fprintf(stderr, "seeds: '%s' is neither a file nor a folder\n", argv[i]);
    }
    std::sort(seeds.begin(), seeds.end());
    if (seeds.empty())
    {
        fprintf(stderr, "seeds: no seed files given\n");
        return 1;
    }
    for (const fs::path& seed : seeds)
    {
        std::ifstream in(seed, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A heap copy of the exact size, so a read past the end is caught.
        std::vector<uint8_t> copy(bytes.begin(), bytes.end());
        fprintf(stderr, "seeds: %s (%zu bytes)\n", seed.c_str(), copy.size());
        target->run(copy.empty() ? nullptr : copy.data(), copy.size());
    }
    fprintf(stderr, "seeds: %zu run through %s\n", seeds.size(), target->name);
    return 0;
}
