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
// The answer is written as log_answer.h formats it: a text table (file type 0) or CSV (file type
// 1), which spreadsheet programs open whatever the file's extension.
#pragma once

#include "log_answer.h"

#include <string>

namespace kovel {

// 0 or a KV_ERR_* code.
int exportDeviceLog(const char* request, const char* fileName, int fileType);

}  // namespace kovel
