// tankpack: packs a content source tree into asset archives, the manifest archive and the index.
#include "Packer.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <iostream>

// Exits with 0 after a finished pack and 1 when it throws; the summary goes to stdout and errors
// to stderr.
int main(int argc, char** argv) {
    CLI::App app{"tankpack: packs a content source tree (one folder per bundle) into archives and an index"};
    std::string src, out;
    Tools::PackOptions options;
    app.add_option("SRC", src, "content source tree: one folder per bundle")->required();
    app.add_option("OUT", out, "the shipped platform folder to write (StreamingAssets/Android)")->required();
    app.add_flag("--keep-source", options.keepSource, "store script source instead of LuaJIT bytecode");
    bool quiet = false;
    app.add_flag("-q,--quiet", quiet, "no progress lines");
    // Returns from main on a bad command line or on --help, before anything is packed.
    CLI11_PARSE(app, argc, argv);
    // With --quiet the callback stays empty; Pack tests it before calling.
    if (!quiet) options.progress = [](const std::string& line) { std::cout << line << "\n"; };
    try {
        const Tools::PackSummary s = Tools::Pack(src, out, options);
        std::cout << fmt::format("tankpack: {} bundles, {} files, {} bytes -> {} bytes in {}\n", s.bundles,
                                 s.files, s.bytesIn, s.bytesOut, out);
        return 0;
    } catch (const std::exception& e) {
        // PackError arrives here too, since it derives from std::runtime_error.
        std::cerr << "tankpack: error: " << e.what() << "\n";
        return 1;
    }
}
