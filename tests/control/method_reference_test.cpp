// docs/methods.md is made from the dispatch table and the notes of tools/method-doc; it must say
// what the table holds, and every member must have its note.
#include "control/dispatch_table.h"
#include "method_reference.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(MethodReference, EveryMemberHasANoteThatFitsIt) {
    std::string problems;
    BuildMethodReference(&problems);
    EXPECT_EQ(problems, "");
    EXPECT_EQ(MethodNotes().size(), DispatchMembers().size());
    for (const DispatchMember& member : DispatchMembers()) {
        const MethodNote* note = FindMethodNote(member.name);
        ASSERT_NE(note, nullptr) << member.name;
        EXPECT_NE(std::string(note->summary), "") << member.name;
    }
}

TEST(MethodReference, TheDocumentIsTheOneTheTableMakes) {
    const std::string path = std::string(ZELVANE_SOURCE_DIR) + "/docs/methods.md";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path << " is missing; build/tools/method-doc/method-doc " << path << " writes it";
    const std::string document{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(document == BuildMethodReference(nullptr))
        << path << " differs from the dispatch table; build/tools/method-doc/method-doc " << path
        << " writes it again";
}

}  // namespace
