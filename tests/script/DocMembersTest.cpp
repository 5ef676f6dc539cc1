// The script-api pages promise names to scripts; every one they list must exist in the binding, as
// `tankclient --emit-lua-api` reports it. What a page lists is read from the page itself, by the rules
// that docs/script-api/engine/README.md ("How the pages are checked") gives.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// What the binding offers: each global and the names it reaches.
struct Binding {
    std::map<std::string, std::set<std::string>> types;
    bool Has(const std::string& type) const { return types.count(type) != 0; }
    bool Has(const std::string& type, const std::string& member) const {
        auto it = types.find(type);
        return it != types.end() && it->second.count(member) != 0;
    }
};

Binding ReadBinding(const fs::path& file) {
    Binding b;
    std::istringstream in(ReadAll(file));
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        if (space == std::string::npos)
            b.types[line];
        else
            b.types[line.substr(0, space)].insert(line.substr(space + 1));
    }
    return b;
}

// One name a page lists, with where it stands.
struct Listed {
    std::string type, member; // member empty: the type itself (a constructor call)
    std::string page;
    int line;
    std::string text;
    bool inRow = false; // rule 4: a type named in a row's prose is no member
};

bool IsPascal(const std::string& s) {
    return !s.empty() && s[0] >= 'A' && s[0] <= 'Z';
}

const std::regex kQualified(R"(^([A-Za-z_][A-Za-z0-9_]*)[.:]([A-Za-z_][A-Za-z0-9_]*))");
// A file of the content formats (`Android.ab`, `MyTank.prefab`), not a member.
const std::regex
    kFileName(R"(\.(ab|prefab|scene|png|wav|atlas|json|lua|bytes|txt|mat|shader|mesh|anim|asset|md)$)");
// Lua's own functions, which pages show applied to host values (`tostring(v)`).
const std::set<std::string> kLuaFunctions = {"tostring",     "tonumber", "type",    "pairs",
                                             "ipairs",       "print",    "require", "setmetatable",
                                             "getmetatable", "pcall",    "error"};
const std::regex kBare(R"(^([A-Za-z_][A-Za-z0-9_]*)(\(.*\))?$)");
const std::regex kCode("`([^`]+)`");
const std::regex kSkip(R"(<!--\s*not script members:([^>]*)-->)");
const std::regex kHeading(R"(^#{2,4}\s+`?([A-Za-z_][A-Za-z0-9_]*)`?\s*$)");

std::vector<std::string> CodeSpans(const std::string& text) {
    std::vector<std::string> spans;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kCode); it != std::sregex_iterator(); ++it)
        spans.push_back((*it)[1]);
    return spans;
}

std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    bool code = false;
    for (std::size_t i = 1; i < row.size(); ++i) {
        const char c = row[i];
        if (c == '`') code = !code;
        if (c == '|' && !code) {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += c;
        }
    }
    return cells;
}

