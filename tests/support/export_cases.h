// The export list (include/orbnet.def) held against a table of cases that
// promises something of every export: an export added to the list without
// a case, or without a word why it needs none, fails the table's test.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace orbtest {

// An export a table has no case for, and why it needs none.
struct SetAside {
    const char* name;
    const char* why;
};

// The exports a case name speaks of: each word of it that is an export's
// name, with or without the "OrbNet" in front ("Recv buffer" speaks of
// OrbNetRecv, "constr_name out" of constr_name).
std::vector<std::string> exports_named_in(const std::string& case_name);

// What is wrong with a table whose cases have these names: exports neither
// covered nor set aside, exports both, and set-aside names that are no
// export. Empty when nothing is.
std::string check_against_exports(const std::vector<std::string>& case_names,
                                  std::initializer_list<SetAside> set_aside);

}  // namespace orbtest
