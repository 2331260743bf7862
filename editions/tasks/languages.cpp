#include "tasks/languages.hpp"

#include "common/bytes.hpp"
#include "common/failure.hpp"

#include <algorithm>
#include <system_error>

namespace editions {

namespace {

namespace fs = std::filesystem;

// The regular files directly in `folder` (a link to one too), in name order.
std::vector<fs::path> files_in(const fs::path& folder, std::error_code& error)
{
    std::vector<fs::path> files;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code unreadable;
        if (entry->is_regular_file(unreadable)) files.push_back(entry->path());
    }
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return files;
}

bool has_extension_of(const Language& language, const fs::path& file)
{
    const std::string extension = file.extension().string();
    return !extension.empty() && std::find(language.extensions.begin(), language.extensions.end(), extension) != language.extensions.end();
}

const Language* language_of_file(const std::vector<Language>& languages, const fs::path& file)
{
    const auto found = std::find_if(languages.begin(), languages.end(), [&](const Language& language) { return has_extension_of(language, file); });
    return found == languages.end() ? nullptr : &*found;
}

}  // namespace

std::vector<Language> built_in_languages()
{
    // The JVM's flags keep what it reserves under the address space a run is
    // given (1 GiB by default): its heap, class space and code cache, one
    // collector's threads, no performance file.
    return {
        {"c", {".c"}, "gcc -O2 -std=gnu17 -o {out} {src} -lm", "{out}"},
        {"cpp", {".cpp", ".cc", ".cxx"}, "g++ -O2 -std=gnu++20 -o {out} {src}", "{out}"},
        {"python3", {".py"}, "", "python3 {src}"},
        {"java",
         {".java"},
         "javac -J-XX:+UseSerialGC -J-Xmx512m -J-XX:CompressedClassSpaceSize=64m -J-XX:ReservedCodeCacheSize=64m -J-XX:-UsePerfData -d {dir} {src}",
         "java -XX:+UseSerialGC -Xmx256m -XX:CompressedClassSpaceSize=64m -XX:ReservedCodeCacheSize=32m -XX:-UsePerfData -cp {dir} {name}"},
    };
}

std::vector<Language> with_languages(std::vector<Language> own)
{
    std::vector<Language> languages = built_in_languages();
    for (Language& language : own) {
        const auto same = std::find_if(languages.begin(), languages.end(), [&](const Language& known) { return known.name == language.name; });
        if (same != languages.end()) *same = std::move(language);
        else languages.push_back(std::move(language));
    }
    return languages;
}

const Language* language_for(const std::vector<Language>& languages, const fs::path& source)
{
    std::error_code error;
    if (!fs::is_directory(source, error)) return language_of_file(languages, source);
    for (const fs::path& file : files_in(source, error))
        if (const Language* language = language_of_file(languages, file)) return language;
    return nullptr;
}

std::vector<fs::path> source_files(const Language& language, const fs::path& source)
{
    std::error_code error;
    if (!fs::is_directory(source, error)) return {source};
    std::vector<fs::path> files = files_in(source, error);
    if (error) throw Failure("cannot read the source folder " + visible_name(source.string()) + ": " + error.message());
    std::erase_if(files, [&](const fs::path& file) { return !has_extension_of(language, file); });
    return files;
}

}  // namespace editions
