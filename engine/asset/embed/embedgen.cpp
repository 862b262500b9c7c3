// Build-time tool: turns an asset folder into a table of (path, bytes) compiled into the program.
// The bytes are pulled in by the assembler (`.incbin`) into read-only data, so the program reads
// them in place and the compiler never has to chew through megabyte-sized array literals.
//
//   engine_asset_embedgen --root DIR --cpp OUT.cpp --hpp OUT.hpp --function ns::name
#include "engine/asset/embed/ignore_rules.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using engine::asset::embed::IgnoreStack;
using engine::asset::embed::parse_ignore_list;

namespace {

struct File {
    std::string path;  // relative to the root, '/'-separated
    fs::path absolute;
    std::uintmax_t size = 0;
    std::uint64_t hash = 0;
};

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::uint64_t fnv1a(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::uint64_t hash = 1469598103934665603ull;
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            hash ^= static_cast<unsigned char>(buffer[i]);
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

void walk(const fs::path& root, const std::string& folder, IgnoreStack& ignores, std::vector<File>& out) {
    fs::path dir = folder.empty() ? root : root / fs::path(folder);
    for (const char* list : {".gitignore", ".embedignore"}) {
        fs::path list_path = dir / list;
        std::error_code ec;
        if (fs::is_regular_file(list_path, ec)) ignores.push(folder, parse_ignore_list(read_text(list_path)));
    }
    std::vector<fs::directory_entry> entries;
    for (const auto& entry : fs::directory_iterator(dir)) entries.push_back(entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename().string() < b.path().filename().string(); });
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        std::string path = folder.empty() ? name : folder + "/" + name;
        std::error_code ec;
        if (entry.is_directory(ec)) {
            // Symlinked folders are not followed, so a link cannot pull the tree into a loop.
            if (name == ".git" || entry.is_symlink(ec) || ignores.ignored(path, true)) continue;
            walk(root, path, ignores, out);
        } else if (entry.is_regular_file(ec)) {
            if (ignores.ignored(path, false)) continue;
            File file{path, fs::absolute(entry.path()), entry.file_size(), 0};
            file.hash = fnv1a(file.absolute);
            out.push_back(std::move(file));
        }
    }
    ignores.pop_to(folder);
}

std::string cpp_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (static_cast<unsigned char>(c) < 0x20 || c == '?') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out.push_back(c);
        }
    }
    return out + "\"";
}

// Text for a string inside the assembler source, itself inside a C++ string literal.
std::string asm_path(const fs::path& path) {
    std::string text = path.generic_string();
    std::string assembler;
    for (char c : text) {
        if (c == '"' || c == '\\') assembler.push_back('\\');
        assembler.push_back(c);
    }
    return cpp_string("\"" + assembler + "\"");
}

void write_if_changed(const fs::path& file, const std::string& text) {
    if (fs::exists(file) && read_text(file) == text) return;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string symbol_prefix(std::string_view function) {
    std::string out = "duskmere_embedded_";
    for (char c : function) out.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return out;
}

} // namespace

