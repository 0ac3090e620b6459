/*
 * Turns an XML answer into a table by finding its rows from the shape of the tree. The tree is
 * walked once to group flat elements by name, the largest group becomes the rows, and their
 * children's names become the columns. Each cell is then quoted or has its breaks blanked to suit
 * the file type. When no group is found, the raw answer takes the table's place.
 */
#include "log_answer.h"

#include "device_document.h"

#include <pugixml.hpp>

#include <algorithm>
#include <map>
#include <sstream>
#include <vector>

namespace kovel {

namespace {

// Blank text between children is passed over, but other text directly inside the element rules it
// out, as does a child with elements of its own. An empty element is no record either.
bool isRecord(const pugi::xml_node& node) {
    bool any = false;
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            if (std::string(child.value()).find_first_not_of(" \t\r\n") != std::string::npos) return false;
            continue;
        }
        if (child.type() != pugi::node_element) continue;
        if (child.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; })) return false;
        any = true;
    }
    return any;
}

// Every record below the document, in document order; a record's own subtree is not searched.
// Walked by the tree's links, without recursion.
void collect(const pugi::xml_node& document, std::map<std::string, std::vector<pugi::xml_node>>& records,
             std::vector<std::string>& order) {
    pugi::xml_node node = document.first_child();
    while (node) {
        bool descend = false;
        if (node.type() == pugi::node_element) {
            if (isRecord(node)) {
                // The map sorts by name, so order keeps the first-seen sequence that settles ties
                // later.
                if (!records.count(node.name())) order.push_back(node.name());
                records[node.name()].push_back(node);
            } else {
                descend = true;
            }
        }
        if (descend && node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs until an ancestor has a next sibling; reaching the document ends the walk.
        while (node && !node.next_sibling()) {
            node = node.parent();
            if (node == document) return;
        }
        if (node) node = node.next_sibling();
    }
}

std::string csvField(const std::string& text) {
    // A semicolon or an edge space also forces quotes: a"b;c becomes "a""b;c".
    bool quote = text.find_first_of(",\"\r\n;") != std::string::npos ||
                 (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string textField(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return text;
}

}  // namespace

std::string formatLogAnswer(const std::string& answer, int fileType) {
    pugi::xml_document document;
    std::map<std::string, std::vector<pugi::xml_node>> records;
    std::vector<std::string> order;
    if (document.load_buffer(answer.data(), answer.size()) && documentDepthWithin(document))
        collect(document, records, order);
    const std::vector<pugi::xml_node>* rows = nullptr;
    // Strictly greater, so on a tie the name seen first wins; one Head and three Log records give
    // Log.
    for (const std::string& name : order)
        if (!rows || records[name].size() > rows->size()) rows = &records[name];
    const char* separator = fileType == 1 ? "," : "\t";
    const char* newline = fileType == 1 ? "\r\n" : "\n";
    auto field = [&](const std::string& text) { return fileType == 1 ? csvField(text) : textField(text); };
    std::string out = fileType == 1 ? "\xEF\xBB\xBF" : "";
    if (!rows) {
        if (fileType != 1) return answer;
        std::istringstream lines(answer);
        std::string line;
        while (std::getline(lines, line)) {
            // getline cuts at \n, and a \r left from CRLF would make csvField quote the line.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out += csvField(line) + newline;
        }
        return out;
    }
    std::vector<std::string> columns;
    // Columns are the union over the rows, in order of first appearance. Rows with a,b and a,c
    // give a,b,c, and the second row leaves b empty.
    for (const pugi::xml_node& row : *rows)
        for (pugi::xml_node child : row.children())
            if (child.type() == pugi::node_element &&
                std::find(columns.begin(), columns.end(), child.name()) == columns.end())
                columns.push_back(child.name());
    for (std::size_t i = 0; i < columns.size(); ++i) out += (i ? separator : "") + field(columns[i]);
    out += newline;
    for (const pugi::xml_node& row : *rows) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            out += (i ? separator : "") + field(row.child(columns[i].c_str()).text().as_string());
        out += newline;
    }
    return out;
}

}  // namespace kovel
