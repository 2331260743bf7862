// The HTML page in a real browser: headless chromium loads it, runs its
// script and gives back the document and a screenshot.
#include "command_tool.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <unistd.h>

namespace editions {
namespace {

using namespace editions::testing;

constexpr const char* chromium = "/usr/bin/chromium";

// The browser's own flags: nothing of the network or of a profile, and no sandbox when it runs as root, which it refuses.
Printed run_browser(const std::string& dir, std::vector<std::string> arguments)
{
    std::vector<std::string> command = {chromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                                        "--disable-component-update", "--disable-sync", "--user-data-dir=" + dir + "/profile"};
    if (geteuid() == 0) command.push_back("--no-sandbox");
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_in_source_dir(command, "HOME=" + dir);
}

TEST(HtmlReport, TheBrowserShowsOneCellPerRunWithItsClass)
{
    if (access(chromium, X_OK) != 0) GTEST_SKIP() << "chromium is not installed (apt-get install chromium)";
    const std::string dir = output_dir("html");
    const Printed compared = editions_command({"compare", "tavoli", "examples/tavoli-set", "--json", dir + "/results.json", "--html", dir + "/page.html"});
    ASSERT_EQ(compared.status, 0) << compared.err;
    const std::string page = read_file(dir + "/page.html");
    EXPECT_EQ(page.find("http"), std::string::npos) << "the page loads nothing from elsewhere";

    // Rendered again from the saved results, the page is the same.
    ASSERT_EQ(editions_command({"report", dir + "/results.json", "--html", dir + "/again.html"}).status, 0);
    EXPECT_EQ(read_file(dir + "/again.html"), page);

    // Opened at tavoli_c's cell of the first input (its third line), the script fills in the detail.
    const Printed dom = run_browser(dir, {"--dump-dom", "file://" + dir + "/page.html#open=0,2"});
    ASSERT_EQ(dom.status, 0) << dom.err;
    const auto results = nlohmann::json::parse(read_file(dir + "/results.json"));
    const std::regex cell("<td class=\"run k\\d+\" data-input=\"(\\d+)\" data-run=\"(\\d+)\" data-edition=\"([a-z_]+)\" data-class=\"([A-Z]+)\">([A-Z]+)</td>");
    std::size_t cells = 0;
    for (auto match = std::sregex_iterator(dom.out.begin(), dom.out.end(), cell); match != std::sregex_iterator(); ++match, ++cells) {
        const auto& input = results["inputs"][std::stoul((*match)[1])];
        const std::string edition = (*match)[3];
        std::size_t class_index = 0;
        while (std::find(input["classes"][class_index].begin(), input["classes"][class_index].end(), edition) == input["classes"][class_index].end()) ++class_index;
        EXPECT_EQ((*match)[4], class_letter(class_index)) << input["input"] << " " << edition;
        EXPECT_EQ((*match)[5], class_letter(class_index));
    }
    EXPECT_EQ(cells, 4u * 11u);
    const std::string cr = "<span class=\"cc\">CR</span>", lf = "<span class=\"cc\">LF</span>\n        ";
    EXPECT_NE(dom.out.find("<pre id=\"detail\" data-shown=\"0,2\">examples/tavoli-set/1.in\ntavoli_c (class D)\nanswer  1" + cr + lf + "7" + cr + lf + "1" + cr + lf + "\n"),
              std::string::npos)
        << dom.out;

    const std::string screenshot = dir + "/report.png";
    const Printed shot = run_browser(dir, {"--window-size=1200,900", "--screenshot=" + screenshot, "file://" + dir + "/page.html#open=0,2"});
    ASSERT_EQ(shot.status, 0) << shot.err;
    EXPECT_EQ(read_file(screenshot).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(HtmlReport, HostileNamesAndOutputsLeaveTheScriptRunning)
{
    if (access(chromium, X_OK) != 0) GTEST_SKIP() << "chromium is not installed (apt-get install chromium)";
    const std::string dir = output_dir("html-hostile");
    const Printed compared = on_hostile_inputs("compare", dir, {"--html", dir + "/page.html"});
    ASSERT_EQ(compared.status, 0) << compared.err;
    // Each input's hostile edition opened in turn: the script ran, and shows the name and the bytes escaped.
    for (std::size_t input = 0; input < hostile_names.size(); ++input) {
        const Printed dom = run_browser(dir, {"--dump-dom", "file://" + dir + "/page.html#open=" + std::to_string(input) + ",1"});
        ASSERT_EQ(dom.status, 0) << dom.err;
        EXPECT_NE(dom.out.find("<pre id=\"detail\" data-shown=\"" + std::to_string(input) + ",1\">" + dir + "/inputs/"), std::string::npos) << dom.out;
        EXPECT_NE(dom.out.find("a\\xFFb (class A)\nanswer  partial&lt;!--&lt;script&gt;\\x1B]0;title\\x07\\x1B[2J\\xFF\\xFE\\x00&lt;/script&gt;"),
                  std::string::npos) << dom.out;
    }
}

}  // namespace
}  // namespace editions
