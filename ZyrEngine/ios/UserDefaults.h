#pragma once

#include <map>
#include <string>

namespace zyr_ios
{
// The application's small persistent settings: one "key=value" line each in
// a file of the home folder's preferences. Keys hold no "=", values no line
// breaks; lines that are neither are dropped on load.
class UserDefaults
{
public:
    explicit UserDefaults(std::string path) : mPath(std::move(path)) {}

    // Reads the file; a missing file is an empty set.
    void load();
    // Writes the whole set through a temporary file, so a crash leaves the
    // old file or the new one.
    bool save() const;

    // "" when the key is absent.
    std::string get(const std::string& key) const;
    // False (nothing stored) for a key or value the file cannot hold.
    bool set(const std::string& key, const std::string& value);

    const std::string& path() const { return mPath; }

private:
    std::string mPath;
    std::map<std::string, std::string> mValues;
};

// A random identifier in the form XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX.
std::string make_uuid();
}  // namespace zyr_ios
