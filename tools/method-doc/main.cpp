// method-doc [FILE]: writes the reference of the scripting methods (docs/methods.md) to FILE, or to
// the standard output. Exits 1 when a member has no note or a note does not fit its member.
#include "method_reference.h"

#include <cstdio>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    std::string problems;
    const std::string text = BuildMethodReference(&problems);
    if (!problems.empty()) std::cerr << problems;
    if (argc > 1) {
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::cerr << "method-doc: cannot write " << argv[1] << "\n";
            return 1;
        }
    } else {
        std::cout << text;
    }
    return problems.empty() ? 0 : 1;
}
