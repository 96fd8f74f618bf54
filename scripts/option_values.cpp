#include "option_values.hpp"

namespace olvex::cli {

namespace {

// The option that `name` ("--x" or "-x") names in `app` or, where options fall through, in
// the apps above it.
const CLI::Option* find_option(const CLI::App* app, const std::string& name) {
    for (; app != nullptr; app = app->get_parent()) {
        if (const CLI::Option* opt = app->get_option_no_throw(name)) return opt;
    }
    return nullptr;
}

bool takes_value(const CLI::Option* opt) {
    return opt != nullptr && !opt->get_positional() && opt->get_type_size_min() > 0 && opt->get_expected_min() > 0;
}

const CLI::App* subcommand_named(const CLI::App* app, const std::string& name) {
    for (const CLI::App* sub : app->get_subcommands([](const CLI::App*) { return true; })) {
        if (!sub->get_name().empty() && sub->check_name(name)) return sub;
    }
    return nullptr;
}

}  // namespace

bool names_option(const CLI::App& app, std::string_view arg) {
    if (arg == "--") return true;
    if (arg.size() < 2 || arg[0] != '-') return false;
    if (arg[1] == '-') return find_option(&app, std::string(arg.substr(0, arg.find('=')))) != nullptr;
    return find_option(&app, std::string(arg.substr(0, 2))) != nullptr;
}

std::optional<std::string> option_without_value(const CLI::App& app, const std::vector<std::string>& args) {
    const CLI::App* at = &app;
    // Whether the argument at `i`, the value of the option before it, is there.
    auto value_at = [&](std::size_t i) { return i < args.size() && !names_option(*at, args[i]); };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") break;
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            if (arg.find('=') != std::string::npos) continue;
            if (!takes_value(find_option(at, arg))) continue;
            if (!value_at(i + 1)) return arg;
            ++i;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A cluster of short options: flags, then perhaps one that takes the rest of the
            // argument, or the next argument, as its value.
            for (std::size_t k = 1; k < arg.size(); ++k) {
                const std::string name = std::string("-") + arg[k];
                if (!takes_value(find_option(at, name))) continue;
                if (k + 1 == arg.size()) {
                    if (!value_at(i + 1)) return name;
                    ++i;
                }
                break;
            }
        } else if (const CLI::App* sub = subcommand_named(at, arg)) {
            at = sub;
        }
    }
    return std::nullopt;
}

std::vector<std::string> parser_arguments(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    out.reserve(args.size() + 1);
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        const std::string& arg = *it;
        if (arg.size() > 3 && arg.compare(0, 2, "--") == 0 && arg.find('=') == arg.size() - 1) {
            out.emplace_back();
            out.push_back(arg.substr(0, arg.size() - 1));
        } else {
            out.push_back(arg);
        }
    }
    return out;
}

}  // namespace olvex::cli
