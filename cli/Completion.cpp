// The shell's completion asks the program itself what may come next, so the
// completion knows exactly the commands, options and settings of this build.
#include <algorithm>

#include "CommandLine.h"
#include "Commands.h"

namespace tallygate::cli {

namespace {

// The command words among what was typed: options and the product named
// after --product left out.
std::vector<std::string> CommandWords(const std::vector<std::string>& typed) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        if (typed[i] == "--product") {
            ++i;
        } else if (!typed[i].starts_with('-')) {
            words.push_back(typed[i]);
        }
    }
    return words;
}

// The next word of every command whose name starts with words.
std::vector<std::string> NextNameWords(const std::vector<std::string>& words) {
    std::vector<std::string> next;
    for (const std::vector<std::string>& nameWords : CommandNames()) {
        if (nameWords.size() <= words.size() || !std::equal(words.begin(), words.end(), nameWords.begin())) continue;
        if (std::find(next.begin(), next.end(), nameWords[words.size()]) == next.end())
            next.push_back(nameWords[words.size()]);
    }
    return next;
}

}  // namespace

std::vector<std::string> Completions(const std::vector<std::string>& before, const std::string& current) {
    // After "--" everything is free text; a product's name is the routing
    // service's to know.
    if (std::find(before.begin(), before.end(), "--") != before.end()) return {};
    if (!before.empty() && before.back() == "--product") return {};
    if (current.starts_with('-')) return OptionNames();

    std::vector<std::string> words = CommandWords(before);
    const bool help = !words.empty() && words.front() == "help";
    if (help) words.erase(words.begin());
    std::vector<std::string> next = NextNameWords(words);
    if (words.empty() && !help) next.push_back("help");
    if (!help && words.size() == 2 && words[0] == "config" && (words[1] == "get" || words[1] == "set"))
        return ConfigKeys(words[1] == "set");
    return next;
}

}  // namespace tallygate::cli