int main(int argc, char** argv) {
    fs::path root, cpp, hpp;
    std::string function = "register_embedded_assets_registry";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view flag = argv[i];
        if (flag == "--root") root = argv[i + 1];
        else if (flag == "--cpp") cpp = argv[i + 1];
        else if (flag == "--hpp") hpp = argv[i + 1];
        else if (flag == "--function") function = argv[i + 1];
        else {
            std::cerr << "engine_asset_embedgen: unknown option " << flag << "\n";
            return 2;
        }
    }
    if (root.empty() || cpp.empty() || hpp.empty()) {
        std::cerr << "usage: engine_asset_embedgen --root DIR --cpp OUT.cpp --hpp OUT.hpp [--function ns::name]\n";
        return 2;
    }
    try {
        std::vector<File> files;
        if (fs::is_directory(root)) {
            IgnoreStack ignores;
            walk(fs::absolute(root), "", ignores, files);
        } else {
            std::cerr << "engine_asset_embedgen: warning: asset folder " << root << " does not exist; embedding nothing\n";
        }

        std::string ns, name = function;
        if (auto pos = function.rfind("::"); pos != std::string::npos) {
            ns = function.substr(0, pos);
            name = function.substr(pos + 2);
        }
        std::string prefix = symbol_prefix(function);

        std::ostringstream h;
        h << "#pragma once\n// Generated by engine_asset_embedgen from " << fs::absolute(root).generic_string()
          << ". Do not edit.\n#include \"engine/asset/embedded_assets.hpp\"\n\n";
        if (!ns.empty()) h << "namespace " << ns << " {\n";
        h << "// Inserts every embedded file, path and bytes, into the registry, in table order.\n";
        h << "void " << name << "(engine::asset::EmbeddedAssets& registry);\n";
        if (!ns.empty()) h << "}\n";

        std::ostringstream c;
        c << "// Generated by engine_asset_embedgen from " << fs::absolute(root).generic_string() << ". Do not edit.\n";
        c << "#include \"" << hpp.filename().generic_string() << "\"\n\n#include <cstddef>\n#include <cstdint>\n\n";
        c << "#if !defined(__GNUC__)\n#error \"the embedded file set needs a GNU-compatible assembler (.incbin)\"\n#endif\n";
        c << "#if defined(_WIN32)\n#define DUSKMERE_EMBED_SECTION \".pushsection .rdata,\\\"dr\\\"\\n\"\n"
             "#define DUSKMERE_EMBED_HIDDEN(sym) \"\"\n"
             "#else\n#define DUSKMERE_EMBED_SECTION \".pushsection .rodata\\n\"\n"
             "#define DUSKMERE_EMBED_HIDDEN(sym) \".hidden \" sym \"\\n\"\n#endif\n\n";
        // The content hashes make this file change whenever an embedded file does, so the
        // assembler runs again and picks the new bytes up.
        for (std::size_t i = 0; i < files.size(); ++i) {
            const File& f = files[i];
            std::string sym = prefix + "_" + std::to_string(i);
            c << "// " << f.path << " size " << f.size << " hash " << std::hex << f.hash << std::dec << "\n";
            c << "asm(DUSKMERE_EMBED_SECTION \".balign 16\\n\"\n    \".globl " << sym
              << "\\n\" DUSKMERE_EMBED_HIDDEN(\"" << sym << "\") \"" << sym << ":\\n\"\n    \".incbin \" "
              << asm_path(f.absolute) << " \", 0, " << f.size << "\\n\"\n    \".byte 0\\n.popsection\\n\");\n";
            c << "extern \"C\" const std::uint8_t " << sym << "[];\n\n";
        }
        c << "namespace {\nstruct EmbeddedEntry {\n    const char* path;\n    std::size_t path_size;\n"
             "    const std::uint8_t* bytes;\n    std::size_t size;\n};\n";
        c << "const EmbeddedEntry entries[] = {\n";
        for (std::size_t i = 0; i < files.size(); ++i) {
            const File& f = files[i];
            c << "    {" << cpp_string(f.path) << ", " << f.path.size() << ", " << prefix << "_" << i << ", " << f.size
              << "},\n";
        }
        if (files.empty()) c << "    {nullptr, 0, nullptr, 0},\n";
        c << "};\nconstexpr std::size_t entry_count = " << files.size() << ";\n} // namespace\n\n";
        if (!ns.empty()) c << "namespace " << ns << " {\n";
        c << "void " << name << "(engine::asset::EmbeddedAssets& registry) {\n"
          << "    for (std::size_t i = 0; i < entry_count; ++i) {\n"
          << "        const EmbeddedEntry& e = entries[i];\n"
          << "        registry.insert_asset({e.path, e.path_size}, {e.bytes, e.size});\n"
          << "    }\n}\n";
        if (!ns.empty()) c << "}\n";

        write_if_changed(hpp, h.str());
        write_if_changed(cpp, c.str());
    } catch (const std::exception& e) {
        std::cerr << "engine_asset_embedgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
