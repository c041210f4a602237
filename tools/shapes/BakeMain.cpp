// Asset baking only: `sonotouch_bake bake-sdf ...` and `sonotouch_bake features ...`.
#include "BakeCommands.h"

#include <CLI/CLI.hpp>

#include <functional>

int main(int argc, char** argv) {
    CLI::App app("sonotouch asset baking");
    app.require_subcommand(1);
    std::function<int()> action;
    sonotouch::RegisterBakeCommands(app, action);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also throws for --help, where exit() prints the help and returns 0; other nonzero
        // parser codes are folded into 2.
        return app.exit(e) == 0 ? 0 : 2;
    }
    return action ? action() : 2;
}
