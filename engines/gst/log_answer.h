// The reader of a device's log search answer, for KV_ExportDeviceLog: the answer's records are the
// repeated elements whose children all hold plain text (for example <Log><time>..</time>
// <major>..</major>...</Log>); their children's names are the columns. File type 0 gives a text
// table (a header line, then one line a record, fields separated by tabs); file type 1 gives CSV
// (UTF-8 with a byte order mark, CRLF, RFC 4180 quoting). An answer without records (also one that
// is not XML, or is nested deeper than maxDeviceDocumentDepth) is given as it came (type 0) or one
// line a row in one column (type 1).
//
// Outside input: the answer is read without recursion, so no nesting can exhaust the stack.
#pragma once

#include <string>

namespace kovel {

// The file's content for an answer.
std::string formatLogAnswer(const std::string& answer, int fileType);

}  // namespace kovel
