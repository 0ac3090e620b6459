// The GStreamer engine's reader of log search answers on any bytes, in both file types: it must
// not crash (whatever the nesting), a text table without records is the answer unchanged, and a
// spreadsheet file always starts with the UTF-8 byte order mark.
#include "log_answer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string answer(reinterpret_cast<const char*>(data), size);
    std::string text = kovel::formatLogAnswer(answer, 0);
    std::string sheet = kovel::formatLogAnswer(answer, 1);
    if (sheet.rfind("\xEF\xBB\xBF", 0) != 0) {
        std::fprintf(stderr, "log_answer: the spreadsheet file lacks its byte order mark\n");
        std::abort();
    }
    // A text table of records ends each line with a newline; anything else is the answer itself.
    if (text != answer && (text.empty() || text.back() != '\n')) {
        std::fprintf(stderr, "log_answer: a table that does not end its last line\n");
        std::abort();
    }
    return 0;
}