std::string Trim(std::string s) {
    const auto b = s.find_first_not_of(" \t");
    const auto e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The names a page lists, by the three rules, less those it marks as not script members.
std::vector<Listed> ListedOn(const fs::path& page) {
    const std::string text = ReadAll(page);
    std::set<std::string> skipped;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kSkip); it != std::sregex_iterator();
         ++it) {
        std::istringstream names((*it)[1].str());
        for (std::string n; names >> n;)
            skipped.insert(n);
    }
    std::vector<Listed> listed;
    auto add = [&](std::string type, std::string member, int line, const std::string& span,
                   bool inRow = false) {
        const std::string key = member.empty() ? type : type + "." + member;
        if (skipped.count(key) || skipped.count(type + ":" + member) || skipped.count(type)) return;
        listed.push_back({std::move(type), std::move(member), page.filename().string(), line, span, inRow});
    };

    std::istringstream in(text);
    std::string line, section;
    int number = 0;
    bool inFence = false, memberTable = false, exampleTable = false, typeTable = false, inTable = false;
    std::vector<std::string> headers;
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("```", 0) == 0) {
            inFence = !inFence;
            continue;
        }
        if (inFence) continue;
        std::smatch m;
        if (line.rfind("#", 0) == 0) {
            section = std::regex_match(line, m, kHeading) ? m[1].str() : std::string();
            inTable = false; // a heading ends a table even without a blank line
            continue;
        }
        const bool tableRow = line.rfind("|", 0) == 0;
        if (!tableRow) inTable = false;
        if (tableRow && !inTable) {
            // The header row says whether the first column lists members of the section's type.
            inTable = true;
            const std::vector<std::string> cells = Cells(line);
            const std::string first = cells.empty() ? "" : Trim(cells[0]);
            memberTable = first == "member" || first == "field" || first == "operation" ||
                          first == "property" || first == "method" || first == "constant" || first == "names";
            // Rule 4: a row per type, its members listed in the columns named so.
            typeTable = first == "type" || first == "table";
            headers.clear();
            for (const std::string& c : cells)
                headers.push_back(Trim(c));
            // Examples, lifecycle hooks and the functions a script table implements are not host members.
            exampleTable = first == "call" || first == "form" || first == "hook" || first == "function";
            continue;
        }
        std::string firstCell;
        if (tableRow) {
            const std::vector<std::string> cells = Cells(line);
            if (!cells.empty()) firstCell = Trim(cells[0]);
        }
        for (const std::string& span : CodeSpans(line)) {
            // Rule 1: Type.member and Type:member. A lower-case name is a script's own variable; Engine. and
            // Game. begin a type's full name, whose last part is the global.
            if (!std::regex_search(span, m, kQualified) || !IsPascal(m[1].str()) ||
                std::regex_search(span, kFileName))
                continue;
            if (m[1] == "Engine" || m[1] == "Game") {
                const std::string full = span.substr(0, span.find_first_of("(: "));
                add(full.substr(full.rfind('.') + 1), "", number, span);
            } else {
                add(m[1].str(), m[2].str(), number, span);
            }
        }
        if (typeTable && tableRow && firstCell.rfind("`", 0) == 0 && line.find("---") == std::string::npos) {
            const std::vector<std::string> spans = CodeSpans(firstCell);
            std::smatch bare;
            if (!spans.empty() && std::regex_match(spans[0], bare, kBare) && IsPascal(bare[1].str())) {
                const std::string owner = bare[1].str();
                if (!bare[2].matched) add(owner, "", number, spans[0]); // a call is rule 2's
                const std::vector<std::string> cells = Cells(line);
                for (std::size_t c = 1; c < cells.size() && c < headers.size(); ++c) {
                    if (headers[c] != "fields" && headers[c] != "authored fields" && headers[c] != "values")
                        continue;
                    for (const std::string& span : CodeSpans(cells[c])) {
                        std::smatch m2;
                        if (!std::regex_match(span, m2, kBare) || kLuaFunctions.count(m2[1].str())) continue;
                        add(owner, m2[1].str(), number, span, true);
                    }
                }
            }
        }
        // Rules 2 and 3 read a first cell that begins with a name in backticks.
        if (firstCell.rfind("`", 0) != 0) continue;
        std::string owner = section; // a bare name after Type.member in the same cell belongs to Type
        for (const std::string& span : CodeSpans(firstCell)) {
            std::smatch bare;
            if (std::regex_search(span, m, kQualified)) {
                if (IsPascal(m[1].str()))
                    owner = m[1].str();
                else if (memberTable && IsPascal(owner) && !std::regex_search(span, kFileName))
                    add(owner, m[2].str(), number, span); // `obj.member`: an instance of the section's type
                continue;
            }
            if (!std::regex_match(span, bare, kBare)) continue;
            const std::string name = bare[1].str();
            const bool call = bare[2].matched;
            if (kLuaFunctions.count(name)) continue;
            if (memberTable) {
                // Rule 3: a member of the section's type; the type's own name called constructs it.
                if (!IsPascal(owner)) continue;
                if (call && name == owner)
                    add(owner, "New", number, span);
                else
                    add(owner, name, number, span);
            } else if (!exampleTable && call && IsPascal(name)) {
                // Rule 2: Type(...) in the first column of any other table constructs that type.
                add(name, "", number, span);
            }
        }
    }
    return listed;
}

