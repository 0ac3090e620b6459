// The demos print a note under each answer (tools/demo/*-notes.tsv): every request of a demo
// script needs one, so that a request added to a demo is explained as well, and every note must
// belong to a request the demo makes.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> requestIds(const std::string& script) {
    std::ifstream in(std::string(ZELVANE_SOURCE_DIR) + "/tools/demo/" + script);
    std::set<std::string> ids;
    std::string line;
    while (std::getline(in, line)) {
        const nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
        if (request.is_object() && request.contains("id")) ids.insert(request["id"].dump());
    }
    return ids;
}

std::set<std::string> noteKeys(const std::string& notes) {
    std::ifstream in(std::string(ZELVANE_SOURCE_DIR) + "/tools/demo/" + notes);
    std::set<std::string> keys;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos || tab + 1 == line.size()) continue;
        if (line.compare(0, 6, "event:") != 0) keys.insert(line.substr(0, tab));
    }
    return keys;
}

TEST(DemoNotes, EveryRequestOfEachDemoHasItsNote) {
    for (const auto& [script, notes] : {std::pair{"demo.jsonl", "demo-notes.tsv"},
                                        std::pair{"demo-gst.jsonl", "demo-gst-notes.tsv"}}) {
        const std::set<std::string> ids = requestIds(script);
        ASSERT_FALSE(ids.empty()) << script;
        EXPECT_EQ(noteKeys(notes), ids) << script << " and " << notes;
    }
}

}  // namespace
