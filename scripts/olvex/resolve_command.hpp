// olvex resolve FILE --take current|incoming [--cell NAME]... [--parameter NAME]... [--add]
// [--force] [--base B --current C --incoming I]: decides the named conflicts of a conflicted
// notebook (all that are left when none is named) for one side, and writes the notebook again
// from its three versions.
#pragma once

#include <memory>

namespace CLI {
class App;
}

namespace olvex::front {

class ResolveCommand {
public:
    /// Adds the subcommand to `app`.
    explicit ResolveCommand(CLI::App& app);
    ~ResolveCommand();

    /// Whether the command line chose it.
    bool chosen() const;
    /// Runs it; the exit status.
    int run() const;

private:
    struct Options;
    CLI::App* sub_;
    std::unique_ptr<Options> options_;
};

}  // namespace olvex::front