TEST(DocMembersTest, EveryNameThePagesListExistsInTheBinding) {
    const fs::path out = UniqueTempDir("docmembers");
    fs::remove_all(out);
    const std::string command = std::string("\"") + TANKCLIENT_PROGRAM + "\" --emit-lua-api \"" +
                                out.string() + "\" > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Binding binding = ReadBinding(out / "members.txt");
    ASSERT_GT(binding.types.size(), 100u) << "the binding lists its types";

    std::size_t checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(TANK_DOCS_DIR "/script-api")) {
        if (entry.path().extension() != ".md") continue;
        for (const Listed& l : ListedOn(entry.path())) {
            ++checked;
            if (l.inRow && binding.Has(l.member)) continue;
            if (!binding.Has(l.type))
                ADD_FAILURE() << l.page << ":" << l.line << ": `" << l.text << "`: no global " << l.type;
            else if (!l.member.empty() && !binding.Has(l.type, l.member))
                ADD_FAILURE() << l.page << ":" << l.line << ": `" << l.text << "`: " << l.type << " has no "
                              << l.member;
        }
    }
    // The rules find the pages' names: a parser that finds nothing checks nothing.
    EXPECT_GT(checked, 500u);
    fs::remove_all(out);
}

// The rules themselves, on a page made for them.
TEST(DocMembersTest, TheRulesReadQualifiedNamesConstructorsAndMemberTables) {
    const fs::path dir = UniqueTempDir("docrules");
    fs::create_directories(dir);
    std::ofstream(dir / "page.md")
        << "# Page\n"
           "Call `Vector3.Dot(a, b)` or `go:SetActive(false)`, `Thing:Go()`, "
           "`Engine.Vector3`, `Prose(1)`, `Holder.Items`.\n"
           "<!-- not script members: Holder.Items -->\n"
           "```lua\nIgnored.InFence()\n```\n"
           "| a step yields | it resumes |\n|---|---|\n| `WaitForSeconds(1)` | `Later(2)` |\n\n"
           "| call | result |\n|---|---|\n| `Example(1)` | |\n\n"
           "## `AudioManager`\n"
           "| member | result |\n|---|---|\n"
           "| `GetAudioClip(name)`, `Volume` | `AudioClip` |\n"
           "| `obj.field` | |\n"
           "| `ShowResult.Failed`, `Skipped` | |\n"
           "| `AudioManager(x)`, `tostring(v)` | |\n"
           "| from a `Thing` | |\n"
           "## More notes\n"
           "| member | result |\n|---|---|\n| `Loose` | |\n\n"
           "| type | fields | notes |\n|---|---|---|\n| `Rec` | `a`, `B` (a `Other`) | `unread` |\n"
           "| `Rec2(x)` | `c` | |\n"
           "## Mathy\n"
           "| constant | value |\n|---|---|\n| `PI` | 3 |\n";
    std::vector<std::string> found;
    for (const Listed& l : ListedOn(dir / "page.md"))
        found.push_back(l.type + (l.member.empty() ? "()" : "." + l.member));
    EXPECT_EQ(found, (std::vector<std::string>{"Vector3.Dot", "Thing.Go", "Vector3()", "WaitForSeconds()",
                                               "AudioManager.GetAudioClip", "AudioManager.Volume",
                                               "AudioManager.field", "ShowResult.Failed",
                                               "ShowResult.Skipped", "AudioManager.New", "Rec()", "Rec.a",
                                               "Rec.B", "Rec.Other", "Rec2.c", "Rec2()", "Mathy.PI"}));
    fs::remove_all(dir);
}

} // namespace
