#include "tasks/package.hpp"

#include "common/bytes.hpp"
#include "common/failure.hpp"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string_view>

namespace editions {

namespace {

namespace fs = std::filesystem;

// What is wrong with a package, as the one line a user reads; its files are
// named from the package's folder, as its own layout names them.
class PackageError {
public:
    explicit PackageError(const fs::path& folder) : folder_(folder) {}
    [[noreturn]] void of(const std::string& what) const { throw Failure("cannot read the package " + visible_name(folder_.string()) + ": " + what); }
    [[noreturn]] void in(const fs::path& file, const std::string& what) const { of(shown(file) + ": " + what); }
    [[noreturn]] void at(const fs::path& file, const YAML::Node& node, const std::string& what) const
    {
        in(file, "line " + std::to_string(node.Mark().line + 1) + ": " + what);
    }
    std::string shown(const fs::path& path) const { return visible_name(path.lexically_relative(folder_).generic_string()); }

private:
    fs::path folder_;
};

// A YAML file of the package; an empty one is a null node.
YAML::Node yaml_file(const PackageError& error, const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) error.in(file, "cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    YAML::Node root;
    try {
        root = YAML::Load(text.str());
    } catch (const YAML::Exception& failure) {
        if (failure.mark.is_null()) error.in(file, failure.msg);
        error.in(file, "line " + std::to_string(failure.mark.line + 1) + ": " + failure.msg);
    }
    if (!root.IsNull() && !root.IsMap()) error.at(file, root, "takes keys and their values");
    return root;
}

// A node as a message shows what stands where something else should.
std::string described(const YAML::Node& node)
{
    if (node.IsScalar()) return "'" + visible_name(node.Scalar()) + "'";
    if (node.IsMap()) return "a map";
    if (node.IsSequence()) return "a list";
    return "nothing";
}

// A finite number written out whole: "1", "0.5", "1e-6"; not ".inf", not "1 s".
std::optional<double> finite_number(std::string_view text)
{
    double value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<double> scalar_number(const YAML::Node& node)
{
    if (!node.IsScalar()) return std::nullopt;
    return finite_number(node.Scalar());
}

std::optional<double> seconds_at(const PackageError& error, const fs::path& file, const YAML::Node& node)
{
    if (!node) return std::nullopt;
    const auto seconds = scalar_number(node);
    if (!seconds || *seconds <= 0) error.at(file, node, "'limits.time_limit' takes a positive number of seconds, not " + described(node));
    return seconds;
}

std::optional<std::uint64_t> memory_bytes_at(const PackageError& error, const fs::path& file, const YAML::Node& node)
{
    if (!node) return std::nullopt;
    constexpr std::uint64_t most_mib = std::numeric_limits<std::uint64_t>::max() >> 20;
    std::uint64_t mib = 0;
    const std::string text = node.IsScalar() ? node.Scalar() : "";
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), mib);
    if (text.empty() || failure != std::errc() || end != text.data() + text.size() || mib == 0 || mib > most_mib)
        error.at(file, node, "'limits.memory' takes a positive whole number of MiB, not " + described(node));
    return mib << 20;
}

// validation: default or custom; the words after custom (interactive, score) ask for judging of other kinds.
bool custom_validation(const PackageError& error, const fs::path& file, const YAML::Node& node)
{
    if (!node) return false;
    const std::string value = node.IsScalar() ? node.Scalar() : "";
    if (value == "default" || value == "custom") return value == "custom";
    if (value.starts_with("custom ")) error.at(file, node, "'validation: " + visible_name(value) + "' is not supported (default or custom)");
    error.at(file, node, "'validation' takes default or custom, not " + described(node));
}

// The built-in checker the default validator's flags ask for, as --checker takes it.
std::string default_checker(const PackageError& error, const fs::path& file, const YAML::Node& flags)
{
    if (!flags) return "tokens-nocase";
    if (!flags.IsScalar()) error.at(file, flags, "'validator_flags' takes a string of words, not " + described(flags));
    std::istringstream text(flags.Scalar());
    const std::vector<std::string> words{std::istream_iterator<std::string>(text), std::istream_iterator<std::string>()};
    bool case_sensitive = false, space_change_sensitive = false;
    std::optional<std::string> absolute, relative;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& flag = words[i];
        if (flag == "case_sensitive") {
            case_sensitive = true;
        } else if (flag == "space_change_sensitive") {
            space_change_sensitive = true;
        } else if (flag == "float_tolerance" || flag == "float_absolute_tolerance" || flag == "float_relative_tolerance") {
            const bool given = i + 1 < words.size();
            const auto value = given ? finite_number(words[i + 1]) : std::nullopt;
            if (!value || *value < 0)
                error.at(file, flags, "'" + flag + "' takes a number from 0 after it" + (given ? ", not '" + visible_name(words[i + 1]) + "'" : ""));
            ++i;
            if (flag != "float_relative_tolerance") absolute = words[i];
            if (flag != "float_absolute_tolerance") relative = words[i];
        } else {
            error.at(file, flags,
                     "unknown validator flag '" + visible_name(flag) +
                         "' (case_sensitive, space_change_sensitive, float_tolerance X, float_absolute_tolerance X, float_relative_tolerance X)");
        }
    }
    if (absolute || relative) return "float:" + absolute.value_or("0") + ":" + relative.value_or("0");
    if (space_change_sensitive) return "lines";
    return case_sensitive ? "tokens" : "tokens-nocase";
}

