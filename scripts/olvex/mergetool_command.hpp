// olvex mergetool FILE: the merge tool that git mergetool runs for a conflicted notebook. It
// walks the conflicts left in it one by one in the terminal, shows each, asks which side to
// take, and writes the notebook again with the answers. Exit status 0 when no conflict is
// left (git then stages the file), 1 when some are (git leaves it unmerged).
#pragma once

#include <memory>

namespace CLI {
class App;
}

namespace olvex::front {

class MergetoolCommand {
public:
    explicit MergetoolCommand(CLI::App& app);
    ~MergetoolCommand();

    bool chosen() const;
    int run() const;

private:
    struct Options;
    CLI::App* sub_;
    std::unique_ptr<Options> options_;
};

}  // namespace olvex::front
