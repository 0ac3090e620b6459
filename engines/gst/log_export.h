// KV_ExportDeviceLog: the request names the device and the search, the answer is written as text
// or as a spreadsheet file.
//
// The request is a small UTF-8 XML document:
//   <LogExportRequest>
//     <URL>http://device/path/of/the/log/search</URL>
//     <Authentication>user:password</Authentication>      (optional, as for every URL)
//     <Body><CMSearchDescription>...</CMSearchDescription></Body>  (optional)
//   </LogExportRequest>
// With a body the search is POSTed (the body's element, or its text), without one it is a GET. A
// request that is only a URL is a GET of that URL.
//
// The answer's records are the repeated elements whose children all hold plain text (for example
// <Log><time>..</time><major>..</major>...</Log>); their children's names are the columns. File
// type 0 writes a text table (a header line, then one line a record, fields separated by tabs);
// file type 1 writes CSV (UTF-8 with a byte order mark, CRLF, RFC 4180 quoting), which
// spreadsheet programs open whatever the file's extension. An answer without records is written
// as it came (type 0) or one line a row in one column (type 1).
#pragma once

#include <string>

namespace kovel {

// 0 or a KV_ERR_* code.
int exportDeviceLog(const char* request, const char* fileName, int fileType);

// The conversion alone, for tests: the file's content for an answer.
std::string formatLogAnswer(const std::string& answer, int fileType);

}  // namespace kovel
