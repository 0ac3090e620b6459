// The reference of the scripting surface, docs/methods.md: made from the dispatch table (ids,
// names, parameter and result types) and the notes in method_notes.cpp (parameter names, a line
// of what each member does, and what a page author must know).
#pragma once

#include <span>
#include <string>

struct MethodNote {
    const char* name;        // as in the dispatch table
    const char* parameters;  // the parameters' names, separated by ", "; "" for none
    const char* summary;     // one line
    const char* notes;       // "" for none
};

std::span<const MethodNote> MethodNotes();

// The note of a member, or null.
const MethodNote* FindMethodNote(const char* name);

// The whole document. Members without a note, and notes whose parameter names do not match the
// table's parameter count, are listed in *problems (the document is still made).
std::string BuildMethodReference(std::string* problems);
