#include "graph_check.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "cli_support.hpp"
#include "olvex/errors.hpp"

namespace olvex::front {

namespace {

// What the graph needs of one cell, read leniently: a member of the wrong kind is a problem to
// report, not an error.
struct Node {
    std::size_t number = 0;           // position in "cells", from 1
    std::optional<std::string> id;    // canvas "id"
    std::optional<std::string> name;  // canvas "name", when a non-empty text
    std::vector<std::pair<std::string, std::optional<std::string>>> parents;  // id and "name", in order
    std::vector<std::string> problems;
};

const json::Object* object_member(const json::Object& o, std::string_view key) {
    const json::Value* v = o.find(key);
    return v != nullptr && v->is_object() ? &v->as_object() : nullptr;
}

std::string quoted(std::string_view text) { return "\"" + cli::one_line(text) + "\""; }

std::optional<Node> read_node(const json::Value& cell, std::size_t number) {
    if (!cell.is_object()) return std::nullopt;
    const json::Object* metadata = object_member(cell.as_object(), "metadata");
    const json::Object* canvas = metadata ? object_member(*metadata, "canvas") : nullptr;
    if (canvas == nullptr) return std::nullopt;
    Node node;
    node.number = number;
    if (const json::Value* id = canvas->find("id"); id != nullptr && id->is_string()) {
        node.id = std::string(id->as_string_view());
    }
    if (const json::Value* name = canvas->find("name"); name != nullptr && name->is_string() &&
                                                        !name->as_string_view().empty()) {
        node.name = std::string(name->as_string_view());
    }
    const json::Value* parents = canvas->find("parents");
    if (parents == nullptr || parents->is_null()) return node;
    if (!parents->is_array()) {
        node.problems.push_back(std::string("its parents are ") + json::kind_name(parents->kind()) + ", not a list");
        return node;
    }
    std::size_t entry_number = 0;
    for (const json::Value& entry : parents->as_array()) {
        ++entry_number;
        const json::Value* id = entry.is_object() ? entry.as_object().find("id") : nullptr;
        if (id == nullptr || !id->is_string()) {
            node.problems.push_back("parent entry " + std::to_string(entry_number) + " has no text \"id\"");
            continue;
        }
        std::optional<std::string> name;
        if (const json::Value* n = entry.as_object().find("name"); n != nullptr && n->is_string()) {
            name = std::string(n->as_string_view());
        }
        node.parents.emplace_back(std::string(id->as_string_view()), std::move(name));
    }
    return node;
}

// "cell 3 "load"", or "cell 3" for a cell without a name.
std::string where(const Node& n) { return "cell " + std::to_string(n.number) + (n.name ? " " + quoted(*n.name) : ""); }

// A cell as it stands in a list of cells: its quoted name, or "cell 3".
std::string label(const Node& n) { return n.name ? quoted(*n.name) : "cell " + std::to_string(n.number); }

class Graph {
public:
    explicit Graph(std::vector<Node> nodes) : nodes_(std::move(nodes)) {
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            if (nodes_[i].id) by_id_.emplace(*nodes_[i].id, i);  // the first cell of an id stands for it
        }
    }

    void report(std::vector<Conflict>& out) const {
        std::unordered_map<std::string_view, std::size_t> first_named;
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            const Node& n = nodes_[i];
            for (const std::string& p : n.problems) out.push_back({where(n), p});
            if (n.id) {
                if (const std::size_t first = by_id_.at(*n.id); first != i) {
                    out.push_back({where(n), "its id " + quoted(*n.id) + " is also the id of " + where(nodes_[first])});
                }
            }
            if (n.name) {
                const auto [at, fresh] = first_named.emplace(*n.name, i);
                if (!fresh) out.push_back({where(n), "its name is also the name of " + where(nodes_[at->second])});
            }
            for (const auto& [parent, parent_name] : n.parents) {
                if (by_id_.contains(parent)) continue;
                const std::string link = parent_name ? quoted(*parent_name) + " (id " + quoted(parent) + ")" : "id " + quoted(parent);
                out.push_back({where(n), "its parent link to " + link + " points at no cell of the notebook"});
            }
        }
        report_cycles(out);
    }

private:
    // Depth-first over the parent links (child to parent), without recursion so that a long
    // pipeline cannot exhaust the stack. Every link back to a cell on the current path closes
    // one cycle.
    void report_cycles(std::vector<Conflict>& out) const {
        enum class Mark : unsigned char { New, OnPath, Done };
        std::vector<Mark> mark(nodes_.size(), Mark::New);
        struct Frame {
            std::size_t node;
            std::size_t next_parent;
        };
        std::vector<Frame> path;
        for (std::size_t start = 0; start < nodes_.size(); ++start) {
            if (mark[start] != Mark::New) continue;
            path.push_back({start, 0});
            mark[start] = Mark::OnPath;
            while (!path.empty()) {
                Frame& top = path.back();
                const Node& n = nodes_[top.node];
                if (top.next_parent == n.parents.size()) {
                    mark[top.node] = Mark::Done;
                    path.pop_back();
                    continue;
                }
                const auto found = by_id_.find(n.parents[top.next_parent++].first);
                if (found == by_id_.end()) continue;
                const std::size_t parent = found->second;
                if (mark[parent] == Mark::OnPath) {
                    out.push_back(cycle_through(path, parent));
                } else if (mark[parent] == Mark::New) {
                    mark[parent] = Mark::OnPath;
                    path.push_back({parent, 0});
                }
            }
        }
    }

    // The cycle that the link from the end of `path` back to `parent` closes, told in the
    // direction the data flows (parent -> child), from its first cell in notebook order.
    template <typename Path>
    Conflict cycle_through(const Path& path, std::size_t parent) const {
        std::vector<std::size_t> cycle;  // child to parent order
        std::size_t i = path.size();
        while (path[i - 1].node != parent) --i;
        for (; i <= path.size(); ++i) cycle.push_back(path[i - 1].node);
        if (cycle.size() == 1) return {where(nodes_[parent]), "it is its own parent"};
        std::vector<std::size_t> flow(cycle.rbegin(), cycle.rend());
        std::size_t first = 0;
        for (std::size_t k = 1; k < flow.size(); ++k) {
            if (flow[k] < flow[first]) first = k;
        }
        // A long cycle is told by its first cells and its length.
        constexpr std::size_t kShown = 12;
        std::string text;
        for (std::size_t k = 0; k <= flow.size() && k < kShown; ++k) {
            text += (k ? " -> " : "") + label(nodes_[flow[(first + k) % flow.size()]]);
        }
        if (flow.size() >= kShown) text += " -> ... (" + std::to_string(flow.size()) + " cells in all)";
        return {where(nodes_[flow[first]]), "its parent links form a cycle: " + text};
    }

    std::vector<Node> nodes_;
    std::unordered_map<std::string, std::size_t> by_id_;
};

}  // namespace

std::vector<Conflict> find_graph_problems(const json::Value& notebook) {
    if (!notebook.is_object()) {
        throw TypeError("notebook", std::string("must be a JSON object, not ") + json::kind_name(notebook.kind()));
    }
    std::vector<Node> nodes;
    std::size_t number = 0;
    for (const json::Value& cell : notebook.as_object().at("cells").as_array("cells")) {
        if (std::optional<Node> node = read_node(cell, ++number)) nodes.push_back(std::move(*node));
    }
    std::vector<Conflict> out;
    Graph(std::move(nodes)).report(out);
    return out;
}

}  // namespace olvex::front
