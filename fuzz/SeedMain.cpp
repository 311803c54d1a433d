// Runs a fuzz target over seed files without libFuzzer, so that every seed
// goes through its target in the ordinary (g++, sanitizer) build as a test.
// Arguments are files or folders (every regular file below them, in name
// order). Exits non-zero when no seed was found.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    namespace fs = std::filesystem;
    std::vector<fs::path> seeds;
    for (int i = 1; i < argc; ++i)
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
        LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
    }
    fprintf(stderr, "seeds: %zu run\n", seeds.size());
    return 0;
}
