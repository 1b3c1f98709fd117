#pragma once

#include <functional>

namespace vl::server {

class Registry;

// The whole vorlenta-server program (command line, admin subcommands, serving until SIGINT or
// SIGTERM). extraModules registers additional providers and methods, for builds that embed
// the server with modules of their own.
int serverMain(int argc, char *argv[], const std::function<void(Registry &)> &extraModules = {});

} // namespace vl::server
