// `olvex show FILE`: a notebook as a person reads it, in the terminal (--text: the plain form
// that git's textconv diffs), or as a page (--html -o page.html).
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace olvex::front {

class ShowCommand {
public:
    /// Adds the subcommand "show" to `app`.
    explicit ShowCommand(CLI::App& app);
    ShowCommand(const ShowCommand&) = delete;
    ShowCommand& operator=(const ShowCommand&) = delete;

    bool chosen() const { return sub_->parsed(); }
    /// Runs it; the exit status: 0 shown, 2 usage error, 3 failure.
    int run() const;

private:
    CLI::App* sub_;
    std::string file_, output_, color_ = "auto";
    bool text_ = false, html_ = false;
};

}  // namespace olvex::front