// The files and folders of a folder, dotfiles left out, in name order; none when there is no such folder.
std::vector<fs::path> entries_of(const fs::path& folder)
{
    std::vector<fs::path> entries;
    if (!fs::is_directory(folder)) return entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with('.')) continue;
        if (entry.is_regular_file() || entry.is_directory()) entries.push_back(entry.path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

void read_problem_yaml(const PackageError& error, Package& package)
{
    const fs::path file = package.folder / "problem.yaml";
    if (!fs::is_regular_file(file)) error.of("no problem.yaml");
    const YAML::Node root = yaml_file(error, file);
    if (const YAML::Node limits = root["limits"]) {
        if (!limits.IsMap()) error.at(file, limits, "'limits' takes time_limit and memory, not " + described(limits));
        package.time_limit = seconds_at(error, file, limits["time_limit"]);
        package.memory_bytes = memory_bytes_at(error, file, limits["memory"]);
    }
    if (!custom_validation(error, file, root["validation"])) {
        package.checker = default_checker(error, file, root["validator_flags"]);
        return;
    }
    // A custom validator is given its flags as arguments, which a checker's command does not carry.
    if (root["validator_flags"]) error.at(file, root["validator_flags"], "'validator_flags' with custom validation is not supported");
    const auto validators = entries_of(package.folder / "output_validators");
    if (validators.size() != 1)
        error.of("custom validation takes one output validator in output_validators/, not " + std::to_string(validators.size()));
    package.output_validator = validators.front();
}

// accept_score of a group's testdata.yaml; none without the file or the key.
std::optional<double> points_of(const PackageError& error, const fs::path& group)
{
    const fs::path file = group / "testdata.yaml";
    if (!fs::is_regular_file(file)) return std::nullopt;
    const YAML::Node score = yaml_file(error, file)["accept_score"];
    if (!score) return std::nullopt;
    const auto points = scalar_number(score);
    if (!points || *points < 0) error.at(file, score, "'accept_score' takes a number from 0, not " + described(score));
    return points;
}

// The folders under data/ that hold inputs, each input with its answer.
std::vector<PackageGroup> groups_of(const PackageError& error, const fs::path& data)
{
    if (!fs::is_directory(data)) error.of("no data/ folder");
    std::vector<fs::path> folders;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        const fs::path& input = entry.path();
        if (input.extension() != ".in" || !entry.is_regular_file()) continue;
        if (input.parent_path() == data) error.in(input, "an input belongs in a folder of data/ (sample, secret)");
        if (!fs::is_regular_file(fs::path(input).replace_extension(".ans"))) error.in(input, "has no .ans beside it");
        folders.push_back(input.parent_path());
    }
    if (folders.empty()) error.of("data/ holds no .in file");
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    std::vector<PackageGroup> groups;
    for (const auto& folder : folders) groups.push_back({folder.lexically_relative(data).generic_string(), points_of(error, folder)});
    return groups;
}

struct SubmissionFolder {
    const char* folder;
    const char* expect;
};
constexpr SubmissionFolder submission_folders[] = {
    {"accepted", "accepted"},
    {"wrong_answer", "wrong_answer"},
    {"time_limit_exceeded", "time_limit"},
    {"run_time_error", "run_time_error"},
};

std::vector<PackageSubmission> submissions_of(const PackageError& error, const fs::path& folder)
{
    std::vector<PackageSubmission> submissions;
    for (const auto& [submission_folder, expect] : submission_folders) {
        std::vector<PackageSubmission> filed;
        for (const auto& source : entries_of(folder / "submissions" / submission_folder))
            filed.push_back({(fs::is_directory(source) ? source.filename() : source.stem()).string(), source, expect});
        std::sort(filed.begin(), filed.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        for (auto& submission : filed) {
            const auto same = std::find_if(submissions.begin(), submissions.end(), [&](const auto& s) { return s.name == submission.name; });
            if (same != submissions.end())
                error.of("two submissions named " + visible_name(submission.name) + ": " + error.shown(same->source) + " and " +
                         error.shown(submission.source));
            submissions.push_back(std::move(submission));
        }
    }
    return submissions;
}

// The folder as an absolute path without a trailing slash, so its last part is the problem's name.
fs::path package_folder(const fs::path& folder)
{
    fs::path absolute = fs::absolute(folder).lexically_normal();
    if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
    return absolute;
}

}  // namespace

Package read_package(const fs::path& folder)
{
    Package package;
    package.folder = package_folder(folder);
    package.name = package.folder.filename().string();
    const PackageError error(package.folder);
    if (!fs::is_directory(package.folder)) error.of("no such folder");
    try {
        read_problem_yaml(error, package);
        package.input_validators = entries_of(package.folder / "input_validators");
        package.data = package.folder / "data";
        package.groups = groups_of(error, package.data);
        package.submissions = submissions_of(error, package.folder);
    } catch (const fs::filesystem_error& failure) {
        error.in(failure.path1(), failure.code().message());
    }
    return package;
}

}  // namespace editions
