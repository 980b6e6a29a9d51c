// Tables of cases held against the export list.
#include "support/export_cases.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "export_list.h"  // kExportList, generated from include/orbnet.def

namespace orbtest {
namespace {

// The needle is a std::string, so each entry of the list is compared by its text and not by its
// pointer; case counts.
bool is_export(const std::string& name) {
    return std::find(std::begin(kExportList), std::end(kExportList), name) != std::end(kExportList);
}

// The cast matters: isalnum is undefined for a negative char. The underscore keeps a name like
// constr_name one word.
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

// Names come out in the order of the words, repeats included; words that match no export are
// dropped.
std::vector<std::string> exports_named_in(const std::string& case_name) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < case_name.size();) {
        if (!is_name_char(case_name[i])) {
            ++i;
            continue;
        }
        // The character at i is a name character, so the word is never empty and setting i to end
        // always moves on.
        std::size_t end = i;
        while (end < case_name.size() && is_name_char(case_name[end])) ++end;
        const std::string word = case_name.substr(i, end - i);
        // The word as written is tried first, so "OrbNetRecv" is not looked up as
        // "OrbNetOrbNetRecv".
        if (is_export(word)) {
            out.push_back(word);
        } else if (is_export("OrbNet" + word)) {
            out.push_back("OrbNet" + word);
        }
        i = end;
    }
    return out;
}

std::string check_against_exports(const std::vector<std::string>& case_names,
                                  std::initializer_list<SetAside> set_aside) {
    // May hold a name several times, which is harmless: it is only searched.
    std::vector<std::string> covered;
    for (const std::string& name : case_names) {
        for (std::string& e : exports_named_in(name)) covered.push_back(std::move(e));
    }
    auto is_set_aside = [&](const std::string& name) {
        return std::any_of(set_aside.begin(), set_aside.end(), [&](const SetAside& s) { return name == s.name; });
    };
    std::string wrong;
    for (const char* name : kExportList) {
        const bool has_case = std::find(covered.begin(), covered.end(), name) != covered.end();
        if (!has_case && !is_set_aside(name)) wrong += std::string(name) + ": no case, and no word why none; ";
        if (has_case && is_set_aside(name)) wrong += std::string(name) + ": has a case and is set aside too; ";
    }
    // The loop above walks the exports alone, so a misspelt or removed name set aside would go
    // unnoticed without this pass.
    for (const SetAside& s : set_aside) {
        if (!is_export(s.name)) wrong += std::string(s.name) + ": set aside but no export; ";
    }
    return wrong;
}

}  // namespace orbtest
