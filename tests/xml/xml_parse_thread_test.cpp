// Parses of separate texts may run on several threads at once: a parse keeps its working state
// per thread and shares nothing with another.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "xml/xml_node.h"

namespace {

TEST(XMLParseThreads, SeparateTreesOnSeparateThreads) {
    std::vector<std::thread> threads;
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &good] {
            for (int i = 0; i < 200; ++i) {
                std::string text = "<R><N>" + std::to_string(t * 1000 + i) + "</N><M a=\"&amp;\"/></R>";
                XMLNode tree = XMLNode::parseString(text.c_str());
                XMLNode built = XMLNode::createTopNode("R");
                built.appendChild("N").appendText(tree.childByName("N").textAt(0));
                built.appendChild("M").appendAttribute("a", "&");
                good[static_cast<std::size_t>(t)] += built.toXmlText() == tree.toXmlText() ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(good, std::vector<int>(4, 200));
}

}  // namespace
