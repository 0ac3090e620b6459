/*
 * Builds a Markdown reference by joining two tables: the dispatch members, which set the rows,
 * their order and the types, and the hand-written notes, which supply the wording.
 * BuildMethodReference walks the members, looks up each note by name and writes a table row,
 * holding longer notes back for a section after the table. A second pass over the notes finds
 * those that match no member. Mismatches gather in a separate stream, so the document is complete
 * even when there are problems.
 */
#include "method_reference.h"

#include "control/dispatch_table.h"

#include <cstring>
#include <sstream>
#include <vector>

namespace {

const char* paramTypeText(ParamType type) {
    switch (type) {
        case ParamType::I4: return "I4";
        case ParamType::Bool: return "BOOL";
        case ParamType::String: return "string";
        case ParamType::Utf8String: return "string, UTF-8";
    }
    // A value outside the listed enumerators prints as "?"; running off the end of the function
    // would be undefined behaviour.
    return "?";
}

const char* resultTypeText(ResultType type) {
    switch (type) {
        case ResultType::None: return "none";
        case ResultType::I4: return "I4";
        case ResultType::Bool: return "BOOL";
        case ResultType::Bstr: return "string";
        case ResultType::BstrFromUtf8: return "string, from UTF-8";
    }
    return "?";
}

// Cuts at comma plus space: "pane, on" cuts at index 4 and resumes at 6, giving "pane" and "on".
// "pane,on" stays one name, which then shows up as a count mismatch. Null or "" gives an empty
// list.
std::vector<std::string> splitNames(const char* text) {
    std::vector<std::string> names;
    std::string rest = text ? text : "";
    while (!rest.empty()) {
        const std::size_t comma = rest.find(", ");
        names.push_back(rest.substr(0, comma));
        rest = comma == std::string::npos ? "" : rest.substr(comma + 2);
    }
    return names;
}

// The counts in this text are typed by hand, not computed, so adding a member means editing them
// here too.
const char* kHeader = R"(# The scripting methods

The page drives the control through one property and 112 methods, called by name (letter case does
not matter; the host protocol's `call`, `get` and `put`, docs/host-protocol.md), and hears back
through six events. This reference is generated: `build/tools/method-doc/method-doc docs/methods.md`
writes it from the dispatch table (`src/control/dispatch_table.cpp`) and the notes in
`tools/method-doc/method_notes.cpp`; a control test fails when the two and this file differ.

Types. I4 is a 32-bit integer; BOOL a boolean (0 or 1 going in, true or false coming back);
string a text. A string marked UTF-8 is a document the method reads as UTF-8; a result marked
"from UTF-8" is a document the control holds in UTF-8. Missing trailing arguments count as 0,
false or ""; more arguments than parameters are refused.

What holds for every method:

- A pane is given by its index 0..63; an index outside that range gives -1 and last error 5
  unless the notes say otherwise. "By channel" methods act on the first pane that shows the
  channel (none: -1 and last error 5).
- Failures are results (-1, false, "" or nothing) and the process-wide last error, which
  `ZVA_GetLastError` reads; no call raises an error of its own.
- A text argument holding a NUL character is refused: the method's failure value and last error 5.
- The editor methods act on pane 0, whatever pane is selected.

)";

}  // namespace

// The match is exact, letter case included, and the first of any duplicates wins.
const MethodNote* FindMethodNote(const char* name) {
    for (const MethodNote& note : MethodNotes()) {
        if (std::strcmp(note.name, name) == 0) return &note;
    }
    return nullptr;
}

std::string BuildMethodReference(std::string* problems) {
    std::ostringstream out;
    std::ostringstream trouble;
    out << kHeader;
    out << "| Id | Name | Parameters | Result | What it does |\n|---|---|---|---|---|\n";
    std::vector<std::pair<std::string, std::string>> notes;
    for (const DispatchMember& member : DispatchMembers()) {
        const MethodNote* note = FindMethodNote(member.name);
        if (!note) trouble << member.name << ": no note\n";
        const std::vector<std::string> names = splitNames(note ? note->parameters : "");
        std::string parameters;
        if (member.id == DISPID_SELWND) {
            parameters = "property, read and write";
        } else if (member.params.empty()) {
            parameters = "none";
        } else {
            // A member with parameters but no note is reported twice: once for the note, once for
            // 0 names.
            if (names.size() != member.params.size()) {
                trouble << member.name << ": " << names.size() << " parameter names for " << member.params.size()
                        << " parameters\n";
            }
            // The dispatch table decides the length: one name for I4 and BOOL gives "pane: I4; ?:
            // BOOL", and surplus names are dropped.
            for (std::size_t i = 0; i < member.params.size(); ++i) {
                if (i) parameters += "; ";
                parameters += (i < names.size() ? names[i] : "?") + ": " + paramTypeText(member.params[i]);
            }
        }
        out << "| " << member.id << " | `" << member.name << "` | " << parameters << " | "
            << resultTypeText(member.result) << " | " << (note ? note->summary : "") << " |\n";
        // Tests the first character, so a note without extra text must hold "", not null.
        if (note && *note->notes) notes.emplace_back(member.name, note->notes);
    }
    for (const MethodNote& note : MethodNotes()) {
        if (!FindDispatchId(note.name)) trouble << note.name << ": a note for no member\n";
    }
    out << "\n## Notes\n";
    for (const auto& [name, text] : notes) out << "\n- `" << name << "`: " << text << "\n";
    // Replaces the caller's text; an empty result means both tables agree, which main turns into
    // exit code 0.
    if (problems) *problems = trouble.str();
    return out.str();
}
